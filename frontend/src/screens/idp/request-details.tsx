import { lazy, Suspense, useEffect } from "react";
import { DetailsSection } from "@/components/details-section";
import { loadIdpApi } from "./idp-api";

// The details drawn only once opened after a request: their code loads after
// the screen is drawn.
const loadBody = () => import("./request-details-body");
const DetailsBody = lazy(() => loadBody().then((module) => ({ default: module.DetailsBody })));

const readDetails = () => loadIdpApi().then((api) => api.GetIdpRequestDetails());

// The last IdP request as it went out and its answer, read from the backend
// after each request (the backend masks the form's secrets).
export function RequestDetails({ requestCount }: { requestCount: number }) {
  useEffect(() => {
    loadBody().catch(() => {}); // a failed load shows when the details are opened
  }, []);

  return (
    <DetailsSection title="Request details" testId="request-details" requestCount={requestCount} read={readDetails}>
      {(details) =>
        !details?.available ? (
          <p className="text-muted-foreground">No request was sent yet.</p>
        ) : (
          <Suspense fallback={null}>
            <DetailsBody details={details} />
          </Suspense>
        )
      }
    </DetailsSection>
  );
}
