import { useEffect, useState } from "react";
import type { RequestForm } from "@/api/idp";
import type { IdpConfig } from "@/api/presets";
import { PresetPicker, usePresetList } from "@/components/preset-picker";
import { RequestActions, RequestCard } from "@/components/request-form";
import { ResultPanel } from "@/components/result-panel";
import { ScreenHeader } from "@/components/screen-header";
import { Input } from "@/components/ui/input";
import { Field, Label } from "@/components/ui/label";
import { Select } from "@/components/ui/select";
import { useRequest } from "@/lib/use-request";
import {
  canSubmitIdp,
  emptyIdpFields,
  fieldsShown,
  idpRequestForm,
  idpRequestTypes,
  outcomeOfAnswer,
  outcomeOfFailure,
  type IdpAnswer,
  type IdpFields,
  type IdpRequestType,
} from "./idp-rules";
import { loadIdpApi, type IdpApi } from "./idp-api";
import { RequestDetails } from "./request-details";

// The operation each request type calls.
const operations = {
  "Validate User": "ValidateUser",
  "Validate Password": "ValidatePassword",
  "Validate PIN": "ValidatePin",
  "Validate OATH-OTP": "ValidateOtp",
  "Validate Yubico OTP": "ValidateYubikey",
  "Get Factors": "GetFactors",
  "Get User Properties": "GetUserProfile",
} as const satisfies Record<IdpRequestType, keyof IdpApi>;

const typeOptions = idpRequestTypes.map((type) => ({ value: type, label: type }));

function TextField({
  label,
  value,
  onChange,
  masked,
}: {
  label: string;
  value: string;
  onChange(value: string): void;
  masked?: boolean;
}) {
  return (
    <Field>
      <Label>{label}</Label>
      <Input
        type={masked ? "password" : "text"}
        value={value}
        autoComplete="off"
        spellCheck={false}
        onChange={(event) => onChange(event.target.value)}
      />
    </Field>
  );
}

export function IdpScreen() {
  const presets = usePresetList("idp");
  const request = useRequest();
  const [selected, setSelected] = useState<{ name: string; preset: IdpConfig } | null>(null);
  const [type, setType] = useState<IdpRequestType>("Validate User");
  const [fields, setFields] = useState<IdpFields>(emptyIdpFields);
  const [result, setResult] = useState({ kind: "", text: "" });
  // Bumped after each request so the details section reads the new one.
  const [requestCount, setRequestCount] = useState(0);

  useEffect(() => {
    loadIdpApi().catch(() => {}); // a failed load shows when a request is sent
  }, []);

  const shown = fieldsShown(type);
  const set = (key: keyof IdpFields) => (value: string) => setFields((current) => ({ ...current, [key]: value }));

  function submit() {
    if (!selected) return;
    const preset = selected.preset;
    const form = idpRequestForm(preset, fields);
    const shownRequest = () => setRequestCount((count) => count + 1);
    void request.run(
      async () => {
        const operation: (form: RequestForm) => Promise<IdpAnswer> = (await loadIdpApi())[operations[type]];
        return operation(form);
      },
      {
        answer: (answer) => {
          setResult(outcomeOfAnswer(answer));
          shownRequest();
        },
        failure: (text) => {
          setResult(outcomeOfFailure(text, preset.timeout));
          shownRequest();
        },
      },
    );
  }

  return (
    <div className="flex flex-col gap-6">
      <ScreenHeader title="IDP" description="Identity Provider test interface." />
      <RequestCard title="Request">
        <PresetPicker
          kind="idp"
          presets={presets}
          value={selected?.name ?? null}
          onChange={(name, preset) => setSelected({ name, preset })}
        />
        <Field>
          <Label>Request Type</Label>
          <Select value={type} options={typeOptions} onChange={setType} />
        </Field>
        <TextField label="Username" value={fields.username} onChange={set("username")} />
        {shown.includes("password") && (
          <TextField label="Password" value={fields.password} onChange={set("password")} masked />
        )}
        {shown.includes("pin") && <TextField label="PIN" value={fields.pin} onChange={set("pin")} />}
        {shown.includes("otp") && <TextField label="OTP" value={fields.otp} onChange={set("otp")} />}
        {shown.includes("factorId") && (
          <TextField label="Factor ID" value={fields.factorId} onChange={set("factorId")} />
        )}
        <RequestActions
          canSubmit={canSubmitIdp(selected?.preset ?? null, request.running)}
          running={request.running}
          onSubmit={submit}
          onClear={() => setResult({ kind: "", text: "" })}
        />
      </RequestCard>
      <ResultPanel kind={result.kind} text={result.text} />
      <RequestDetails requestCount={requestCount} />
    </div>
  );
}
