import { CircleHelp, Lightbulb, ShieldAlert, ShieldCheck, ShieldX, TriangleAlert, type LucideIcon } from "lucide-react";
import type { RadiusLeftOutAttribute, RadiusPosture, RadiusResponse } from "@/api/radius";
import { attributeName, vendorName, replyValue } from "./exchange-text";

// Under the result: what the diagnosis makes of a failure, nothing without one.
export function DiagnosisNote({ text, testId }: { text: string; testId: string }) {
  if (text === "") return null;
  return (
    <p data-testid={testId} className="flex gap-2 text-sm">
      <Lightbulb aria-hidden className="mt-0.5 size-4 shrink-0 text-primary" />
      {text}
    </p>
  );
}

// Beside the result: the form's extra attributes the request went without,
// each with the reason, so that a dropped attribute is never taken as sent.
export function LeftOutNotice({ leftOut }: { leftOut: readonly RadiusLeftOutAttribute[] }) {
  if (leftOut.length === 0) return null;
  const count = leftOut.length === 1 ? "1 extra attribute was" : `${leftOut.length} extra attributes were`;
  return (
    <section
      aria-label="Attributes left out"
      data-testid="result-left-out"
      className="grid gap-1 rounded-md border border-amber-500/50 bg-amber-500/10 px-3 py-2 text-sm"
    >
      <p className="flex gap-2 font-medium">
        <TriangleAlert aria-hidden className="mt-0.5 size-4 shrink-0 text-amber-600" />
        {count} left out of the request:
      </p>
      <ul className="ml-6 grid gap-0.5">
        {leftOut.map((attribute, index) => (
          <li key={index} className="break-words">
            <span className="font-mono">{attribute.name}</span>: {attribute.reason}
          </li>
        ))}
      </ul>
    </section>
  );
}

// Under the result: every attribute of the answer in packet order, by
// dictionary name (vendor attributes with their vendor), values as text,
// whether the answer carried a Message-Authenticator and, for MS-CHAPv2,
// whether the server proved it knew the password.
export function ReplyAttributes({
  answer,
}: {
  answer: Pick<RadiusResponse, "attributes" | "messageAuthenticator" | "authenticatorResponse">;
}) {
  const cell = "px-1.5 py-1 align-top";
  const signed = answer.messageAuthenticator === "verified";
  return (
    <section aria-label="Reply attributes" className="grid gap-1.5 text-sm">
      {answer.attributes.length > 0 && (
        <div className="overflow-x-auto">
          <table className="w-full border-collapse text-xs">
            <caption className="pb-1 text-left text-sm font-medium">Reply attributes</caption>
            <thead className="sr-only">
              <tr>
                <th scope="col">Name</th>
                <th scope="col">Value</th>
              </tr>
            </thead>
            <tbody>
              {answer.attributes.map((attribute, index) => {
                const vendor = vendorName(attribute);
                return (
                  <tr key={index} className="border-b last:border-b-0">
                    <td className={`${cell} whitespace-nowrap`}>
                      {vendor !== "" && <span className="text-muted-foreground">{vendor} </span>}
                      {attributeName(attribute)}
                    </td>
                    <td className={`${cell} font-mono break-normal whitespace-pre-wrap select-text`}>
                      {replyValue(attribute)}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
      <p data-testid="reply-message-authenticator" className="flex gap-2 text-xs text-muted-foreground">
        {signed ? (
          <ShieldCheck aria-hidden className="size-4 shrink-0 text-emerald-600" />
        ) : (
          <ShieldAlert aria-hidden className="size-4 shrink-0 text-amber-600" />
        )}
        {signed
          ? "The answer carried a Message-Authenticator, and it verified."
          : "The answer carried no Message-Authenticator."}
      </p>
      {answer.authenticatorResponse !== "" && <ServerProof proof={answer.authenticatorResponse} />}
    </section>
  );
}

const proofTexts: Record<string, string> = {
  matched: "The server's MS-CHAP2-Success authenticator response matched: it knows the password.",
  mismatched:
    "The server's MS-CHAP2-Success authenticator response did not match: the server does not know this password, or the answer was altered.",
  absent: "The answer carried no MS-CHAP2-Success authenticator response.",
};

function ServerProof({ proof }: { proof: string }) {
  const Icon = proof === "matched" ? ShieldCheck : proof === "mismatched" ? ShieldX : ShieldAlert;
  const colour =
    proof === "matched" ? "text-emerald-600" : proof === "mismatched" ? "text-destructive" : "text-amber-600";
  return (
    <p
      data-testid="reply-authenticator-response"
      data-proof={proof}
      className="flex gap-2 text-xs text-muted-foreground"
    >
      <Icon aria-hidden className={`size-4 shrink-0 ${colour}`} />
      {proofTexts[proof] ?? proof}
    </p>
  );
}

const verdictIcons: Record<string, { icon: LucideIcon; colour: string }> = {
  ok: { icon: ShieldCheck, colour: "text-emerald-600" },
  exposed: { icon: ShieldX, colour: "text-destructive" },
  warning: { icon: ShieldAlert, colour: "text-amber-600" },
};

// The BlastRADIUS check's findings, one line each with the next step.
export function PostureReport({ posture }: { posture: RadiusPosture }) {
  return (
    <section aria-label="BlastRADIUS posture" className="grid gap-1.5 text-sm">
      <h3 className="font-medium">BlastRADIUS posture of {posture.server}</h3>
      <ul className="grid gap-2">
        {posture.lines.map((line) => {
          const { icon: Icon, colour } = verdictIcons[line.verdict] ?? {
            icon: CircleHelp,
            colour: "text-muted-foreground",
          };
          return (
            <li key={line.check} data-verdict={line.verdict} className="flex gap-2">
              <Icon aria-hidden className={`mt-0.5 size-4 shrink-0 ${colour}`} />
              <span>
                <span className="font-medium">
                  {line.check} ({line.verdict}):
                </span>{" "}
                {line.text}
              </span>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
