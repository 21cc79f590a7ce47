import { RefreshCw } from "lucide-react";
import { useId, useState } from "react";
import { DisclosureToggle } from "@/components/disclosure-toggle";
import { RequestActions } from "@/components/request-form";
import { ResultPanel } from "@/components/result-panel";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { Field, Label } from "@/components/ui/label";
import { Select } from "@/components/ui/select";
import type { RadiusConfig } from "@/api/presets";
import {
  Accounting,
  accountingStatuses,
  type AccountingStatus,
  type RadiusAccountingResult,
  type RadiusExchange,
} from "@/api/radius";
import { useRequest } from "@/lib/use-request";
import { AttributeEditor, useAttributePairs } from "./attribute-editor";
import {
  accountingRequest,
  accountingResultText,
  afterAnswer,
  newSessionId,
  terminateCauses,
} from "./accounting-request";
import { ExchangeDetails } from "./exchange-details";
import { DiagnosisNote, LeftOutNotice, ReplyAttributes } from "./result-extras";

const statusOptions = accountingStatuses.map((status) => ({ value: status, label: status }));
const causeOptions = terminateCauses.map((cause) => ({ value: cause, label: cause }));

// The counters of Interim-Update and Stop, as typed.
const counterFields = [
  ["sessionTime", "Session Time (s)"],
  ["inputOctets", "Input Octets"],
  ["outputOctets", "Output Octets"],
] as const;
type Counters = Record<(typeof counterFields)[number][0], string>;
const noCounters: Counters = { sessionTime: "", inputOctets: "", outputOctets: "" };

interface Sent {
  title: string;
  exchange: RadiusExchange;
}

// "Accounting": Accounting-Requests (RFC 2866) to the preset's accounting
// port, as a NAS sends them for one session: Start, Interim-Update and Stop
// with the same Acct-Session-Id, which an answered Stop replaces for the next
// session. Collapsed until opened; under its form the answer, its attributes
// and the exchanges of the session.
export function AccountingSection({ preset }: { preset: RadiusConfig | null }) {
  const [open, setOpen] = useState(false);
  const bodyId = useId();
  return (
    <section aria-label="Accounting" className="w-full max-w-lg rounded-md border">
      <DisclosureToggle open={open} bodyId={bodyId} onToggle={() => setOpen(!open)} className="w-full">
        Accounting
      </DisclosureToggle>
      {open && (
        <div id={bodyId} className="grid gap-4 border-t px-3 py-3">
          <AccountingForm preset={preset} />
        </div>
      )}
    </section>
  );
}

function AccountingForm({ preset }: { preset: RadiusConfig | null }) {
  const request = useRequest();
  const [statusType, setStatusType] = useState<AccountingStatus>("Start");
  const [sessionId, setSessionId] = useState(newSessionId);
  const [username, setUsername] = useState("");
  const [nasIpAddress, setNasIpAddress] = useState("");
  const [nasIdentifier, setNasIdentifier] = useState("talvane");
  const [counters, setCounters] = useState<Counters>(noCounters);
  const [terminateCause, setTerminateCause] = useState<string>(terminateCauses[0]);
  const attributes = useAttributePairs();
  const [result, setResult] = useState({ kind: "", text: "" });
  const [answer, setAnswer] = useState<RadiusAccountingResult | null>(null);
  // The exchanges sent since the last Clear, newest first.
  const [sent, setSent] = useState<Sent[]>([]);
  const counted = statusType !== "Start";

  const submit = () => {
    if (!preset || request.running) return;
    const form = accountingRequest(preset, {
      statusType,
      sessionId,
      username,
      nasIpAddress,
      nasIdentifier,
      ...counters,
      terminateCause,
      attributes: attributes.pairs,
    });
    void request.run(() => Accounting(form), {
      answer: (done) => {
        setResult(accountingResultText(done));
        setAnswer(done);
        const exchange = done.exchange;
        if (exchange) {
          setSent((listed) => [{ title: `Request ${listed.length + 1}: ${done.statusType}`, exchange }, ...listed]);
        }
        const next = afterAnswer(done, sessionId);
        if (next) {
          setStatusType(next.statusType);
          setSessionId(next.sessionId);
        }
      },
      failure: (text) => {
        setResult({ kind: "error", text });
        setAnswer(null);
      },
    });
  };

  const clear = () => {
    setResult({ kind: "", text: "" });
    setAnswer(null);
    setSent([]);
  };

  return (
    <>
      <p className="text-sm text-muted-foreground">
        Accounting-Requests (RFC 2866) to the preset&apos;s accounting port, as a NAS sends them for one session.
      </p>
      <Field>
        <Label>Acct-Status-Type</Label>
        <Select value={statusType} options={statusOptions} onChange={setStatusType} />
      </Field>
      <Field>
        <Label>Acct-Session-Id</Label>
        <div className="flex gap-2">
          <Input
            autoComplete="off"
            spellCheck={false}
            value={sessionId}
            onChange={(event) => setSessionId(event.target.value)}
          />
          <Button
            variant="outline"
            aria-label="New session id"
            title="New session id"
            onClick={() => setSessionId(newSessionId())}
          >
            <RefreshCw aria-hidden />
          </Button>
        </div>
      </Field>
      <Field>
        <Label>User-Name</Label>
        <Input autoComplete="off" spellCheck={false} value={username} onChange={(e) => setUsername(e.target.value)} />
      </Field>
      <div className="grid grid-cols-2 gap-4">
        <Field>
          <Label>NAS-IP-Address</Label>
          <Input
            autoComplete="off"
            spellCheck={false}
            placeholder="192.0.2.1"
            value={nasIpAddress}
            onChange={(e) => setNasIpAddress(e.target.value)}
          />
        </Field>
        <Field>
          <Label>NAS-Identifier</Label>
          <Input
            autoComplete="off"
            spellCheck={false}
            value={nasIdentifier}
            onChange={(e) => setNasIdentifier(e.target.value)}
          />
        </Field>
      </div>
      {counted && (
        <div className="grid grid-cols-3 gap-4">
          {counterFields.map(([key, label]) => (
            <Field key={key}>
              <Label>{label}</Label>
              <Input
                inputMode="numeric"
                placeholder="0"
                value={counters[key]}
                onChange={(e) => setCounters((typed) => ({ ...typed, [key]: e.target.value }))}
              />
            </Field>
          ))}
        </div>
      )}
      {statusType === "Stop" && (
        <Field>
          <Label>Acct-Terminate-Cause</Label>
          <Select value={terminateCause} options={causeOptions} onChange={setTerminateCause} />
        </Field>
      )}
      <AttributeEditor {...attributes} />
      <RequestActions canSubmit={preset !== null} running={request.running} onSubmit={submit} onClear={clear} />
      <ResultPanel kind={result.kind} text={result.text} />
      <div aria-live="polite">
        <DiagnosisNote text={answer?.diagnosis ?? ""} testId="accounting-diagnosis" />
      </div>
      <LeftOutNotice leftOut={answer?.leftOut ?? []} />
      {answer?.answered && <ReplyAttributes answer={{ ...answer, authenticatorResponse: "" }} />}
      <ExchangeDetails listed={sent} />
    </>
  );
}
