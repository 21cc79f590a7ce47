import "./index.css";

// The stylesheet alone draws the navigation pane's outline (see index.css).
// Evaluating the interface's code holds the main thread for a while, so the
// page gets one frame to paint that outline first; the timer stands in for
// the animation frame, which a window that is not shown never gets.
let started = false;
function start() {
  if (started) return;
  started = true;
  void import("./app");
}
requestAnimationFrame(() => setTimeout(start));
setTimeout(start, 100);
