import { describe, expect, it } from "vitest";
import { curlCommand, transcript, type Exchange } from "./http-transcript";

const exchange: Exchange = {
  method: "POST",
  url: "https://idp.lab:443/corp/api/v1/auth",
  headers: [
    { name: "Authorization", value: "Basic c2lnbmVk" },
    { name: "Content-Type", value: "application/json" },
  ],
  body: `{"user_id":"o'neil","type":"password","token":"********"}`,
  status: 200,
  statusLine: "HTTP/1.1 200 OK",
  responseHeaders: [{ name: "Content-Type", value: "application/json" }],
  responseBody: '{\n  "status": "OK"\n}',
  elapsedMs: 12,
  error: "",
};

describe("HTTP transcripts", () => {
  it("writes the request, the answer and the time of each exchange in order", () => {
    const unanswered = { ...exchange, method: "GET", body: "", statusLine: "", status: 0, error: "refused" };
    expect(transcript([exchange, unanswered])).toBe(
      [
        "POST https://idp.lab:443/corp/api/v1/auth",
        "Authorization: Basic c2lnbmVk",
        "Content-Type: application/json",
        "",
        `{"user_id":"o'neil","type":"password","token":"********"}`,
        "",
        "HTTP/1.1 200 OK",
        "Content-Type: application/json",
        "",
        '{\n  "status": "OK"\n}',
        "",
        "(12 ms)",
        "",
        "GET https://idp.lab:443/corp/api/v1/auth",
        "Authorization: Basic c2lnbmVk",
        "Content-Type: application/json",
        "",
        "(no answer: refused)",
        "",
        "(12 ms)",
      ].join("\n"),
    );
  });

  it("puts named variables where the secrets go and quotes everything else for the shell", () => {
    expect(curlCommand(exchange, { mask: "$PASSWORD", headers: { authorization: "$IDP_AUTHORIZATION" } })).toBe(
      "curl --http1.1 -X POST 'https://idp.lab:443/corp/api/v1/auth' " +
        `-H 'Authorization: '"$IDP_AUTHORIZATION" -H 'Content-Type: application/json' ` +
        `--data-raw '{"user_id":"o'\\''neil","type":"password","token":"'"$PASSWORD"'"}'`,
    );
  });

  it("sends no body for a GET and masks bearer tokens by header", () => {
    const get = {
      ...exchange,
      method: "GET",
      body: "",
      headers: [{ name: "Authorization", value: "Bearer ********" }],
    };
    expect(curlCommand(get, { mask: "$CIAM_ACCESS_TOKEN" })).toBe(
      `curl --http1.1 -X GET 'https://idp.lab:443/corp/api/v1/auth' -H 'Authorization: Bearer '"$CIAM_ACCESS_TOKEN"`,
    );
  });
});
