import { Download, EyeOff, Pencil, Plus, Trash2, Upload } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { AppSettingsCard } from "./app-settings-card";
import { PresetDialog, type PresetDraft } from "./preset-dialog";
import { ScreenHeader } from "@/components/screen-header";
import { Button } from "@/components/ui/button";
import { Card, CardAction, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { Tabs, TabsContent, TabsList, TabsPanels, TabsTrigger } from "@/components/ui/tabs";
import { downloadText, type SaveOutcome } from "@/lib/download";
import { copyPreset, kindLabel, newPreset, presetSummary, trimName } from "./preset-values";
import {
  deletePreset,
  emptyConfigFile,
  exportPresets,
  exportPresetsWithoutSecrets,
  importPresets,
  presetKinds,
  readPresets,
  savePreset,
  unreadableSecret,
  unreadableSecrets,
  unreadableSecretText,
  type AnyPreset,
  type PresetKind,
  type PresetsView,
} from "@/api/presets";
import { failureText } from "@/api/failure";
import { useAlive } from "@/lib/use-alive";
import { cn } from "@/lib/utils";

// The two exports: the presets as stored, and the same with every secret emptied.
const exportActions = [
  { secrets: "with", label: "Export", Icon: Download },
  { secrets: "without", label: "Export without secrets", Icon: EyeOff },
] as const;

// What the page can say of a finished export; a browser keeps its downloads to itself.
function exportNoteText(saved: Exclude<SaveOutcome, { outcome: "failed" }>): string | null {
  switch (saved.outcome) {
    case "saved":
      return `Saved to ${saved.path}`;
    case "cancelled":
      return "Export cancelled: nothing was saved.";
    case "offered":
      return null;
  }
}

export function ConfigsScreen() {
  const alive = useAlive();
  const [record, setRecord] = useState<PresetsView>(emptyConfigFile);
  // Why the presets could not be read, shown in place of the lists.
  const [readError, setReadError] = useState<string | null>(null);
  // Why a delete, export or import failed, shown under the header.
  const [actionError, setActionError] = useState<string | null>(null);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [dialogError, setDialogError] = useState<string | null>(null);
  const [draft, setDraft] = useState<PresetDraft>(() => ({
    kind: "idp",
    name: "",
    editingName: null,
    preset: newPreset("idp"),
  }));
  const fileInput = useRef<HTMLInputElement>(null);
  // Counts the dialog's openings and closings: the outcome of a save answered
  // after its dialog was closed must not close or mark a dialog opened since.
  const dialogTurn = useRef(0);

  // Never rejects: a failed read keeps the lists empty and says why.
  const reload = useCallback(async () => {
    try {
      const next = await readPresets();
      if (!alive()) return;
      setRecord(next);
      setReadError(null);
    } catch (reason) {
      if (!alive()) return;
      setRecord(emptyConfigFile());
      setReadError(failureText(reason));
    }
  }, [alive]);

  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect -- the lists are set once the read is answered
    void reload();
  }, [reload]);

  const openAdd = (kind: PresetKind) => {
    dialogTurn.current += 1;
    setDraft({ kind, name: "", editingName: null, preset: newPreset(kind) });
    setDialogError(null);
    setDialogOpen(true);
  };

  const openEdit = (kind: PresetKind, name: string, stored: AnyPreset) => {
    dialogTurn.current += 1;
    setDraft({ kind, name, editingName: name, preset: copyPreset(kind, stored) });
    setDialogError(null);
    setDialogOpen(true);
  };

  const save = async () => {
    const name = trimName(draft.name);
    if (name === "") return;
    const turn = dialogTurn.current;
    const sameDialog = () => alive() && dialogTurn.current === turn;
    setDialogError(null);
    try {
      // Renaming is a save under the new name followed by a delete of the old
      // one, so a failed save loses nothing.
      await savePreset(draft.kind, name, draft.preset);
      if (draft.editingName !== null && draft.editingName !== name) {
        await deletePreset(draft.kind, draft.editingName);
      }
    } catch (reason) {
      // The dialog stays open with its values and says why.
      if (sameDialog()) setDialogError(failureText(reason));
      await reload();
      return;
    }
    if (sameDialog()) setDialogOpen(false);
    await reload();
  };

  const remove = async (kind: PresetKind, name: string) => {
    setActionError(null);
    await deletePreset(kind, name).catch((reason: unknown) => alive() && setActionError(failureText(reason)));
    await reload();
  };

  // Where the last export went, or that it was cancelled.
  const [exportNote, setExportNote] = useState<string | null>(null);
  const [exporting, setExporting] = useState(false);

  const exportAll = async (secrets: "with" | "without") => {
    setActionError(null);
    setExportNote(null);
    setExporting(true);
    try {
      const text = secrets === "with" ? await exportPresets() : await exportPresetsWithoutSecrets();
      const name = secrets === "with" ? "configurations.json" : "configurations-without-secrets.json";
      const saved = await downloadText(name, text, "application/json");
      if (alive()) {
        if (saved.outcome === "failed") setActionError(`Export failed: ${saved.error}`);
        else setExportNote(exportNoteText(saved));
      }
    } catch (reason) {
      if (alive()) setActionError(failureText(reason));
    } finally {
      if (alive()) setExporting(false);
    }
  };

  const importFile = async (file: File | undefined) => {
    if (!file) return;
    setActionError(null);
    try {
      await importPresets(await file.text());
    } catch (reason) {
      // Without a bridge a text that is not JSON stores nothing and shows nothing.
      if (reason instanceof SyntaxError) return;
      if (alive()) setActionError(failureText(reason));
      return;
    }
    await reload();
  };

  return (
    <div className="flex flex-col gap-6">
      <ScreenHeader
        title="Configs"
        description="Manage saved configuration presets."
        actions={
          <>
            {exportActions.map(({ secrets, label, Icon }) => (
              <Button
                key={secrets}
                variant="outline"
                size="sm"
                disabled={exporting}
                aria-describedby="export-secrets-note"
                onClick={() => void exportAll(secrets)}
              >
                <Icon aria-hidden />
                {label}
              </Button>
            ))}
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
      <p id="export-secrets-note" className="-mt-3 text-sm text-muted-foreground">
        Export writes the presets&apos; secrets in clear text; Export without secrets leaves every secret empty.
      </p>
      {exportNote && (
        <p role="status" className="text-sm break-words">
          {exportNote}
        </p>
      )}
      {actionError && (
        <p role="alert" className="text-sm break-words text-destructive">
          {actionError}
        </p>
      )}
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
                readError={readError}
                unreadable={unreadableSecrets(record, kind)}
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
        error={dialogError}
        secretUnreadable={draft.editingName !== null && unreadableSecret(record, draft.kind, draft.editingName)}
        onChange={setDraft}
        onSave={() => void save()}
        onClose={() => {
          dialogTurn.current += 1;
          setDialogOpen(false);
        }}
      />
    </div>
  );
}

// Presets shown at once: a long list is shown a page at a time, since drawing
// thousands of cards takes seconds.
const pageSize = 50;

function PresetList(props: {
  kind: PresetKind;
  presets: Record<string, AnyPreset>;
  readError: string | null;
  unreadable: ReadonlySet<string>;
  onEdit(name: string, preset: AnyPreset): void;
  onDelete(name: string): void;
}) {
  const [page, setPage] = useState(0);
  const list = useRef<HTMLUListElement>(null);
  const entries = Object.entries(props.presets);
  if (props.readError !== null) {
    return (
      <p role="alert" className="text-sm break-words text-destructive">
        The presets could not be read: {props.readError}
      </p>
    );
  }
  if (entries.length === 0) {
    return <p className="text-sm text-muted-foreground">No presets saved yet.</p>;
  }
  const pages = Math.ceil(entries.length / pageSize);
  const shownPage = Math.min(page, pages - 1); // the list may have shrunk since
  const first = shownPage * pageSize;
  const shown = entries.slice(first, first + pageSize);
  const turnTo = (next: number) => {
    setPage(next);
    list.current?.scrollIntoView({ block: "start" });
  };
  return (
    <>
      <ul ref={list} className="flex flex-col gap-3" aria-label={`${kindLabel[props.kind]} presets`}>
        {shown.map(([name, preset]) => (
          <li key={name} data-preset={name}>
            <Card className={(own) => cn(own, "gap-0 py-4")}>
              <CardHeader className={(own) => cn(own, "px-4")}>
                <CardTitle className="truncate">{name}</CardTitle>
                <CardDescription className="truncate">{presetSummary(props.kind, preset)}</CardDescription>
                {props.unreadable.has(name) && <p className="text-sm text-destructive">{unreadableSecretText}</p>}
                <CardAction className="flex gap-1">
                  <Button
                    variant="ghost"
                    size="icon-sm"
                    aria-label={`Edit ${name}`}
                    onClick={() => props.onEdit(name, preset)}
                  >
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
      {pages > 1 && (
        <nav
          aria-label={`${kindLabel[props.kind]} preset pages`}
          className="flex items-center justify-between gap-2 text-sm text-muted-foreground"
        >
          <Button variant="outline" size="sm" disabled={shownPage === 0} onClick={() => turnTo(shownPage - 1)}>
            Previous
          </Button>
          <span>
            {first + 1}–{first + shown.length} of {entries.length}
          </span>
          <Button variant="outline" size="sm" disabled={shownPage === pages - 1} onClick={() => turnTo(shownPage + 1)}>
            Next
          </Button>
        </nav>
      )}
    </>
  );
}
