// The RADIUS test: one Access-Request per call, and the backend's memory of
// the last answer, whose State a follow-up request carries. Beside it, the
// record of the last exchange on the wire and a Status-Server probe.
import { operation } from "./operation";
import { boolean, integer, list, map, number, optional, record, string, type TypeOf } from "./schema";

export const AuthRequestForm = record(
  {
    username: string,
    password: string,
    state: string,
    radiusHost: string,
    port: string,
    shared_secret: string,
    timeout: string,
    retries: string,
    message_auth: boolean,
    response_input: string,
    attributes: map(string),
    // "PAP" (also when empty), "CHAP" or "MS-CHAPv2".
    authMethod: string,
  },
  ["password", "shared_secret"],
);
export type AuthRequestForm = TypeOf<typeof AuthRequestForm>;

// An extra attribute of the form that the request went without, and why.
export const RadiusLeftOutAttribute = record({ name: string, reason: string });
export type RadiusLeftOutAttribute = TypeOf<typeof RadiusLeftOutAttribute>;

// One attribute as it crossed the wire. The backend writes every value as
// text and hides passwords ("hidden, N octets"); a name the dictionary does
// not know is empty.
export const RadiusExchangeAttribute = record({
  name: string,
  vendor: string,
  vendorId: integer,
  type: integer,
  value: string,
  length: integer,
});
export type RadiusExchangeAttribute = TypeOf<typeof RadiusExchangeAttribute>;

// The answer: its code, State and Reply-Message; every attribute it carried in
// packet order; messageAuthenticator "verified" (an answer whose one fails is
// discarded) or "absent"; for MS-CHAPv2, authenticatorResponse says whether
// the server's MS-CHAP2-Success proved it knew the password ("matched",
// "mismatched", or "absent" without one), "" for PAP and CHAP.
export const RadiusResponse = record({
  response: string,
  state: string,
  replyMessage: string,
  leftOut: list(RadiusLeftOutAttribute),
  attributes: list(RadiusExchangeAttribute),
  messageAuthenticator: string,
  authenticatorResponse: string,
});
export type RadiusResponse = TypeOf<typeof RadiusResponse>;

export const authMethods = ["PAP", "CHAP", "MS-CHAPv2"] as const;
export type AuthMethod = (typeof authMethods)[number];

export const Auth = operation("Auth", [AuthRequestForm], RadiusResponse);
export const ClearPacket = operation("ClearPacket", [], string);

export const RadiusExchangePacket = record({
  code: string,
  codeNumber: integer,
  identifier: integer,
  length: integer,
  attributes: list(RadiusExchangeAttribute),
  // The datagram as it went, lower-case hexadecimal (a password only as its hidden octets).
  hex: string,
});
export type RadiusExchangePacket = TypeOf<typeof RadiusExchangePacket>;

// outcome: "answered" | "timed out" | "port unreachable" | "answer refused" | "answer discarded" | "failed"
export const RadiusExchangeAttempt = record({
  number: integer,
  startedMs: number,
  outcome: string,
  detail: string,
  rttMs: number,
});
export type RadiusExchangeAttempt = TypeOf<typeof RadiusExchangeAttempt>;

export const RadiusExchange = record({
  kind: string,
  server: string,
  request: RadiusExchangePacket,
  attempts: list(RadiusExchangeAttempt),
  response: optional(RadiusExchangePacket),
  totalMs: number,
  error: string,
  diagnosis: string,
  leftOut: list(RadiusLeftOutAttribute),
  // A datagram received but refused or discarded, as hex; "" when none.
  unusedAnswerHex: string,
});
export type RadiusExchange = TypeOf<typeof RadiusExchange>;

// The last Auth exchange, or null when none was sent since start or since ClearPacket.
export const GetRadiusExchange = operation("GetRadiusExchange", [], optional(RadiusExchange));

// One Accounting-Request (RFC 2866). statusType "Start" | "Interim-Update" |
// "Stop"; an empty sessionId has the backend make one. The counters are
// decimal texts (octets up to 2^64-1), sent for Interim-Update and Stop;
// terminateCause (a name such as "User-Request", the default) for Stop.
// port is the preset's accounting port ("" for 1813).
export const AccountingRequestForm = record(
  {
    statusType: string,
    sessionId: string,
    username: string,
    nasIpAddress: string,
    nasIdentifier: string,
    sessionTime: string,
    inputOctets: string,
    outputOctets: string,
    terminateCause: string,
    radiusHost: string,
    port: string,
    shared_secret: string,
    timeout: string,
    retries: string,
    message_auth: boolean,
    attributes: map(string),
  },
  ["shared_secret"],
);
export type AccountingRequestForm = TypeOf<typeof AccountingRequestForm>;

// What the request did: answered only with a verified answer; a silent
// server or an answer that does not verify is a result with its error and
// diagnosis. exchange is null when nothing was sent.
export const RadiusAccountingResult = record({
  answered: boolean,
  response: string,
  statusType: string,
  sessionId: string,
  leftOut: list(RadiusLeftOutAttribute),
  attributes: list(RadiusExchangeAttribute),
  messageAuthenticator: string,
  error: string,
  diagnosis: string,
  exchange: optional(RadiusExchange),
});
export type RadiusAccountingResult = TypeOf<typeof RadiusAccountingResult>;

export const accountingStatuses = ["Start", "Interim-Update", "Stop"] as const;
export type AccountingStatus = (typeof accountingStatuses)[number];

// Only bad input fails the call.
export const Accounting = operation("Accounting", [AccountingRequestForm], RadiusAccountingResult);

export const RadiusProbeForm = record(
  { radiusHost: string, port: string, shared_secret: string, timeout: string, retries: string },
  ["shared_secret"],
);
export type RadiusProbeForm = TypeOf<typeof RadiusProbeForm>;

export const RadiusProbeResult = record({
  reachable: boolean,
  response: string,
  rttMs: number,
  diagnosis: string,
  error: string,
  exchange: RadiusExchange,
});
export type RadiusProbeResult = TypeOf<typeof RadiusProbeResult>;

// One Status-Server request (RFC 5997). A server that does not answer is a
// result with reachable false; only bad input fails the call.
export const CheckRadiusServer = operation("CheckRadiusServer", [RadiusProbeForm], RadiusProbeResult);

// One finding of the BlastRADIUS check; verdict "ok" | "exposed" | "warning" | "unknown".
export const RadiusPostureLine = record({ check: string, verdict: string, text: string });
export type RadiusPostureLine = TypeOf<typeof RadiusPostureLine>;

// The BlastRADIUS (CVE-2024-3596) posture of the preset's server for this
// client, and the three exchanges it took: an Access-Request without and one
// with Message-Authenticator, then a Status-Server request.
export const RadiusPosture = record({
  server: string,
  lines: list(RadiusPostureLine),
  exchanges: list(RadiusExchange),
});
export type RadiusPosture = TypeOf<typeof RadiusPosture>;

// Only bad input fails the call; a silent server is a finding.
export const CheckRadiusPosture = operation("CheckRadiusPosture", [RadiusProbeForm], RadiusPosture);

// The FreeRADIUS dictionary file the preferences name ("" for none): the
// names it adds, why it did not load ("dictionary.cisco:12: ..."), and a
// dictionary the machine has, offered as a hint.
export const RadiusDictionaryState = record({
  path: string,
  error: string,
  names: list(string),
  hint: string,
});
export type RadiusDictionaryState = TypeOf<typeof RadiusDictionaryState>;

export const GetRadiusDictionary = operation("GetRadiusDictionary", [], RadiusDictionaryState);
export const SetRadiusDictionary = operation("SetRadiusDictionary", [string], RadiusDictionaryState);
