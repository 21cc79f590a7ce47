import { ChevronDown, ChevronRight } from "lucide-react";
import type { ReactNode } from "react";
import { cn } from "@/lib/utils";

// The header button of a part that opens and closes: a chevron, the title, and
// aria-expanded with the body it controls while open.
export function DisclosureToggle({
  open,
  bodyId,
  onToggle,
  className,
  children,
}: {
  open: boolean;
  bodyId: string;
  onToggle(): void;
  className?: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-expanded={open}
      aria-controls={open ? bodyId : undefined}
      onClick={onToggle}
      className={cn(
        "flex items-center gap-2 px-3 py-2 text-left text-sm font-medium outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50",
        className,
      )}
    >
      {open ? <ChevronDown aria-hidden className="size-4" /> : <ChevronRight aria-hidden className="size-4" />}
      {children}
    </button>
  );
}
