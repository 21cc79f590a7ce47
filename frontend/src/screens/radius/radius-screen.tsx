import { Activity, ShieldQuestion } from "lucide-react";
import { useRef, useState } from "react";
import { PresetPicker, usePresetList } from "@/components/preset-picker";
import { RequestActions, RequestCard } from "@/components/request-form";
import { ResultPanel } from "@/components/result-panel";
import { ScreenHeader } from "@/components/screen-header";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { Select } from "@/components/ui/select";
import { Field, Label } from "@/components/ui/label";
import { failureText } from "@/api/failure";
import type { RadiusConfig } from "@/api/presets";
import {
  Auth,
  authMethods,
  type AuthMethod,
  CheckRadiusPosture,
  CheckRadiusServer,
  GetRadiusExchange,
  type RadiusPosture,
  type RadiusExchange,
  type RadiusLeftOutAttribute,
  type RadiusResponse,
} from "@/api/radius";
import { useRequest } from "@/lib/use-request";
import { cn } from "@/lib/utils";
import { AccountingSection } from "./accounting-section";
import { AttributeEditor, useAttributePairs } from "./attribute-editor";
import { DynamicAuthorization } from "./dynamic-authorization";
import { authRequest, probeRequest } from "./auth-request";
import { ExchangeDetails } from "./exchange-details";
import { DiagnosisNote, LeftOutNotice, PostureReport, ReplyAttributes } from "./result-extras";
import { listedExchanges, nextRounds, postureExchanges, postureText, probeResult } from "./exchange-text";

const methodOptions = authMethods.map((method) => ({ value: method, label: method }));

interface Selection {
  name: string;
  preset: RadiusConfig;
}

// Access-Requests through the backend's Auth with a saved RADIUS preset. The
// State of each answer stays in its field; a non-empty State makes the next
// request continue the exchange, with the State attribute the backend kept.
// Under the result, the backend's record of each exchange on the wire: the
// rounds of a challenge exchange stay listed until "Clear" or a new first
// request; "Check server" sends a Status-Server request to the preset's server,
// and "BlastRADIUS check" reports whether it requires and sends
// Message-Authenticator.
export function RadiusScreen() {
  const auth = useRequest();
  const check = useRequest();
  const blast = useRequest();
  const busy = auth.running || check.running || blast.running;
  const presets = usePresetList("radius");
  const [selection, setSelection] = useState<Selection | null>(null);
  const [username, setUsername] = useState("");
  const [password, setPassword] = useState("");
  const [authMethod, setAuthMethod] = useState<AuthMethod>("PAP");
  const [state, setState] = useState("");
  const attributes = useAttributePairs();
  const [result, setResult] = useState({ kind: "", text: "" });
  const [diagnosis, setDiagnosis] = useState("");
  const [leftOut, setLeftOut] = useState<readonly RadiusLeftOutAttribute[]>([]);
  // The last Auth answer, whose attributes show under the result.
  const [reply, setReply] = useState<RadiusResponse | null>(null);
  const [posture, setPosture] = useState<RadiusPosture | null>(null);
  // What shows under the result besides the diagnosis, of one answer.
  const showExtras = (extras: {
    leftOut?: readonly RadiusLeftOutAttribute[];
    reply?: RadiusResponse | null;
    posture?: RadiusPosture | null;
  }) => {
    setLeftOut(extras.leftOut ?? []);
    setReply(extras.reply ?? null);
    setPosture(extras.posture ?? null);
  };
  const [rounds, setRounds] = useState<RadiusExchange[]>([]);
  const [probe, setProbe] = useState<RadiusExchange | null>(null);
  const passwordInput = useRef<HTMLInputElement>(null);

  const submit = () => {
    if (!selection || busy) return;
    const continued = state !== "";
    const form = authRequest(selection.preset, { username, password, state, attributes: attributes.pairs, authMethod });
    void auth.run(
      async () => {
        const answer = await Auth(form).then(
          (value) => ({ value }),
          (reason: unknown) => ({ failure: failureText(reason) }),
        );
        // What went over the wire, answered or not; null when nothing was sent.
        const sent = await GetRadiusExchange().catch(() => null);
        return { answer, sent };
      },
      {
        answer: ({ answer, sent }) => {
          if ("value" in answer) {
            setResult({ kind: answer.value.response, text: answer.value.replyMessage });
            setState(answer.value.state);
            if (answer.value.response === "Access-Challenge") {
              // The answer to the challenge is typed where the password was.
              setPassword("");
              passwordInput.current?.focus();
            }
          } else {
            // The State stays: a further Submit continues the same exchange.
            setResult({ kind: "error", text: answer.failure });
          }
          setRounds((listed) => nextRounds(listed, continued, sent));
          setProbe(null);
          setDiagnosis("failure" in answer ? (sent?.diagnosis ?? "") : "");
          showExtras({
            leftOut: "value" in answer ? answer.value.leftOut : (sent?.leftOut ?? []),
            reply: "value" in answer ? answer.value : null,
          });
        },
        failure: (text) => {
          setResult({ kind: "error", text });
          showExtras({});
        },
      },
    );
  };

  // A check that could not be made: its error alone under the result.
  const checkFailed = (text: string) => {
    setResult({ kind: "error", text });
    setDiagnosis("");
    setProbe(null);
    showExtras({});
  };

  const checkServer = () => {
    if (!selection || busy) return;
    void check.run(() => CheckRadiusServer(probeRequest(selection.preset)), {
      answer: (checked) => {
        const shown = probeResult(checked);
        setResult({ kind: shown.kind, text: shown.text });
        setDiagnosis(shown.diagnosis);
        setProbe(checked.exchange);
        showExtras({});
      },
      failure: checkFailed,
    });
  };

  const checkPosture = () => {
    if (!selection || busy) return;
    void blast.run(() => CheckRadiusPosture(probeRequest(selection.preset)), {
      answer: (checked) => {
        setResult({ kind: "BlastRADIUS check", text: postureText(checked) });
        setDiagnosis("");
        setProbe(null);
        showExtras({ posture: checked });
      },
      failure: checkFailed,
    });
  };

  const clear = () => {
    setState("");
    setResult({ kind: "", text: "" });
    setDiagnosis("");
    showExtras({});
    setRounds([]);
    setProbe(null);
  };

  return (
    <div className="flex flex-col gap-6">
      <ScreenHeader title="RADIUS" description="RADIUS authentication test interface." />
      <RequestCard title="Authentication">
        <div className="relative">
          {/* In the label row of the picker; placed before it so that Tab goes from the picker to the fields. */}
          <div className="absolute -top-2 right-0 flex gap-2">
            <Button variant="outline" size="sm" disabled={selection === null || busy} onClick={checkServer}>
              <Activity aria-hidden />
              {check.running ? "Checking..." : "Check server"}
            </Button>
            <Button variant="outline" size="sm" disabled={selection === null || busy} onClick={checkPosture}>
              <ShieldQuestion aria-hidden />
              {blast.running ? "Checking BlastRADIUS..." : "BlastRADIUS check"}
            </Button>
          </div>
          <PresetPicker
            kind="radius"
            presets={presets}
            value={selection?.name ?? null}
            onChange={(name, preset) => setSelection({ name, preset })}
          />
        </div>
        <Field>
          <Label>Username</Label>
          <Input
            autoComplete="off"
            spellCheck={false}
            value={username}
            onChange={(event) => setUsername(event.target.value)}
          />
        </Field>
        <Field>
          <Label>Password</Label>
          <Input
            ref={passwordInput}
            type="password"
            autoComplete="off"
            value={password}
            onChange={(event) => setPassword(event.target.value)}
          />
        </Field>
        <Field>
          <Label>Authentication Method</Label>
          <Select value={authMethod} options={methodOptions} onChange={setAuthMethod} />
        </Field>
        <Field>
          <Label>State</Label>
          {/* Read-only rather than disabled, so that the State can be selected and copied. */}
          <Input
            readOnly
            value={state}
            className={(own) => cn(own, "cursor-default bg-muted/50 text-muted-foreground")}
          />
        </Field>
        <AttributeEditor {...attributes} />
        <RequestActions
          canSubmit={selection !== null && !check.running}
          running={auth.running}
          onSubmit={submit}
          onClear={clear}
        />
      </RequestCard>
      <div className="grid w-full max-w-lg gap-2">
        <ResultPanel kind={result.kind} text={result.text} />
        <div aria-live="polite">
          <DiagnosisNote text={diagnosis} testId="result-diagnosis" />
        </div>
        <LeftOutNotice leftOut={leftOut} />
        {reply && <ReplyAttributes answer={reply} />}
        {posture && <PostureReport posture={posture} />}
      </div>
      <ExchangeDetails listed={[...postureExchanges(posture), ...listedExchanges(rounds, probe)]} />
      <AccountingSection preset={selection?.preset ?? null} />
      <DynamicAuthorization preset={selection?.preset ?? null} />
    </div>
  );
}
