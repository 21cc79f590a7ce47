import { useEffect, useMemo, useState } from "react";
import { Link } from "react-router";
import { Field, Label } from "@/components/ui/label";
import { Select } from "@/components/ui/select";
import { getEntry } from "@/lib/records";
import { readPresets, type PresetKind, type PresetMap, type PresetOf } from "@/api/presets";
import { useAlive } from "@/lib/use-alive";

// What usePresetList gives until the read is answered: no presets, and no word
// yet that there are none.
const notYetRead: Readonly<Record<string, never>> = Object.freeze({});

const kindLabels: Record<PresetKind, string> = { idp: "IDP", radius: "RADIUS", ciam: "CIAM" };

// The presets of one kind, read once when the screen opens.
export function usePresetList<K extends PresetKind>(kind: K): PresetMap<K> {
  const [presets, setPresets] = useState<PresetMap<K>>(notYetRead as PresetMap<K>);
  const alive = useAlive();
  useEffect(() => {
    readPresets()
      .then((record) => {
        if (alive()) setPresets(record[kind] as PresetMap<K>);
      })
      .catch(() => {
        if (alive()) setPresets({});
      });
  }, [kind, alive]);
  return presets;
}

export interface PresetPickerProps<K extends PresetKind> {
  kind: K;
  presets: PresetMap<K>;
  /** The selected name, or null while nothing is selected. */
  value: string | null;
  onChange(name: string, preset: PresetOf[K]): void;
}

// First field of each test screen: "Configuration", listing the names in the order of
// the record's keys. Without a preset of its kind, a line under it leads to Configs.
export function PresetPicker<K extends PresetKind>({ kind, presets, value, onChange }: PresetPickerProps<K>) {
  const options = useMemo(() => Object.keys(presets).map((name) => ({ value: name, label: name })), [presets]);
  const none = presets !== notYetRead && options.length === 0;
  return (
    <Field>
      <Label>Configuration</Label>
      <Select
        value={value}
        options={options}
        placeholder="Select a preset"
        onChange={(name) => {
          const preset = getEntry(presets, name);
          if (preset !== undefined) onChange(name, preset);
        }}
      />
      {none && (
        <p className="text-sm text-muted-foreground">
          No {kindLabels[kind]} presets saved yet.{" "}
          <Link to="/configs" className="font-medium text-foreground underline underline-offset-4">
            Add a preset
          </Link>
        </p>
      )}
    </Field>
  );
}
