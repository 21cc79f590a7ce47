import type { IdpRequestDetails } from "@/api/idp";
import { AnswerPart, DetailItem, ExchangeCopies } from "@/components/exchange-view";
import type { Exchange, Placeholders } from "@/lib/http-transcript";
import { visibleLineEnds } from "./idp-rules";

// The shell variable that stands for each operation's masked secret in a
// curl line; the signed Authorization header is one too.
const secretVariables: Record<string, string> = {
  ValidatePassword: "$IDP_PASSWORD",
  ValidatePin: "$IDP_PIN",
  ValidateOtp: "$IDP_OTP",
  ValidateYubikey: "$IDP_YUBIKEY_OTP",
};

export function idpPlaceholders(operation: string): Placeholders {
  return { mask: secretVariables[operation] ?? "$IDP_SECRET", headers: { Authorization: "$IDP_AUTHORIZATION" } };
}

export function DetailsBody({ details }: { details: IdpRequestDetails }) {
  const exchange: Exchange = details;
  return (
    <>
      <ExchangeCopies exchanges={[exchange]} curlOf={exchange} placeholders={idpPlaceholders(details.operation)} />
      <DetailItem label="Request" testId="details-request">
        {details.method} {details.url}
      </DetailItem>
      <DetailItem label="Headers">
        <ul data-testid="details-headers">
          {details.headers.map((header, index) => (
            <li key={index}>
              {header.name}: {header.value}
            </li>
          ))}
        </ul>
      </DetailItem>
      <DetailItem label="String to sign">
        <pre className="rounded bg-muted p-2 whitespace-pre-wrap select-text" data-testid="details-string-to-sign">
          {visibleLineEnds(details.stringToSign)}
        </pre>
      </DetailItem>
      <DetailItem label="Request ID" testId="details-request-id">
        {details.requestId}
      </DetailItem>
      <DetailItem label="HTTP status" testId="details-status">
        {details.status === 0 ? "no response" : details.status}
      </DetailItem>
      <AnswerPart exchange={exchange} showTime={false} />
      <DetailItem label="Time taken" testId="details-elapsed">
        {details.elapsedMs} ms
      </DetailItem>
      {details.error !== "" && (
        <DetailItem label="Error" testId="details-error">
          {details.error}
        </DetailItem>
      )}
    </>
  );
}
