import { useId, useState, type ReactNode } from "react";
import { CopyButton } from "@/components/copy-button";
import { DisclosureToggle } from "@/components/disclosure-toggle";
import type {
  RadiusExchange,
  RadiusExchangeAttempt,
  RadiusExchangeAttribute,
  RadiusExchangePacket,
} from "@/api/radius";
import { cn } from "@/lib/utils";
import {
  attributeName,
  formatMs,
  hexDump,
  leftOutLine,
  packetSummary,
  transcript,
  vendorName,
  type ListedExchange,
} from "./exchange-text";

// The exchanges behind the result panel, newest first: each attempt on a
// small timeline, the attributes sent and received, and a plain-text
// transcript to copy. Collapsed until opened.
export function ExchangeDetails({ listed }: { listed: readonly ListedExchange[] }) {
  const [open, setOpen] = useState(false);
  const bodyId = useId();
  return (
    <section className="w-full max-w-lg rounded-md border" aria-label="Exchange details">
      <div className="flex items-center gap-2 pr-2">
        <DisclosureToggle open={open} bodyId={bodyId} onToggle={() => setOpen(!open)} className="flex-1">
          Exchange details
        </DisclosureToggle>
        <CopyButton text={transcript(listed)} disabled={listed.length === 0} />
      </div>
      {open && (
        <div id={bodyId} className="grid gap-5 border-t px-3 py-3 text-sm">
          {listed.length === 0 ? (
            <p className="text-muted-foreground">No request was sent yet.</p>
          ) : (
            listed.map(({ title, exchange }) => <ExchangeView key={title} title={title} exchange={exchange} />)
          )}
        </div>
      )}
    </section>
  );
}

function Item({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="grid gap-1">
      <div className="text-xs font-medium text-muted-foreground">{label}</div>
      <div className="text-xs break-words select-text">{children}</div>
    </div>
  );
}

function ExchangeView({ title, exchange }: { title: string; exchange: RadiusExchange }) {
  const outcome = exchange.response ? exchange.response.code : "no usable answer";
  return (
    <article aria-label={title} className="grid gap-3">
      <h2 className="flex flex-wrap items-baseline gap-x-2 font-semibold">
        {title}
        <span className="text-xs font-normal text-muted-foreground">
          {exchange.kind} to {exchange.server} · {outcome} · {formatMs(exchange.totalMs)} in all
        </span>
      </h2>
      <Item label="Attempts">
        <ol aria-label="Attempts" className="ml-1 grid gap-1.5 border-l pl-4">
          {exchange.attempts.map((attempt) => (
            <AttemptView key={attempt.number} attempt={attempt} />
          ))}
        </ol>
      </Item>
      <PacketTable heading="Sent" packet={exchange.request} />
      <HexView label="Sent octets" hex={exchange.request.hex} />
      {exchange.leftOut.length > 0 && (
        <Item label="Left out of the request">
          <ul aria-label="Left out of the request" className="grid gap-0.5">
            {exchange.leftOut.map((attribute, index) => (
              <li key={index}>{leftOutLine(attribute)}</li>
            ))}
          </ul>
        </Item>
      )}
      {exchange.response ? (
        <>
          <PacketTable heading="Received" packet={exchange.response} />
          <HexView label="Received octets" hex={exchange.response.hex} />
        </>
      ) : (
        <Item label="Received">No usable answer.</Item>
      )}
      {exchange.unusedAnswerHex !== "" && <HexView label="Unused answer octets" hex={exchange.unusedAnswerHex} />}
      {exchange.error !== "" && (
        <Item label="Error">
          <span className="font-mono">{exchange.error}</span>
        </Item>
      )}
      {exchange.diagnosis !== "" && <Item label="Diagnosis">{exchange.diagnosis}</Item>}
    </article>
  );
}

function HexView({ label, hex }: { label: string; hex: string }) {
  return (
    <Item label={label}>
      <pre aria-label={label} className="font-mono text-[11px] leading-snug whitespace-pre">
        {hexDump(hex)}
      </pre>
    </Item>
  );
}

const outcomeColours: Record<string, string> = {
  answered: "bg-emerald-600",
  "timed out": "bg-amber-500",
};

function AttemptView({ attempt }: { attempt: RadiusExchangeAttempt }) {
  return (
    <li className="relative grid grid-cols-[2rem_4.5rem_1fr_auto] items-baseline gap-x-2 font-mono">
      <span
        aria-hidden
        className={cn(
          "absolute top-1 -left-[1.3rem] size-2 rounded-full",
          outcomeColours[attempt.outcome] ?? "bg-destructive",
        )}
      />
      <span>#{attempt.number}</span>
      <span className="text-muted-foreground">+{formatMs(attempt.startedMs)}</span>
      <span className="font-sans font-medium">
        {attempt.outcome}
        {attempt.detail !== "" && <span className="font-normal text-muted-foreground"> ({attempt.detail})</span>}
      </span>
      <span className="text-right tabular-nums">{formatMs(attempt.rttMs)}</span>
    </li>
  );
}

// The attribute table's columns: heading, width, and how a cell shows its attribute.
const attributeColumns: {
  heading: string;
  width: string;
  cellClass: string;
  cell: (attribute: RadiusExchangeAttribute) => ReactNode;
}[] = [
  // Names and hex values never break inside: a value wraps at its spaces only, and
  // the table scrolls sideways when a long one does not fit.
  { heading: "Name", width: "", cellClass: "whitespace-nowrap", cell: attributeName },
  { heading: "Vendor", width: "", cellClass: "whitespace-nowrap", cell: vendorName },
  { heading: "Value", width: "", cellClass: "font-mono break-normal select-text", cell: (a) => a.value },
  { heading: "Length", width: "w-14 text-right", cellClass: "text-right tabular-nums", cell: (a) => a.length },
];

function PacketTable({ heading, packet }: { heading: string; packet: RadiusExchangePacket }) {
  const cell = "px-1.5 py-1 align-top";
  return (
    <div className="overflow-x-auto">
      <table className="w-full border-collapse text-xs">
        <caption className="pb-1 text-left font-medium text-muted-foreground">
          {heading}: {packetSummary(packet)}
        </caption>
        <thead>
          <tr className="border-b text-left text-muted-foreground">
            {attributeColumns.map((column) => (
              <th key={column.heading} scope="col" className={cn(cell, column.width, "font-medium")}>
                {column.heading}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {packet.attributes.map((attribute, index) => (
            <tr key={index} className="border-b last:border-b-0">
              {attributeColumns.map((column) => (
                <td key={column.heading} className={cn(cell, column.cellClass)}>
                  {column.cell(attribute)}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
