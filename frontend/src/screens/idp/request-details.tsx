import { ChevronDown, ChevronRight } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { failureText } from "@/api/failure";
import type { IdpRequestDetails } from "@/api/idp";
import { useAlive } from "@/lib/use-alive";
import { visibleLineEnds } from "./idp-rules";

// The last IdP request as it went out, read from the backend after each
// request (the backend masks the form's secrets). Collapsed until opened.
export function RequestDetails({ requestCount }: { requestCount: number }) {
  const [open, setOpen] = useState(false);
  const [details, setDetails] = useState<IdpRequestDetails | null>(null);
  const [failure, setFailure] = useState("");
  const alive = useAlive();

  useEffect(() => {
    if (requestCount === 0) return;
    import("@/api/idp")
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
        {open ? <ChevronDown aria-hidden className="size-4" /> : <ChevronRight aria-hidden className="size-4" />}
        Request details
      </button>
      {open && (
        <div className="grid gap-3 border-t px-3 py-3 text-sm">
          {failure !== "" && <p className="text-destructive">{failure}</p>}
          {!details?.available ? (
            <p className="text-muted-foreground">No request was sent yet.</p>
          ) : (
            <DetailsBody details={details} />
          )}
        </div>
      )}
    </section>
  );
}

function Item({ label, children, testId }: { label: string; children: ReactNode; testId?: string }) {
  return (
    <div className="grid gap-1">
      <div className="text-xs font-medium text-muted-foreground">{label}</div>
      <div className="font-mono text-xs break-all select-text" data-testid={testId}>
        {children}
      </div>
    </div>
  );
}

function DetailsBody({ details }: { details: IdpRequestDetails }) {
  return (
    <>
      <Item label="Request" testId="details-request">
        {details.method} {details.url}
      </Item>
      <Item label="Headers">
        <ul data-testid="details-headers">
          {details.headers.map((header, index) => (
            <li key={index}>
              {header.name}: {header.value}
            </li>
          ))}
        </ul>
      </Item>
      <Item label="String to sign">
        <pre className="rounded bg-muted p-2 whitespace-pre-wrap select-text" data-testid="details-string-to-sign">
          {visibleLineEnds(details.stringToSign)}
        </pre>
      </Item>
      <Item label="Request ID" testId="details-request-id">
        {details.requestId}
      </Item>
      <Item label="HTTP status" testId="details-status">
        {details.status === 0 ? "no response" : details.status}
      </Item>
      <Item label="Time taken" testId="details-elapsed">
        {details.elapsedMs} ms
      </Item>
      {details.error !== "" && (
        <Item label="Error" testId="details-error">
          {details.error}
        </Item>
      )}
    </>
  );
}
