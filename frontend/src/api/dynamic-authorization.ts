// Dynamic authorization (RFC 5176): one CoA-Request or Disconnect-Request to a
// NAS with the session identifiers, answered by an ACK or a NAK (with its
// Error-Cause by name), or a diagnosis of why no usable answer came.
import { operation } from "./operation";
import { RadiusExchange, RadiusExchangeAttribute, RadiusLeftOutAttribute } from "./radius";
import { boolean, list, map, record, string, type TypeOf } from "./schema";

export const dynamicAuthorizationRequests = ["CoA", "Disconnect"] as const;
export type DynamicAuthorizationRequest = (typeof dynamicAuthorizationRequests)[number];

// The NAS's dynamic authorization port when the form leaves it empty.
export const defaultDynamicAuthorizationPort = "3799";

export const DynamicAuthorizationForm = record(
  {
    // "CoA" or "Disconnect"
    request: string,
    nasHost: string,
    nasPort: string,
    shared_secret: string,
    timeout: string,
    retries: string,
    message_auth: boolean,
    // The session identifiers; at least one is required.
    username: string,
    acctSessionId: string,
    framedIpAddress: string,
    nasIpAddress: string,
    attributes: map(string),
  },
  ["shared_secret"],
);
export type DynamicAuthorizationForm = TypeOf<typeof DynamicAuthorizationForm>;

// response "" when no usable answer came (error and diagnosis say why);
// errorCause as "Session Context Not Found (503)", "" without one.
export const DynamicAuthorizationResult = record({
  response: string,
  acknowledged: boolean,
  errorCause: string,
  replyMessage: string,
  leftOut: list(RadiusLeftOutAttribute),
  attributes: list(RadiusExchangeAttribute),
  messageAuthenticator: string,
  error: string,
  diagnosis: string,
  exchange: RadiusExchange,
});
export type DynamicAuthorizationResult = TypeOf<typeof DynamicAuthorizationResult>;

// Only bad input fails the call; a silent NAS is a result.
export const SendDynamicAuthorization = operation(
  "SendDynamicAuthorization",
  [DynamicAuthorizationForm],
  DynamicAuthorizationResult,
);
