import type { ReactNode } from "react";
import { CopyButton } from "@/components/copy-button";
import { curlCommand, transcript, type Exchange, type Placeholders } from "@/lib/http-transcript";

export function DetailItem({ label, children, testId }: { label: string; children: ReactNode; testId?: string }) {
  return (
    <div className="grid gap-1">
      <div className="text-xs font-medium text-muted-foreground">{label}</div>
      <div className="font-mono text-xs break-all select-text" data-testid={testId}>
        {children}
      </div>
    </div>
  );
}

function HeaderList({ headers, testId }: { headers: Exchange["headers"]; testId: string }) {
  return (
    <ul data-testid={testId}>
      {headers.map((header, index) => (
        <li key={index}>
          {header.name}: {header.value}
        </li>
      ))}
    </ul>
  );
}

function Block({ text, testId }: { text: string; testId: string }) {
  return (
    <pre className="max-h-80 overflow-auto rounded bg-muted p-2 whitespace-pre-wrap select-text" data-testid={testId}>
      {text}
    </pre>
  );
}

// The request part of an exchange: request line, headers and body.
export function RequestPart({ exchange }: { exchange: Exchange }) {
  return (
    <>
      <DetailItem label="Request" testId="exchange-request">
        {exchange.method} {exchange.url}
      </DetailItem>
      <DetailItem label="Headers">
        <HeaderList headers={exchange.headers} testId="exchange-headers" />
      </DetailItem>
      {exchange.body !== "" && (
        <DetailItem label="Body">
          <Block text={exchange.body} testId="exchange-body" />
        </DetailItem>
      )}
    </>
  );
}

// The answer part: status line, headers, body and (unless shown elsewhere)
// the time to its last octet.
export function AnswerPart({ exchange, showTime = true }: { exchange: Exchange; showTime?: boolean }) {
  return (
    <>
      <DetailItem label="Answer" testId="exchange-status-line">
        {exchange.statusLine === "" ? "no answer" : exchange.statusLine}
      </DetailItem>
      {exchange.responseHeaders.length > 0 && (
        <DetailItem label="Answer headers">
          <HeaderList headers={exchange.responseHeaders} testId="exchange-response-headers" />
        </DetailItem>
      )}
      {exchange.responseBody !== "" && (
        <DetailItem label="Answer body">
          <Block text={exchange.responseBody} testId="exchange-response-body" />
        </DetailItem>
      )}
      {showTime && (
        <DetailItem label="Time taken" testId="exchange-elapsed">
          {exchange.elapsedMs} ms
        </DetailItem>
      )}
    </>
  );
}

// "Copy transcript" of the exchanges and "Copy as curl" of one request.
export function ExchangeCopies({
  exchanges,
  curlOf,
  placeholders,
}: {
  exchanges: readonly Exchange[];
  curlOf: Exchange;
  placeholders: Placeholders;
}) {
  return (
    <div className="flex flex-wrap justify-end gap-2">
      <CopyButton label="Copy transcript" text={transcript(exchanges)} />
      <CopyButton label="Copy as curl" text={curlCommand(curlOf, placeholders)} />
    </div>
  );
}
