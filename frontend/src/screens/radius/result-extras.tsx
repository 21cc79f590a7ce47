import { TriangleAlert } from "lucide-react";
import type { RadiusLeftOutAttribute } from "@/api/radius";

// Beside the result: the form's extra attributes the request went without,
// each with the reason, so that a dropped attribute is never taken as sent.
export function LeftOutNotice({ leftOut }: { leftOut: readonly RadiusLeftOutAttribute[] }) {
  if (leftOut.length === 0) return null;
  const count = leftOut.length === 1 ? "1 extra attribute was" : `${leftOut.length} extra attributes were`;
  return (
    <section
      aria-label="Attributes left out"
      data-testid="result-left-out"
      className="grid gap-1 rounded-md border border-amber-500/50 bg-amber-500/10 px-3 py-2 text-sm"
    >
      <p className="flex gap-2 font-medium">
        <TriangleAlert aria-hidden className="mt-0.5 size-4 shrink-0 text-amber-600" />
        {count} left out of the request:
      </p>
      <ul className="ml-6 grid gap-0.5">
        {leftOut.map((attribute, index) => (
          <li key={index} className="break-words">
            <span className="font-mono">{attribute.name}</span>: {attribute.reason}
          </li>
        ))}
      </ul>
    </section>
  );
}
