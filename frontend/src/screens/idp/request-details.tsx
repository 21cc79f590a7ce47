import { ChevronDown } from "lucide-react";
import { lazy, Suspense, useEffect, useState } from "react";
import { failureText } from "@/api/failure";
import type { IdpRequestDetails } from "@/api/idp";
import { useAlive } from "@/lib/use-alive";
import { loadIdpApi } from "./idp-api";

// The details drawn only once opened after a request: their code loads after
// the screen is drawn.
const loadBody = () => import("./request-details-body");
const DetailsBody = lazy(() => loadBody().then((module) => ({ default: module.DetailsBody })));

// The last IdP request as it went out, read from the backend after each
// request (the backend masks the form's secrets). Collapsed until opened.
export function RequestDetails({ requestCount }: { requestCount: number }) {
  const [open, setOpen] = useState(false);
  const [details, setDetails] = useState<IdpRequestDetails | null>(null);
  const [failure, setFailure] = useState("");
  const alive = useAlive();

  useEffect(() => {
    loadBody().catch(() => {}); // a failed load shows when the details are opened
  }, []);

  useEffect(() => {
    if (requestCount === 0) return;
    loadIdpApi()
      .then((api) => api.GetIdpRequestDetails())
      .then((read) => {
        if (!alive()) return;
        setDetails(read);
        setFailure("");
      })
      .catch((reason: unknown) => {
        if (alive()) setFailure(failureText(reason));
      });
  }, [requestCount, alive]);

  return (
    <section className="w-full max-w-lg rounded-md border" data-testid="request-details">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex w-full items-center gap-2 px-3 py-2 text-left text-sm font-medium outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50"
      >
        {/* Turned a quarter, the select's chevron is the right-pointing one. */}
        <ChevronDown aria-hidden className={open ? "size-4" : "size-4 -rotate-90"} />
        Request details
      </button>
      {open && (
        <div className="grid gap-3 border-t px-3 py-3 text-sm">
          {failure !== "" && <p className="text-destructive">{failure}</p>}
          {!details?.available ? (
            <p className="text-muted-foreground">No request was sent yet.</p>
          ) : (
            <Suspense fallback={null}>
              <DetailsBody details={details} />
            </Suspense>
          )}
        </div>
      )}
    </section>
  );
}
