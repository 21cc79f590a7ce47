import { ChevronDown } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { failureText } from "@/api/failure";
import { useAlive } from "@/lib/use-alive";

// A collapsed section under a test screen's result that reads its record from
// the backend after each request (`requestCount` bumps) and draws it once
// opened; `value` is null before the first request. `read` must keep its
// identity (a module function).
export function DetailsSection<T>({
  title,
  testId,
  requestCount,
  read,
  children,
}: {
  title: string;
  testId: string;
  requestCount: number;
  read: () => Promise<T>;
  children: (value: T | null) => ReactNode;
}) {
  const [open, setOpen] = useState(false);
  const [value, setValue] = useState<T | null>(null);
  const [failure, setFailure] = useState("");
  const alive = useAlive();

  useEffect(() => {
    if (requestCount === 0) return;
    read()
      .then((next) => {
        if (!alive()) return;
        setValue(next);
        setFailure("");
      })
      .catch((reason: unknown) => {
        if (alive()) setFailure(failureText(reason));
      });
    // Callers pass a module function, so only a new request reads again.
  }, [requestCount, read, alive]);

  return (
    <section className="w-full max-w-lg rounded-md border" data-testid={testId}>
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex w-full items-center gap-2 px-3 py-2 text-left text-sm font-medium outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50"
      >
        {/* Turned a quarter, the select's chevron is the right-pointing one. */}
        <ChevronDown aria-hidden className={open ? "size-4" : "size-4 -rotate-90"} />
        {title}
      </button>
      {open && (
        <div className="grid gap-3 border-t px-3 py-3 text-sm">
          {failure !== "" && <p className="text-destructive">{failure}</p>}
          {children(value)}
        </div>
      )}
    </section>
  );
}
