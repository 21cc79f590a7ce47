import { TriangleAlert } from "lucide-react";
import { useState } from "react";
import { PlainButton } from "@/components/ui/plain-button";
import { failureText } from "@/api/failure";

// Shown in the content pane when a screen fails while being drawn.
export function ScreenError({ error }: { error: unknown }) {
  const [shown, setShown] = useState(false);
  return (
    <div role="alert" className="flex max-w-lg flex-col items-start gap-3">
      <div className="flex items-center gap-2 text-lg font-semibold">
        <TriangleAlert aria-hidden className="size-5 text-destructive" />
        Something went wrong!
      </div>
      <PlainButton variant="outline" size="sm" onClick={() => setShown((value) => !value)}>
        {shown ? "Hide Error" : "Show Error"}
      </PlainButton>
      {shown && (
        <pre className="w-full overflow-auto rounded-md border bg-muted p-3 font-mono text-xs whitespace-pre-wrap text-destructive">
          {failureText(error)}
        </pre>
      )}
    </div>
  );
}
