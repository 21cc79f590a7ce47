import { useId, useState } from "react";
import { DisclosureToggle } from "@/components/disclosure-toggle";
import { RequestActions } from "@/components/request-form";
import { ResultPanel } from "@/components/result-panel";
import { Input } from "@/components/ui/input";
import { Field, Label } from "@/components/ui/label";
import { Select } from "@/components/ui/select";
import {
  defaultDynamicAuthorizationPort,
  SendDynamicAuthorization,
  type DynamicAuthorizationRequest,
  type DynamicAuthorizationResult,
} from "@/api/dynamic-authorization";
import type { RadiusConfig } from "@/api/presets";
import { useRequest } from "@/lib/use-request";
import { AttributeEditor, useAttributePairs } from "./attribute-editor";
import { dynamicAuthorizationRequest, dynamicAuthorizationShown } from "./dynamic-authorization-request";
import { ExchangeDetails } from "./exchange-details";
import { DiagnosisNote, LeftOutNotice, ReplyAttributes } from "./result-extras";

const requestOptions: { value: DynamicAuthorizationRequest; label: string }[] = [
  { value: "CoA", label: "CoA-Request" },
  { value: "Disconnect", label: "Disconnect-Request" },
];

const identifierFields = [
  ["username", "User-Name"],
  ["acctSessionId", "Acct-Session-Id"],
  ["framedIpAddress", "Framed-IP-Address"],
  ["nasIpAddress", "NAS-IP-Address"],
] as const;

type Identifiers = Record<(typeof identifierFields)[number][0], string>;

const noIdentifiers: Identifiers = { username: "", acctSessionId: "", framedIpAddress: "", nasIpAddress: "" };

// "Dynamic Authorization" (RFC 5176): a CoA-Request or Disconnect-Request to
// the NAS with the picked preset's shared secret, time-out and retries, and the
// answer (ACK or NAK with its Error-Cause), its attributes and the exchange on
// the wire. Collapsed until opened, so that the authentication fields stay the
// screen's only ones.
export function DynamicAuthorization({ preset }: { preset: RadiusConfig | null }) {
  const [open, setOpen] = useState(false);
  const bodyId = useId();
  const send = useRequest();
  const [request, setRequest] = useState<DynamicAuthorizationRequest>("CoA");
  const [nasHost, setNasHost] = useState("");
  const [nasPort, setNasPort] = useState("");
  const [identifiers, setIdentifiers] = useState<Identifiers>(noIdentifiers);
  const attributes = useAttributePairs();
  const [shown, setShown] = useState({ kind: "", text: "" });
  const [answer, setAnswer] = useState<DynamicAuthorizationResult | null>(null);

  const submit = () => {
    if (!preset || send.running) return;
    const form = dynamicAuthorizationRequest(preset, {
      request,
      nasHost,
      nasPort,
      ...identifiers,
      attributes: attributes.pairs,
    });
    void send.run(() => SendDynamicAuthorization(form), {
      answer: (result) => {
        setShown(dynamicAuthorizationShown(result));
        setAnswer(result);
      },
      failure: (text) => {
        setShown({ kind: "error", text });
        setAnswer(null);
      },
    });
  };

  const clear = () => {
    setShown({ kind: "", text: "" });
    setAnswer(null);
  };

  return (
    <section aria-label="Dynamic Authorization" className="w-full max-w-lg rounded-md border">
      <DisclosureToggle open={open} bodyId={bodyId} onToggle={() => setOpen(!open)} className="w-full">
        Dynamic Authorization
      </DisclosureToggle>
      {open && (
        <div id={bodyId} className="grid gap-4 border-t px-3 py-3">
          <p className="text-sm text-muted-foreground">
            A CoA-Request or Disconnect-Request (RFC 5176) to the NAS, signed with the preset&apos;s shared secret.
          </p>
          <Field>
            <Label>Request</Label>
            <Select value={request} options={requestOptions} onChange={setRequest} />
          </Field>
          <div className="grid grid-cols-[1fr_8rem] gap-2">
            <Field>
              <Label>NAS Host</Label>
              <Input
                autoComplete="off"
                spellCheck={false}
                placeholder={preset?.host ?? ""}
                value={nasHost}
                onChange={(event) => setNasHost(event.target.value)}
              />
            </Field>
            <Field>
              <Label>NAS Port</Label>
              <Input
                inputMode="numeric"
                autoComplete="off"
                placeholder={defaultDynamicAuthorizationPort}
                value={nasPort}
                onChange={(event) => setNasPort(event.target.value)}
              />
            </Field>
          </div>
          {identifierFields.map(([key, label]) => (
            <Field key={key}>
              <Label>{label}</Label>
              <Input
                autoComplete="off"
                spellCheck={false}
                value={identifiers[key]}
                onChange={(event) => setIdentifiers((typed) => ({ ...typed, [key]: event.target.value }))}
              />
            </Field>
          ))}
          <AttributeEditor {...attributes} />
          <RequestActions canSubmit={preset !== null} running={send.running} onSubmit={submit} onClear={clear} />
          {shown.kind !== "" && (
            <div className="grid gap-2">
              <ResultPanel kind={shown.kind} text={shown.text} />
              <DiagnosisNote text={answer?.diagnosis ?? ""} testId="result-diagnosis" />
              {answer && <LeftOutNotice leftOut={answer.leftOut} />}
              {answer && answer.response !== "" && (
                <ReplyAttributes answer={{ ...answer, authenticatorResponse: "" }} />
              )}
            </div>
          )}
          {answer && <ExchangeDetails listed={[{ title: answer.exchange.kind, exchange: answer.exchange }]} />}
        </div>
      )}
    </section>
  );
}
