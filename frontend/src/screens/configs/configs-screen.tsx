import { Download, Pencil, Plus, Trash2, Upload } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { AppSettingsCard } from "./app-settings-card";
import { PresetDialog, type PresetDraft } from "./preset-dialog";
import { ScreenHeader } from "@/components/screen-header";
import { Button } from "@/components/ui/button";
import { Card, CardAction, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { Tabs, TabsContent, TabsList, TabsPanels, TabsTrigger } from "@/components/ui/tabs";
import { downloadText } from "@/lib/download";
import { copyPreset, kindLabel, newPreset, presetSummary, trimName } from "./preset-values";
import {
  deletePreset,
  emptyConfigFile,
  exportPresets,
  importPresets,
  presetKinds,
  readPresets,
  savePreset,
  type AnyPreset,
  type ConfigFile,
  type PresetKind,
} from "@/api/presets";
import { useAlive } from "@/lib/use-alive";

export function ConfigsScreen() {
  const alive = useAlive();
  const [record, setRecord] = useState<ConfigFile>(emptyConfigFile);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [draft, setDraft] = useState<PresetDraft>(() => ({
    kind: "idp",
    name: "",
    editingName: null,
    preset: newPreset("idp"),
  }));
  const fileInput = useRef<HTMLInputElement>(null);

  const reload = useCallback(async () => {
    const next = await readPresets();
    if (alive()) setRecord(next);
  }, [alive]);

  useEffect(() => {
    reload().catch(() => {});
  }, [reload]);

  const openAdd = (kind: PresetKind) => {
    setDraft({ kind, name: "", editingName: null, preset: newPreset(kind) });
    setDialogOpen(true);
  };

  const openEdit = (kind: PresetKind, name: string, stored: AnyPreset) => {
    setDraft({ kind, name, editingName: name, preset: copyPreset(kind, stored) });
    setDialogOpen(true);
  };

  const save = async () => {
    const name = trimName(draft.name);
    if (name === "") return;
    try {
      // Renaming is a delete of the old name followed by a save under the new one.
      if (draft.editingName !== null && draft.editingName !== name) {
        await deletePreset(draft.kind, draft.editingName);
      }
      await savePreset(draft.kind, name, draft.preset);
    } catch {
      // the store reports nothing; the list below shows what was kept
    }
    setDialogOpen(false);
    await reload().catch(() => {});
  };

  const remove = async (kind: PresetKind, name: string) => {
    await deletePreset(kind, name).catch(() => {});
    await reload().catch(() => {});
  };

  const exportAll = async () => {
    try {
      downloadText("configurations.json", await exportPresets(), "application/json");
    } catch {
      // nothing to offer
    }
  };

  const importFile = async (file: File | undefined) => {
    if (!file) return;
    try {
      await importPresets(await file.text());
    } catch {
      return; // not JSON: nothing stored, nothing shown
    }
    await reload().catch(() => {});
  };

  return (
    <div className="flex flex-col gap-6">
      <ScreenHeader
        title="Configs"
        description="Manage saved configuration presets."
        actions={
          <>
            <Button variant="outline" size="sm" onClick={exportAll}>
              <Download aria-hidden />
              Export
            </Button>
            <Button variant="outline" size="sm" onClick={() => fileInput.current?.click()}>
              <Upload aria-hidden />
              Import
            </Button>
            <input
              ref={fileInput}
              type="file"
              accept=".json"
              hidden
              tabIndex={-1}
              aria-label="Presets file to import"
              onChange={(event) => {
                const input = event.currentTarget;
                void importFile(input.files?.[0]).finally(() => {
                  input.value = ""; // the same file can be chosen again
                });
              }}
            />
          </>
        }
      />
      <Tabs>
        <TabsList>
          {presetKinds.map((kind) => (
            <TabsTrigger key={kind}>{kindLabel[kind]}</TabsTrigger>
          ))}
          <TabsTrigger>Settings</TabsTrigger>
        </TabsList>
        <TabsPanels>
          {presetKinds.map((kind) => (
            <TabsContent key={kind} className="flex max-w-lg flex-col gap-4">
              <Button size="sm" className="self-start" onClick={() => openAdd(kind)}>
                <Plus aria-hidden />
                Add {kindLabel[kind]} Preset
              </Button>
              <PresetList
                kind={kind}
                presets={record[kind] as Record<string, AnyPreset>}
                onEdit={(name, preset) => openEdit(kind, name, preset)}
                onDelete={(name) => void remove(kind, name)}
              />
            </TabsContent>
          ))}
          <TabsContent>
            <AppSettingsCard />
          </TabsContent>
        </TabsPanels>
      </Tabs>
      <PresetDialog
        open={dialogOpen}
        draft={draft}
        onChange={setDraft}
        onSave={() => void save()}
        onClose={() => setDialogOpen(false)}
      />
    </div>
  );
}

function PresetList(props: {
  kind: PresetKind;
  presets: Record<string, AnyPreset>;
  onEdit(name: string, preset: AnyPreset): void;
  onDelete(name: string): void;
}) {
  const entries = Object.entries(props.presets);
  if (entries.length === 0) {
    return <p className="text-sm text-muted-foreground">No presets saved yet.</p>;
  }
  return (
    <ul className="flex flex-col gap-3" aria-label={`${kindLabel[props.kind]} presets`}>
      {entries.map(([name, preset]) => (
        <li key={name} data-preset={name}>
          <Card className="gap-0 py-4">
            <CardHeader className="px-4">
              <CardTitle className="truncate">{name}</CardTitle>
              <CardDescription className="truncate">{presetSummary(props.kind, preset)}</CardDescription>
              <CardAction className="flex gap-1">
                <Button variant="ghost" size="icon-sm" aria-label={`Edit ${name}`} onClick={() => props.onEdit(name, preset)}>
                  <Pencil aria-hidden />
                </Button>
                <Button
                  variant="ghost"
                  size="icon-sm"
                  aria-label={`Delete ${name}`}
                  className="hover:text-destructive"
                  onClick={() => props.onDelete(name)}
                >
                  <Trash2 aria-hidden />
                </Button>
              </CardAction>
            </CardHeader>
          </Card>
        </li>
      ))}
    </ul>
  );
}
