// The RADIUS test: one Access-Request per call, and the backend's memory of
// the last answer, whose State a follow-up request carries.
import { operation } from "./operation";
import { boolean, map, record, string, type TypeOf } from "./schema";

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
  },
  ["password", "shared_secret"],
);
export type AuthRequestForm = TypeOf<typeof AuthRequestForm>;

export const RadiusResponse = record({ response: string, state: string, replyMessage: string });
export type RadiusResponse = TypeOf<typeof RadiusResponse>;

export const Auth = operation("Auth", [AuthRequestForm], RadiusResponse);
export const ClearPacket = operation("ClearPacket", [], string);
