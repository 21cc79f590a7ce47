import type { ReactNode } from "react";
import type { IdpRequestDetails } from "@/api/idp";
import { visibleLineEnds } from "./idp-rules";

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

export function DetailsBody({ details }: { details: IdpRequestDetails }) {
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
