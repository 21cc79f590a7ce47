import { Check, Copy } from "lucide-react";
import { useState } from "react";
import { Button } from "@/components/ui/button";

// Puts a text on the clipboard: the Clipboard API where the page may use it,
// else the older copy command on a hidden text area.
export async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch {
    // Not offered, or refused: try the copy command.
  }
  const area = document.createElement("textarea");
  area.value = text;
  area.readOnly = true;
  area.className = "fixed top-0 left-0 opacity-0";
  document.body.append(area);
  try {
    area.select();
    if (!document.execCommand("copy")) throw new Error("the text could not be copied");
  } finally {
    area.remove();
  }
}

// "Copy" (or `label`) for one text; tells once whether it worked, until the text changes.
export function CopyButton({
  text,
  disabled = false,
  label = "Copy",
}: {
  text: string;
  disabled?: boolean;
  label?: string;
}) {
  const [status, setStatus] = useState<"" | "Copied" | "Copy failed">("");
  // A new text clears the status while rendering, rather than in an effect after a render.
  const [statusText, setStatusText] = useState(text);
  if (statusText !== text) {
    setStatusText(text);
    setStatus("");
  }
  return (
    <div className="flex items-center gap-2">
      <span role="status" className="text-xs text-muted-foreground">
        {status}
      </span>
      <Button
        variant="outline"
        size="sm"
        disabled={disabled}
        onClick={() => {
          copyText(text).then(
            () => setStatus("Copied"),
            () => setStatus("Copy failed"),
          );
        }}
      >
        {status === "Copied" ? <Check aria-hidden /> : <Copy aria-hidden />}
        {label}
      </Button>
    </div>
  );
}
