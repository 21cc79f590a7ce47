import { useId } from "react";

// "Response: " with the result kind, above a read-only monospace text area.
export function ResultPanel({ kind, text }: { kind: string; text: string }) {
  const id = useId();
  return (
    <section className="grid w-full max-w-lg gap-2">
      <label htmlFor={id} className="text-sm font-medium">
        Response: <span data-testid="result-kind">{kind}</span>
      </label>
      <textarea
        id={id}
        readOnly
        rows={10}
        value={text}
        spellCheck={false}
        className="min-h-[calc(10lh+1rem)] w-full resize-y rounded-md border border-input bg-muted px-3 py-2 font-mono text-sm leading-relaxed shadow-xs outline-none focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/50"
      />
    </section>
  );
}
