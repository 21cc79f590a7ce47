import { useState } from "react";
import { CiamAlive, CiamCreateSession, CiamSubmitPassword } from "@/api/ciam";
import { PresetPicker, usePresetList } from "@/components/preset-picker";
import { RequestActions, RequestCard } from "@/components/request-form";
import { ResultPanel } from "@/components/result-panel";
import { ScreenHeader } from "@/components/screen-header";
import { Input } from "@/components/ui/input";
import { Field, Label } from "@/components/ui/label";
import { Select } from "@/components/ui/select";
import { useRequest } from "@/lib/use-request";
import {
  canSubmitCiam,
  ciamRequestTypes,
  ciamResultKind,
  emptyCiamFields,
  nextSessionId,
  showsIdentifier,
  showsPassword,
  type CiamFields,
  type CiamRequestType,
} from "./ciam-rules";
import { CiamExchangeDetails } from "./exchange-details";

const typeOptions = ciamRequestTypes.map((type) => ({ value: type, label: type }));

export function CiamScreen() {
  const presets = usePresetList("ciam");
  const request = useRequest();
  const [selectedName, setSelectedName] = useState<string | null>(null);
  const [type, setType] = useState<CiamRequestType>("Alive");
  const [fields, setFields] = useState<CiamFields>(emptyCiamFields);
  const [result, setResult] = useState({ kind: "", text: "" });
  // Bumped after each request so the exchange details read the new one.
  const [requestCount, setRequestCount] = useState(0);

  function submit() {
    if (selectedName === null) return;
    void request.run(
      async (): Promise<{ response: string; sessionId?: string }> => {
        if (type === "Alive") return { response: await CiamAlive(selectedName) };
        return type === "Create Session"
          ? await CiamCreateSession(selectedName, { identifier: fields.identifier })
          : await CiamSubmitPassword(selectedName, fields.identifier, fields.password);
      },
      {
        answer: ({ response, sessionId }) => {
          setFields((current) => ({ ...current, sessionId: nextSessionId(current.sessionId, sessionId) }));
          setResult({ kind: ciamResultKind(response), text: response });
          setRequestCount((count) => count + 1);
        },
        failure: (text) => {
          setResult({ kind: "error", text });
          setRequestCount((count) => count + 1);
        },
      },
    );
  }

  return (
    <div className="flex flex-col gap-6">
      <ScreenHeader title="CIAM" description="Customer Identity and Access Management." />
      <RequestCard title="Request">
        <PresetPicker kind="ciam" presets={presets} value={selectedName} onChange={(name) => setSelectedName(name)} />
        <Field>
          <Label>Request Type</Label>
          <Select value={type} options={typeOptions} onChange={setType} />
        </Field>
        {showsIdentifier(type) && (
          <Field>
            <Label>Identifier</Label>
            <Input
              value={fields.identifier}
              autoComplete="off"
              spellCheck={false}
              onChange={(event) => setFields((current) => ({ ...current, identifier: event.target.value }))}
            />
          </Field>
        )}
        {showsPassword(type) && (
          <Field>
            <Label>Password</Label>
            <Input
              type="password"
              value={fields.password}
              autoComplete="off"
              onChange={(event) => setFields((current) => ({ ...current, password: event.target.value }))}
            />
          </Field>
        )}
        <Field disabled>
          <Label>Session ID</Label>
          <Input value={fields.sessionId} readOnly />
        </Field>
        <RequestActions
          canSubmit={canSubmitCiam(type, selectedName !== null, request.running, fields)}
          running={request.running}
          onSubmit={submit}
          onClear={() => {
            setFields((current) => ({ ...current, sessionId: "" }));
            setResult({ kind: "", text: "" });
          }}
        />
      </RequestCard>
      <ResultPanel kind={result.kind} text={result.text} />
      <CiamExchangeDetails requestCount={requestCount} />
    </div>
  );
}
