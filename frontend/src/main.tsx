import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import "./index.css";
import { readEarlyPreferences } from "./lib/use-preferences";
import { AppRoutes, screenForPath } from "./router";
import { preloadScreen } from "./screens/screen-modules";

// "/" shows nothing: it becomes "/idp" before anything is drawn.
if (window.location.pathname === "/") {
  window.history.replaceState(null, "", `/idp${window.location.search}${window.location.hash}`);
}

// Started before React renders, so that the screen's code and the stored
// preferences are on their way while the frame draws.
preloadScreen(screenForPath(window.location.pathname));
readEarlyPreferences();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <BrowserRouter>
      <AppRoutes />
    </BrowserRouter>
  </StrictMode>,
);
