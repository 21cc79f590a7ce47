import { useEffect, useMemo, useState } from "react";
import { Field, Label } from "@/components/ui/label";
import { Select } from "@/components/ui/select";
import { getEntry } from "@/lib/records";
import { readPresets, type PresetKind, type PresetMap, type PresetOf } from "@/api/presets";
import { useAlive } from "@/lib/use-alive";

// The presets of one kind, read once when the screen opens.
export function usePresetList<K extends PresetKind>(kind: K): PresetMap<K> {
  const [presets, setPresets] = useState<PresetMap<K>>({});
  const alive = useAlive();
  useEffect(() => {
    readPresets()
      .then((record) => {
        if (alive()) setPresets(record[kind] as PresetMap<K>);
      })
      .catch(() => {});
  }, [kind, alive]);
  return presets;
}

export interface PresetPickerProps<K extends PresetKind> {
  presets: PresetMap<K>;
  /** The selected name, or null while nothing is selected. */
  value: string | null;
  onChange(name: string, preset: PresetOf[K]): void;
}

// First field of each test screen: "Configuration", listing the names in the order of
// the record's keys.
export function PresetPicker<K extends PresetKind>({ presets, value, onChange }: PresetPickerProps<K>) {
  const options = useMemo(() => Object.keys(presets).map((name) => ({ value: name, label: name })), [presets]);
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
    </Field>
  );
}
