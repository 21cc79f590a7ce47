import type { ReactNode } from "react";
import { IntegerInput } from "@/components/integer-input";
import { Button } from "@/components/ui/button";
import { Dialog, DialogBody, DialogFooter, DialogHeader, DialogTitleText } from "@/components/ui/dialog";
import { Input } from "@/components/ui/input";
import { Field, Label } from "@/components/ui/label";
import { Switch } from "@/components/ui/switch";
import { cn } from "@/lib/utils";
import {
  unreadableSecretText,
  type AnyPreset,
  type CiamConfig,
  type IdpConfig,
  type PresetKind,
  type RadiusConfig,
} from "@/api/presets";
import { canSaveName, kindLabel, presetFieldErrors, type CountField } from "./preset-values";

export interface PresetDraft {
  kind: PresetKind;
  name: string;
  /** The name the edited preset was stored under; null while adding. */
  editingName: string | null;
  preset: AnyPreset;
}

export interface PresetDialogProps {
  open: boolean;
  draft: PresetDraft;
  onChange(draft: PresetDraft): void;
  /** The store's error text for the last save, shown under the buttons. */
  error?: string | null;
  /** The edited preset's stored secret could not be opened. */
  secretUnreadable?: boolean;
  onSave(): void;
  onClose(): void;
}

export function presetDialogTitle(draft: Pick<PresetDraft, "kind" | "editingName">): string {
  return `${draft.editingName === null ? "Add" : "Edit"} ${kindLabel[draft.kind]} Preset`;
}

export function PresetDialog({ open, draft, error, secretUnreadable, onChange, onSave, onClose }: PresetDialogProps) {
  const update = (changes: Partial<AnyPreset>) =>
    onChange({ ...draft, preset: { ...draft.preset, ...changes } as AnyPreset });
  const unreadable = secretUnreadable === true;
  const errors = presetFieldErrors(draft.kind, draft.preset);
  // Save and Enter in a field alike: a name, and no number the backend would refuse.
  const savable = canSaveName(draft.name) && Object.keys(errors).length === 0;
  return (
    <Dialog open={open} onClose={onClose}>
      <DialogHeader>
        <DialogTitleText>{presetDialogTitle(draft)}</DialogTitleText>
      </DialogHeader>
      <DialogBody
        className="grid gap-4"
        onKeyDown={(event) => {
          // Enter in a field saves, as Save would; a switch or a button keeps its own Enter.
          if (event.key !== "Enter" || event.defaultPrevented || !(event.target instanceof HTMLInputElement)) return;
          event.preventDefault();
          if (savable) onSave();
        }}
      >
        <TextField
          label="Preset Name"
          placeholder="e.g. Production"
          value={draft.name}
          onChange={(name) => onChange({ ...draft, name })}
          autoFocus
        />
        {draft.kind === "idp" && (
          <IdpFields preset={draft.preset as IdpConfig} update={update} unreadable={unreadable} errors={errors} />
        )}
        {draft.kind === "radius" && (
          <RadiusFields preset={draft.preset as RadiusConfig} update={update} unreadable={unreadable} errors={errors} />
        )}
        {draft.kind === "ciam" && (
          <CiamFields preset={draft.preset as CiamConfig} update={update} unreadable={unreadable} errors={errors} />
        )}
      </DialogBody>
      <DialogFooter>
        <Button variant="outline" onClick={onClose}>
          Cancel
        </Button>
        <Button disabled={!savable} onClick={onSave}>
          Save
        </Button>
      </DialogFooter>
      {error && (
        <p role="alert" className="bg-muted/50 px-5 pb-3 text-sm break-words text-destructive">
          {error}
        </p>
      )}
    </Dialog>
  );
}

interface FieldsProps<T> {
  preset: T;
  update(changes: Partial<T>): void;
  /** Marks the secret field until a new secret is typed. */
  unreadable: boolean;
  /** Why a count field's text would be refused. */
  errors: Partial<Record<CountField, string>>;
}

function IdpFields({ preset, update, unreadable, errors }: FieldsProps<IdpConfig>) {
  return (
    <>
      <TextField
        label="Host"
        placeholder="https://idp.example.com"
        value={preset.host}
        onChange={(host) => update({ host })}
      />
      <TextField label="Realm" placeholder="Velquist24" value={preset.realm} onChange={(realm) => update({ realm })} />
      <TextField label="App ID" value={preset.appId} onChange={(appId) => update({ appId })} />
      <TextField
        label="App Key"
        masked
        note={unreadable && preset.appKey === "" ? unreadableSecretText : undefined}
        value={preset.appKey}
        onChange={(appKey) => update({ appKey })}
      />
      {/* A number input whose text is stored as typed. */}
      <TextField
        label="Timeout (seconds)"
        type="number"
        placeholder="30"
        value={preset.timeout}
        error={errors.timeout}
        onChange={(timeout) => update({ timeout })}
      />
      <CaFileField value={preset.caFile} onChange={(caFile) => update({ caFile })} />
    </>
  );
}

function RadiusFields({ preset, update, unreadable, errors }: FieldsProps<RadiusConfig>) {
  return (
    <>
      <TextField label="Host" placeholder="127.0.0.1" value={preset.host} onChange={(host) => update({ host })} />
      <PortField placeholder="1812" value={preset.port} onChange={(port) => update({ port })} />
      <TextField
        label="Secret"
        masked
        note={unreadable && preset.secret === "" ? unreadableSecretText : undefined}
        value={preset.secret}
        onChange={(secret) => update({ secret })}
      />
      <div className="grid grid-cols-2 gap-4">
        <TextField
          label="Timeout"
          placeholder="10"
          value={preset.timeout}
          error={errors.timeout}
          onChange={(timeout) => update({ timeout })}
        />
        <TextField
          label="Retries"
          placeholder="3"
          value={preset.retries}
          error={errors.retries}
          onChange={(retries) => update({ retries })}
        />
      </div>
      <Field>
        <Label>Accounting Port</Label>
        <IntegerInput
          placeholder="1813"
          emptyAtZero
          value={preset.acctPort ?? 0}
          onChange={(acctPort) => update({ acctPort })}
        />
      </Field>
      <Field className={(own) => cn(own, "flex items-center gap-3")}>
        <Switch checked={preset.messageAuth} onChange={(messageAuth) => update({ messageAuth })} />
        <Label>Require Message Authenticator</Label>
      </Field>
    </>
  );
}

function CiamFields({ preset, update, unreadable }: FieldsProps<CiamConfig>) {
  return (
    <>
      <TextField
        label="Host"
        placeholder="https://ciam.example.com"
        value={preset.host}
        onChange={(host) => update({ host })}
      />
      <PortField placeholder="443" value={preset.port} onChange={(port) => update({ port })} />
      <TextField label="Tenant" placeholder="default" value={preset.tenant} onChange={(tenant) => update({ tenant })} />
      <TextField
        label="Workspace"
        placeholder="default"
        value={preset.workspace}
        onChange={(workspace) => update({ workspace })}
      />
      <TextField
        label="Client ID"
        placeholder="client-id"
        value={preset.clientId}
        onChange={(clientId) => update({ clientId })}
      />
      <TextField
        label="Client Secret"
        masked
        placeholder="client-secret"
        note={unreadable && preset.clientSecret === "" ? unreadableSecretText : undefined}
        value={preset.clientSecret}
        onChange={(clientSecret) => update({ clientSecret })}
      />
      <CaFileField value={preset.caFile} onChange={(caFile) => update({ caFile })} />
    </>
  );
}

// The PEM file of a private CA that an HTTPS service's certificate chains to.
function CaFileField({ value, onChange }: { value?: string; onChange(caFile: string): void }) {
  return (
    <TextField
      label="CA certificate file (optional)"
      placeholder="/etc/ssl/private-ca.pem"
      value={value ?? ""}
      onChange={onChange}
    />
  );
}

function TextField(props: {
  label: ReactNode;
  value: string;
  onChange(value: string): void;
  placeholder?: string;
  masked?: boolean;
  /** A warning shown under the field. */
  note?: string;
  /** Why the value cannot be saved, shown under the field. */
  error?: string;
  type?: "text" | "number";
  autoFocus?: boolean;
}) {
  return (
    <Field>
      <Label>{props.label}</Label>
      <Input
        type={props.masked ? "password" : (props.type ?? "text")}
        autoComplete={props.masked ? "new-password" : "off"}
        spellCheck={false}
        autoFocus={props.autoFocus}
        placeholder={props.placeholder}
        value={props.value}
        aria-invalid={props.error ? true : undefined}
        onChange={(event) => props.onChange(event.target.value)}
      />
      {props.note && <p className="text-sm text-destructive">{props.note}</p>}
      {props.error && <p className="text-sm text-destructive">{props.error}</p>}
    </Field>
  );
}

function PortField(props: { value: number; onChange(value: number): void; placeholder: string }) {
  return (
    <Field>
      <Label>Port</Label>
      <IntegerInput placeholder={props.placeholder} value={props.value} onChange={props.onChange} />
    </Field>
  );
}
