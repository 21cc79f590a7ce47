import { useEffect, useRef, useState } from "react";
import { IntegerInput } from "@/components/integer-input";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/card";
import { Field, Label } from "@/components/ui/label";
import { Select } from "@/components/ui/select";
import { Switch } from "@/components/ui/switch";
import { usePreferences } from "@/lib/use-preferences";
import { readSidebar, readTheme, storeWindowSize, type Theme } from "@/api/preferences";
import { failureText } from "@/api/failure";
import { useAlive } from "@/lib/use-alive";
import { Input } from "@/components/ui/input";
import { GetRadiusDictionary, SetRadiusDictionary, type RadiusDictionaryState } from "@/api/radius";
import { cn } from "@/lib/utils";

const themeOptions = [
  { value: "system", label: "System" },
  { value: "light", label: "Light" },
  { value: "dark", label: "Dark" },
] as const satisfies readonly { value: Theme; label: string }[];

const savedNoticeMs = 2000;

export function AppSettingsCard() {
  const preferences = usePreferences();
  const alive = useAlive();
  // The card's own copy of the two preferences, read each time it is shown.
  const [theme, setTheme] = useState<Theme>(preferences.theme);
  const [collapsed, setCollapsed] = useState(preferences.sidebarCollapsed);
  const [width, setWidth] = useState(() => window.innerWidth);
  const [height, setHeight] = useState(() => window.innerHeight);
  const [saved, setSaved] = useState(false);
  // The store's error text beside the control whose read or write failed.
  const [themeError, setThemeError] = useState<string | null>(null);
  const [sidebarError, setSidebarError] = useState<string | null>(null);
  const [windowSizeError, setWindowSizeError] = useState<string | null>(null);
  const savedTimer = useRef<number | undefined>(undefined);

  useEffect(() => {
    readTheme().then(
      (stored) => alive() && setTheme(stored),
      (reason: unknown) => alive() && setThemeError(failureText(reason)),
    );
    readSidebar().then(
      (stored) => alive() && setCollapsed(stored),
      (reason: unknown) => alive() && setSidebarError(failureText(reason)),
    );
  }, [alive]);

  // Each resize writes the window's inner size into the fields, replacing what was typed.
  useEffect(() => {
    const follow = () => {
      setWidth(window.innerWidth);
      setHeight(window.innerHeight);
    };
    window.addEventListener("resize", follow);
    return () => window.removeEventListener("resize", follow);
  }, []);

  useEffect(() => () => window.clearTimeout(savedTimer.current), []);

  const chooseTheme = (next: Theme) => {
    setTheme(next);
    setThemeError(null);
    preferences.setTheme(next).catch((reason: unknown) => alive() && setThemeError(failureText(reason)));
  };

  const chooseCollapsed = (next: boolean) => {
    setCollapsed(next);
    setSidebarError(null);
    preferences.setSidebarCollapsed(next).catch((reason: unknown) => alive() && setSidebarError(failureText(reason)));
  };

  const saveWindowSize = async () => {
    setWindowSizeError(null);
    try {
      await storeWindowSize(width, height);
    } catch (reason) {
      if (!alive()) return;
      setSaved(false);
      setWindowSizeError(failureText(reason));
      return;
    }
    if (!alive()) return;
    setSaved(true);
    window.clearTimeout(savedTimer.current);
    savedTimer.current = window.setTimeout(() => setSaved(false), savedNoticeMs);
  };

  return (
    <Card className="w-full max-w-lg">
      <CardHeader>
        <CardTitle>Application Settings</CardTitle>
        <CardDescription>These settings are saved to the configuration file.</CardDescription>
      </CardHeader>
      <CardContent className="grid gap-5">
        <Field>
          <Label>Theme</Label>
          <Select value={theme} options={themeOptions} onChange={chooseTheme} />
          <StoreError text={themeError} />
        </Field>
        <div className="grid gap-2">
          <Field className={(own) => cn(own, "flex items-center gap-3")}>
            <Switch checked={collapsed} onChange={chooseCollapsed} />
            <Label>Sidebar Collapsed</Label>
          </Field>
          <StoreError text={sidebarError} />
        </div>
        <DictionaryField />
        <div className="grid grid-cols-2 gap-4">
          <Field>
            <Label>Window Width</Label>
            <IntegerInput value={width} onChange={setWidth} min={0} />
          </Field>
          <Field>
            <Label>Window Height</Label>
            <IntegerInput value={height} onChange={setHeight} min={0} />
          </Field>
        </div>
        <div className="flex items-center gap-3">
          <Button size="sm" onClick={saveWindowSize}>
            Save Window Size
          </Button>
          <StoreError text={windowSizeError} />
          {saved && (
            <span role="status" className="text-sm text-muted-foreground">
              Saved — restart to apply
            </span>
          )}
        </div>
      </CardContent>
    </Card>
  );
}

// The FreeRADIUS dictionary file the RADIUS test reads before the built-in
// dictionary; empty for none.
function DictionaryField() {
  const alive = useAlive();
  const [path, setPath] = useState("");
  const [state, setState] = useState<RadiusDictionaryState | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    GetRadiusDictionary().then(
      (stored) => {
        if (!alive()) return;
        setState(stored);
        setPath(stored.path);
      },
      (reason: unknown) => alive() && setError(failureText(reason)),
    );
  }, [alive]);

  const use = async (next: string) => {
    setPath(next);
    setError(null);
    try {
      const loaded = await SetRadiusDictionary(next.trim());
      if (alive()) setState(loaded);
    } catch (reason) {
      if (alive()) setError(failureText(reason));
    }
  };

  const loadedText =
    state && state.path !== "" && state.error === ""
      ? `${state.names.length} attributes from ${state.path}, then the built-in dictionary`
      : null;
  return (
    <Field>
      <Label>RADIUS Dictionary File</Label>
      <div className="flex gap-2">
        <Input
          aria-label="RADIUS Dictionary File"
          placeholder="None: the built-in dictionary"
          autoComplete="off"
          spellCheck={false}
          value={path}
          onChange={(event) => setPath(event.target.value)}
          onKeyDown={(event) => {
            if (event.key !== "Enter") return;
            event.preventDefault();
            void use(path);
          }}
        />
        <Button size="sm" variant="outline" onClick={() => void use(path)}>
          Use
        </Button>
      </div>
      {state?.hint && state.path !== state.hint && (
        <p className="text-sm text-muted-foreground">
          The server&apos;s dictionary is at{" "}
          <button type="button" className="underline" onClick={() => void use(state.hint)}>
            {state.hint}
          </button>
        </p>
      )}
      {loadedText && (
        <p role="status" className="text-sm text-muted-foreground">
          {loadedText}
        </p>
      )}
      <StoreError
        text={state && state.error !== "" ? `Not loaded, the built-in dictionary stays in use: ${state.error}` : error}
      />
    </Field>
  );
}

function StoreError({ text }: { text: string | null }) {
  if (text === null) return null;
  return (
    <p role="alert" className="text-sm break-words text-destructive">
      {text}
    </p>
  );
}
