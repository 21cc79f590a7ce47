// Offers a text as a file download.
//
// The window saves downloads through the desktop's save dialog and then says how
// that ended with a "talvane-download" event; a browser saves them its own way and
// says nothing to the page.
export type SaveOutcome =
  | { outcome: "saved"; path: string }
  | { outcome: "cancelled" }
  | { outcome: "failed"; error: string }
  | { outcome: "offered" };

function shellOutcome(): Promise<SaveOutcome> {
  return new Promise((resolve) => {
    window.addEventListener("talvane-download", (event) => resolve((event as CustomEvent<SaveOutcome>).detail), {
      once: true,
    });
  });
}

export function downloadText(fileName: string, text: string, type: string): Promise<SaveOutcome> {
  const outcome = window.talvane?.savesDownloads === true ? shellOutcome() : null;
  const url = URL.createObjectURL(new Blob([text], { type }));
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  link.rel = "noopener";
  document.body.append(link);
  link.click();
  link.remove();
  // Give the download time to start before the address goes away.
  window.setTimeout(() => URL.revokeObjectURL(url), 10_000);
  return outcome ?? Promise.resolve({ outcome: "offered" });
}
