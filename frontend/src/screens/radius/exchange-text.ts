// What the exchange details show and copy, in plain text. Everything here is
// built from the backend's exchange records alone, which never hold the shared
// secret and show passwords only as "hidden, N octets".
import type {
  RadiusExchange,
  RadiusExchangeAttempt,
  RadiusExchangeAttribute,
  RadiusExchangePacket,
  RadiusLeftOutAttribute,
  RadiusPosture,
  RadiusProbeResult,
} from "@/api/radius";

// An attribute's dictionary name, or its type number when the dictionary has none.
export function attributeName(attribute: RadiusExchangeAttribute): string {
  return attribute.name !== "" ? attribute.name : `Attribute ${attribute.type}`;
}

// The vendor of a vendor-specific attribute by name, by number when unknown.
export function vendorName(attribute: RadiusExchangeAttribute): string {
  if (attribute.vendor !== "") return attribute.vendor;
  return attribute.vendorId !== 0 ? `Vendor ${attribute.vendorId}` : "";
}

// Milliseconds to one decimal below 10 ms (loopback answers take fractions
// of one), whole above.
export function formatMs(ms: number): string {
  const value = Number.isFinite(ms) && ms > 0 ? ms : 0;
  return `${Number(value.toFixed(value < 10 ? 1 : 0))} ms`;
}

export function packetSummary(packet: RadiusExchangePacket): string {
  return `${packet.code} (code ${packet.codeNumber}), identifier ${packet.identifier}, ${packet.length} octets`;
}

export function attemptSummary(attempt: RadiusExchangeAttempt): string {
  const detail = attempt.detail !== "" ? ` (${attempt.detail})` : "";
  return `${attempt.number}. at +${formatMs(attempt.startedMs)}: ${attempt.outcome}${detail}, ${formatMs(attempt.rttMs)}`;
}

// Line breaks (a Reply-Message may hold some) written as escapes, so that
// every attribute stays on one transcript line.
export function oneLine(text: string): string {
  return text.replace(/\r/g, "\\r").replace(/\n/g, "\\n");
}

function attributeLine(attribute: RadiusExchangeAttribute): string {
  const vendor = vendorName(attribute);
  const name = vendor !== "" ? `${vendor} ${attributeName(attribute)}` : attributeName(attribute);
  return `  ${name} = ${oneLine(attribute.value)} (${attribute.length} octets)`;
}

function packetLines(heading: string, packet: RadiusExchangePacket): string[] {
  return [`${heading}: ${packetSummary(packet)}`, ...packet.attributes.map(attributeLine), `  octets: ${packet.hex}`];
}

// Hexadecimal octets as a dump: an offset, then 16 octets a line.
export function hexDump(hex: string): string {
  const lines: string[] = [];
  for (let at = 0; at < hex.length; at += 32) {
    const octets = hex.slice(at, at + 32).match(/../g) ?? [];
    lines.push(`${(at / 2).toString(16).padStart(4, "0")}  ${octets.join(" ")}`);
  }
  return lines.join("\n");
}

// A FreeRADIUS value: hexadecimal octets bare, anything else quoted.
function radclientValue(value: string): string {
  if (/^0x([0-9a-f]{2})*$/.test(value)) return value;
  const escaped = value.replace(/\\/g, "\\\\").replace(/"/g, '\\"').replace(/\n/g, "\\n").replace(/\r/g, "\\r");
  return `"${escaped}"`;
}

const radclientOwn: Record<number, (attribute: RadiusExchangeAttribute) => string | null> = {
  2: () => 'User-Password = "<password>"',
  3: () => 'CHAP-Password = "<password>"',
  60: () => null, // radclient draws its own CHAP-Challenge
  80: () => "Message-Authenticator = 0x00", // radclient computes it
};

function radclientPair(attribute: RadiusExchangeAttribute): string | null {
  const standard = attribute.vendorId === 0 && attribute.vendor === "";
  const own = standard ? radclientOwn[attribute.type] : undefined;
  if (own) return own(attribute);
  let name = attribute.name;
  if (name === "") name = standard ? `Attr-${attribute.type}` : `Vendor-${attribute.vendorId}-Attr-${attribute.type}`;
  return `${name} = ${radclientValue(attribute.value)}`;
}

// The radclient command that sends the same request, with the shared secret
// and the password as placeholders to fill in.
export function radclientCommand(exchange: RadiusExchange): string {
  const pairs = exchange.request.attributes.map(radclientPair).filter((pair) => pair !== null);
  const input = pairs.join(", ").replace(/'/g, "'\\''");
  const command = exchange.kind === "Status-Server" ? "status" : "auth";
  return `echo '${input}' | radclient -x ${exchange.server} ${command} '<shared-secret>'`;
}

const messageAuthenticatorType = 80;

// A reply attribute's value as the result shows it: a Message-Authenticator
// (RFC 3579) by what it means, since an answer whose one fails never shows.
export function replyValue(attribute: RadiusExchangeAttribute): string {
  const standard = attribute.vendorId === 0 && attribute.vendor === "";
  return standard && attribute.type === messageAuthenticatorType ? "present, verified" : attribute.value;
}

// "Service-Type: cannot parse integer attribute value: x"
export function leftOutLine(attribute: RadiusLeftOutAttribute): string {
  return `${attribute.name}: ${attribute.reason}`;
}

export function exchangeTranscript(exchange: RadiusExchange): string[] {
  return [
    `${exchange.kind} to ${exchange.server}, ${formatMs(exchange.totalMs)} in all`,
    "Attempts:",
    ...exchange.attempts.map((attempt) => `  ${attemptSummary(attempt)}`),
    ...packetLines("Sent", exchange.request),
    ...(exchange.leftOut.length > 0
      ? ["Left out of the request:", ...exchange.leftOut.map((attribute) => `  ${oneLine(leftOutLine(attribute))}`)]
      : []),
    ...(exchange.response ? packetLines("Received", exchange.response) : ["Received: no usable answer"]),
    ...(exchange.unusedAnswerHex !== "" ? [`Unused answer octets: ${exchange.unusedAnswerHex}`] : []),
    ...(exchange.error !== "" ? [`Error: ${oneLine(exchange.error)}`] : []),
    ...(exchange.diagnosis !== "" ? [`Diagnosis: ${oneLine(exchange.diagnosis)}`] : []),
    `radclient: ${radclientCommand(exchange)}`,
  ];
}

export interface ListedExchange {
  title: string;
  exchange: RadiusExchange;
}

// The rounds of the exchange in progress, newest first, after one more Auth
// call. A request sent without State starts a new exchange; one that went
// out with State continues the listed rounds. A call that sent nothing
// (exchange null) adds no round.
export function nextRounds(
  rounds: readonly RadiusExchange[],
  continued: boolean,
  exchange: RadiusExchange | null | undefined,
): RadiusExchange[] {
  const kept = continued ? rounds : [];
  return exchange ? [exchange, ...kept] : [...kept];
}

// What the details list, newest first: the last probe, then the rounds. A
// lone round is just "Request".
export function listedExchanges(rounds: readonly RadiusExchange[], probe: RadiusExchange | null): ListedExchange[] {
  const listed = rounds.map((exchange, index) => ({
    title: rounds.length === 1 ? "Request" : `Round ${rounds.length - index}`,
    exchange,
  }));
  return probe ? [{ title: "Check server", exchange: probe }, ...listed] : listed;
}

// The transcript of everything listed, oldest first as it happened.
export function transcript(listed: readonly ListedExchange[]): string {
  return [...listed]
    .reverse()
    .map(({ title, exchange }) => [title, ...exchangeTranscript(exchange)].join("\n"))
    .join("\n\n");
}

export interface ShownResult {
  kind: string;
  text: string;
  diagnosis: string;
}

// The result panel's kind and text for a probe, and the diagnosis under it.
export function probeResult(result: RadiusProbeResult): ShownResult {
  if (result.reachable) {
    return {
      kind: "reachable",
      text: `${result.exchange.server} answered Status-Server with ${result.response} in ${formatMs(result.rttMs)}.`,
      diagnosis: "",
    };
  }
  return { kind: "not reachable", text: result.error, diagnosis: result.diagnosis };
}

const postureRequests = ["without Message-Authenticator", "with Message-Authenticator", "Status-Server"];

// The BlastRADIUS check's exchanges as the details list them, in the order sent.
export function postureExchanges(posture: RadiusPosture | null): ListedExchange[] {
  if (!posture) return [];
  return posture.exchanges.map((exchange, index) => ({
    title: `BlastRADIUS check ${index + 1}: ${postureRequests[index] ?? exchange.kind}`,
    exchange,
  }));
}

// The result panel's text for the check: one line per finding.
export function postureText(posture: RadiusPosture): string {
  return posture.lines.map((line) => `${line.check}: ${line.verdict}. ${line.text}`).join("\n");
}
