// The members the REST tests' exchange records share: one HTTP request as it
// went out, and its answer. The backend masks the secrets in every member.
import { integer, list, record, string } from "./schema";

export const HttpHeader = record({ name: string, value: string });

export const requestFields = { method: string, url: string, headers: list(HttpHeader), body: string } as const;

export const answerFields = {
  status: integer,
  statusLine: string,
  responseHeaders: list(HttpHeader),
  responseBody: string,
  elapsedMs: integer,
  error: string,
} as const;
