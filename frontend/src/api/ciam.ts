// The CIAM test: the backend looks the named preset up itself, so the page
// passes the preset's name and never its client secret.
import { answerFields, requestFields } from "./http-exchange";
import { operation } from "./operation";
import { boolean, list, optional, record, string, type TypeOf } from "./schema";

export const CiamCreateSessionRequest = record({ identifier: string });
export type CiamCreateSessionRequest = TypeOf<typeof CiamCreateSessionRequest>;

export const CiamSessionResult = record({ response: string, sessionId: string, state: string });
export type CiamSessionResult = TypeOf<typeof CiamSessionResult>;

// One HTTP request of an operation and its answer; the backend masks the
// client secret, the token and the password wherever they would appear.
export const HttpExchange = record({ ...requestFields, ...answerFields });
export type HttpExchange = TypeOf<typeof HttpExchange>;

export const CiamExchange = record({ available: boolean, operation: string, exchanges: list(HttpExchange) });
export type CiamExchange = TypeOf<typeof CiamExchange>;

export const CiamAlive = operation("CiamAlive", [string], string);
// The third argument, a ready access token, is left out: the backend then
// obtains one itself.
export const CiamCreateSession = operation(
  "CiamCreateSession",
  [string, CiamCreateSessionRequest, optional(string)],
  CiamSessionResult,
);
export const CiamSubmitPassword = operation("CiamSubmitPassword", [string, string, string], CiamSessionResult);
export const GetCiamExchange = operation("GetCiamExchange", [], CiamExchange);
