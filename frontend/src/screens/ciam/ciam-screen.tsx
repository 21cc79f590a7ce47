import { useState } from "react";
import { CiamAlive, CiamCreateSession, CiamSubmitPassword } from "@/api/ciam";
import { failureText } from "@/api/failure";
import { PresetPicker, usePresetList } from "@/components/preset-picker";
import { RequestActions, RequestCard } from "@/components/request-form";
import { ResultPanel } from "@/components/result-panel";
import { ScreenHeader } from "@/components/screen-header";
import { Input } from "@/components/ui/input";
import { Field, Label } from "@/components/ui/label";
import { Select } from "@/components/ui/select";
import { useAlive } from "@/lib/use-alive";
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

const typeOptions = ciamRequestTypes.map((type) => ({ value: type, label: type }));

export function CiamScreen() {
  const presets = usePresetList("ciam");
  const alive = useAlive();
  const [selectedName, setSelectedName] = useState<string | null>(null);
  const [type, setType] = useState<CiamRequestType>("Alive");
  const [fields, setFields] = useState<CiamFields>(emptyCiamFields);
  const [result, setResult] = useState({ kind: "", text: "" });
  const [running, setRunning] = useState(false);

  async function submit() {
    if (selectedName === null) return;
    setRunning(true);
    try {
      let response: string;
      if (type === "Alive") {
        response = await CiamAlive(selectedName);
      } else {
        const answer =
          type === "Create Session"
            ? await CiamCreateSession(selectedName, { identifier: fields.identifier })
            : await CiamSubmitPassword(selectedName, fields.identifier, fields.password);
        if (!alive()) return;
        setFields((current) => ({ ...current, sessionId: nextSessionId(current.sessionId, answer.sessionId) }));
        response = answer.response;
      }
      if (alive()) setResult({ kind: ciamResultKind(response), text: response });
    } catch (failure) {
      if (alive()) setResult({ kind: "error", text: failureText(failure) });
    } finally {
      if (alive()) setRunning(false);
    }
  }

  return (
    <div className="flex flex-col gap-6">
      <ScreenHeader title="CIAM" description="Customer Identity and Access Management." />
      <RequestCard title="Request">
        <PresetPicker presets={presets} value={selectedName} onChange={(name) => setSelectedName(name)} />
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
          canSubmit={canSubmitCiam(type, selectedName !== null, running, fields)}
          running={running}
          onSubmit={() => void submit()}
          onClear={() => {
            setFields((current) => ({ ...current, sessionId: "" }));
            setResult({ kind: "", text: "" });
          }}
        />
      </RequestCard>
      <ResultPanel kind={result.kind} text={result.text} />
    </div>
  );
}
