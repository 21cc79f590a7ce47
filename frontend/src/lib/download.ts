// Offers a text as a file download.
export function downloadText(fileName: string, text: string, type: string): void {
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
}
