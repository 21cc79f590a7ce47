import { useRef, useState } from "react";
import { PresetPicker, usePresetList } from "@/components/preset-picker";
import { RequestActions, RequestCard } from "@/components/request-form";
import { ResultPanel } from "@/components/result-panel";
import { ScreenHeader } from "@/components/screen-header";
import { Input } from "@/components/ui/input";
import { Field, Label } from "@/components/ui/label";
import { failureText } from "@/api/failure";
import type { RadiusConfig } from "@/api/presets";
import { Auth } from "@/api/radius";
import { useAlive } from "@/lib/use-alive";
import { AttributeEditor, type AddedAttribute } from "./attribute-editor";
import { authRequest } from "./auth-request";

interface Selection {
  name: string;
  preset: RadiusConfig;
}

// Access-Requests through the backend's Auth with a saved RADIUS preset. The
// State of each answer stays in its field; a non-empty State makes the next
// request continue the exchange, with the State attribute the backend kept.
export function RadiusScreen() {
  const alive = useAlive();
  const presets = usePresetList("radius");
  const [selection, setSelection] = useState<Selection | null>(null);
  const [username, setUsername] = useState("");
  const [password, setPassword] = useState("");
  const [state, setState] = useState("");
  const [pairs, setPairs] = useState<AddedAttribute[]>([]);
  const [result, setResult] = useState({ kind: "", text: "" });
  const [running, setRunning] = useState(false);
  const nextPairId = useRef(0);

  const submit = async () => {
    if (!selection || running) return;
    setRunning(true);
    try {
      const answer = await Auth(authRequest(selection.preset, { username, password, state, attributes: pairs }));
      if (!alive()) return;
      setResult({ kind: answer.response, text: answer.replyMessage });
      setState(answer.state);
    } catch (reason) {
      // The State stays: a further Submit continues the same exchange.
      if (alive()) setResult({ kind: "error", text: failureText(reason) });
    } finally {
      if (alive()) setRunning(false);
    }
  };

  const clear = () => {
    setState("");
    setResult({ kind: "", text: "" });
  };

  return (
    <div className="flex flex-col gap-6">
      <ScreenHeader title="RADIUS" description="RADIUS authentication test interface." />
      <RequestCard title="Authentication">
        <PresetPicker
          presets={presets}
          value={selection?.name ?? null}
          onChange={(name, preset) => setSelection({ name, preset })}
        />
        <Field>
          <Label>Username</Label>
          <Input autoComplete="off" spellCheck={false} value={username} onChange={(event) => setUsername(event.target.value)} />
        </Field>
        <Field>
          <Label>Password</Label>
          <Input type="password" autoComplete="off" value={password} onChange={(event) => setPassword(event.target.value)} />
        </Field>
        <Field>
          <Label>State</Label>
          {/* Read-only rather than disabled, so that the State can be selected and copied. */}
          <Input readOnly value={state} className="cursor-default bg-muted/50 text-muted-foreground" />
        </Field>
        <AttributeEditor
          pairs={pairs}
          onAdd={(pair) => setPairs((list) => [...list, { ...pair, id: nextPairId.current++ }])}
          onRemove={(id) => setPairs((list) => list.filter((pair) => pair.id !== id))}
        />
        <RequestActions canSubmit={selection !== null} running={running} onSubmit={() => void submit()} onClear={clear} />
      </RequestCard>
      <ResultPanel kind={result.kind} text={result.text} />
    </div>
  );
}
