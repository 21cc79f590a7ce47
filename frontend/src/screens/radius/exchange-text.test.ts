import { describe, expect, it } from "vitest";
import type { RadiusExchange, RadiusExchangeAttribute, RadiusExchangePacket } from "@/api/radius";
import {
  attributeName,
  formatMs,
  listedExchanges,
  nextRounds,
  hexDump,
  postureExchanges,
  postureText,
  radclientCommand,
  probeResult,
  replyValue,
  transcript,
  vendorName,
} from "./exchange-text";

const attribute = (changes: Partial<RadiusExchangeAttribute>): RadiusExchangeAttribute => ({
  name: "",
  vendor: "",
  vendorId: 0,
  type: 1,
  value: "",
  length: 2,
  ...changes,
});

const packet = (
  code: string,
  codeNumber: number,
  attributes: RadiusExchangeAttribute[] = [],
): RadiusExchangePacket => ({
  code,
  codeNumber,
  identifier: 7,
  length: 20 + attributes.reduce((sum, { length }) => sum + length, 0),
  attributes,
  hex: codeNumber.toString(16).padStart(2, "0") + "07",
});

const exchange = (changes: Partial<RadiusExchange> = {}): RadiusExchange => ({
  kind: "Access-Request",
  server: "127.0.0.1:1812",
  request: packet("Access-Request", 1, [attribute({ name: "User-Name", value: "alice", length: 7 })]),
  attempts: [{ number: 1, startedMs: 0, outcome: "answered", detail: "", rttMs: 0.42 }],
  response: packet("Access-Accept", 2),
  totalMs: 0.5,
  error: "",
  diagnosis: "",
  leftOut: [],
  unusedAnswerHex: "",
  ...changes,
});

describe("attribute names", () => {
  it.each([
    [{ name: "Session-Timeout", type: 27 }, "Session-Timeout", ""],
    [{ name: "", type: 240 }, "Attribute 240", ""],
    [
      { name: "WISPr-Bandwidth-Max-Down", vendor: "WISPr", vendorId: 14122, type: 8 },
      "WISPr-Bandwidth-Max-Down",
      "WISPr",
    ],
    // A vendor the dictionary does not know: its number, and the vendor type.
    [{ name: "", vendor: "", vendorId: 9999, type: 3 }, "Attribute 3", "Vendor 9999"],
  ])("%j: %s of %j", (changes, name, vendor) => {
    expect(attributeName(attribute(changes))).toBe(name);
    expect(vendorName(attribute(changes))).toBe(vendor);
  });
});

describe("times", () => {
  it.each([
    [0, "0 ms"],
    [0.42, "0.4 ms"],
    [2, "2 ms"],
    [9.96, "10 ms"],
    [1003.6, "1004 ms"],
    [-1, "0 ms"],
    [Number.NaN, "0 ms"],
  ])("%d ms reads %s", (ms, text) => expect(formatMs(ms)).toBe(text));
});

describe("rounds of a challenge exchange", () => {
  const [first, second, third] = [1, 2, 3].map((identifier) =>
    exchange({ request: { ...packet("Access-Request", 1), identifier } }),
  );

  it.each([
    ["a first request starts a new list", [second, first], false, third, [third]],
    ["a request with State adds its round on top", [second, first], true, third, [third, second, first]],
    ["a continuing call that sent nothing keeps the rounds", [second, first], true, null, [second, first]],
    ["a first request that sent nothing empties the list", [second, first], false, null, []],
  ] as const)("%s", (_, rounds, continued, sent, expected) => {
    expect(nextRounds(rounds, continued, sent)).toEqual(expected);
  });

  it("are listed newest first, after the last probe; a lone round is the request", () => {
    const probe = exchange({ kind: "Status-Server" });
    const titles = (listed: ReturnType<typeof listedExchanges>) => listed.map(({ title }) => title);
    expect(titles(listedExchanges([third, second, first], null))).toEqual(["Round 3", "Round 2", "Round 1"]);
    expect(listedExchanges([third, second, first], probe).map(({ exchange }) => exchange)).toEqual([
      probe,
      third,
      second,
      first,
    ]);
    expect(titles(listedExchanges([first], probe))).toEqual(["Check server", "Request"]);
    expect(listedExchanges([], null)).toEqual([]);
  });
});

describe("transcript", () => {
  it("oldest round first, every attribute on one line, the failure with its diagnosis", () => {
    const challenge = exchange({
      request: packet("Access-Request", 1, [
        attribute({ name: "User-Name", type: 1, value: "erin", length: 6 }),
        attribute({ name: "User-Password", type: 2, value: "hidden, 16 octets", length: 18 }),
      ]),
      response: packet("Access-Challenge", 11, [
        attribute({ name: "Reply-Message", type: 18, value: "First line\r\nsecond", length: 20 }),
        attribute({
          name: "WISPr-Bandwidth-Max-Down",
          vendor: "WISPr",
          vendorId: 14122,
          type: 8,
          value: "1000000",
          length: 12,
        }),
        attribute({ type: 240, value: "0x0102", length: 4 }),
      ]),
    });
    const silent = exchange({
      attempts: [
        { number: 1, startedMs: 0, outcome: "timed out", detail: "", rttMs: 1000 },
        { number: 2, startedMs: 1000.4, outcome: "answer refused", detail: "bad authenticator", rttMs: 3.25 },
      ],
      response: null,
      totalMs: 2001,
      error: "request timed out: no answer",
      diagnosis: "No answer after 2 attempts: check the client entry.",
      leftOut: [{ name: "NAS-Port", reason: "cannot parse integer attribute value: x\ny" }],
      unusedAnswerHex: "0207",
    });
    expect(transcript(listedExchanges([silent, challenge], null))).toBe(
      [
        "Round 1",
        "Access-Request to 127.0.0.1:1812, 0.5 ms in all",
        "Attempts:",
        "  1. at +0 ms: answered, 0.4 ms",
        "Sent: Access-Request (code 1), identifier 7, 44 octets",
        "  User-Name = erin (6 octets)",
        "  User-Password = hidden, 16 octets (18 octets)",
        "  octets: 0107",
        "Received: Access-Challenge (code 11), identifier 7, 56 octets",
        "  Reply-Message = First line\\r\\nsecond (20 octets)",
        "  WISPr WISPr-Bandwidth-Max-Down = 1000000 (12 octets)",
        "  Attribute 240 = 0x0102 (4 octets)",
        "  octets: 0b07",
        `radclient: echo 'User-Name = "erin", User-Password = "<password>"' | radclient -x 127.0.0.1:1812 auth '<shared-secret>'`,
        "",
        "Round 2",
        "Access-Request to 127.0.0.1:1812, 2001 ms in all",
        "Attempts:",
        "  1. at +0 ms: timed out, 1000 ms",
        "  2. at +1000 ms: answer refused (bad authenticator), 3.3 ms",
        "Sent: Access-Request (code 1), identifier 7, 27 octets",
        "  User-Name = alice (7 octets)",
        "  octets: 0107",
        "Left out of the request:",
        "  NAS-Port: cannot parse integer attribute value: x\\ny",
        "Received: no usable answer",
        "Unused answer octets: 0207",
        "Error: request timed out: no answer",
        "Diagnosis: No answer after 2 attempts: check the client entry.",
        `radclient: echo 'User-Name = "alice"' | radclient -x 127.0.0.1:1812 auth '<shared-secret>'`,
      ].join("\n"),
    );
  });

  it("is empty with nothing listed", () => expect(transcript([])).toBe(""));
});

describe("probe result", () => {
  const closed = "Nothing answers on 127.0.0.1:1812: the port is closed.";
  it.each([
    [
      "reachable",
      { reachable: true, response: "Access-Accept", rttMs: 1.26, diagnosis: "", error: "" },
      { kind: "reachable", text: "127.0.0.1:1812 answered Status-Server with Access-Accept in 1.3 ms.", diagnosis: "" },
    ],
    [
      "not reachable",
      { reachable: false, response: "", rttMs: 0, diagnosis: closed, error: "connection refused" },
      { kind: "not reachable", text: "connection refused", diagnosis: closed },
    ],
  ])("%s", (_, result, shown) => {
    expect(probeResult({ ...result, exchange: exchange({ kind: "Status-Server" }) })).toEqual(shown);
  });
});

describe("reply values", () => {
  it.each([
    [
      "Message-Authenticator by what it means",
      { name: "Message-Authenticator", type: 80, value: "0x00ff" },
      "present, verified",
    ],
    ["a vendor's type 80 as it is", { name: "", vendor: "Cisco", vendorId: 9, type: 80, value: "0x01" }, "0x01"],
    ["an unknown vendor's type 80 as it is", { vendorId: 4242, type: 80, value: "0x02" }, "0x02"],
    ["any other attribute as it is", { name: "Session-Timeout", type: 27, value: "3600" }, "3600"],
  ])("%s", (_, changes, shown) => expect(replyValue(attribute(changes))).toBe(shown));
});

describe("BlastRADIUS check", () => {
  const posture = {
    server: "127.0.0.1:1812",
    lines: [
      { check: "Access-Request without Message-Authenticator", verdict: "exposed", text: "It answers." },
      { check: "Status-Server", verdict: "ok", text: "It answers Status-Server." },
    ],
    exchanges: [exchange(), exchange(), exchange({ kind: "Status-Server" })],
  };
  it("lists its three exchanges in the order sent, each under its own title", () => {
    expect(postureExchanges(posture).map(({ title }) => title)).toEqual([
      "BlastRADIUS check 1: without Message-Authenticator",
      "BlastRADIUS check 2: with Message-Authenticator",
      "BlastRADIUS check 3: Status-Server",
    ]);
    expect(postureExchanges(null)).toEqual([]);
  });
  it("writes one line per finding for the result panel", () => {
    expect(postureText(posture)).toBe(
      "Access-Request without Message-Authenticator: exposed. It answers.\nStatus-Server: ok. It answers Status-Server.",
    );
  });
});

describe("radclient command", () => {
  const request = (attributes: RadiusExchangeAttribute[], kind = "Access-Request") =>
    exchange({ kind, request: packet(kind, kind === "Status-Server" ? 12 : 1, attributes) });
  it.each([
    [
      "passwords and the secret as placeholders, Message-Authenticator for radclient to compute",
      request([
        attribute({ name: "Message-Authenticator", type: 80, value: "0x00ff" }),
        attribute({ name: "User-Name", type: 1, value: "alice" }),
        attribute({ name: "User-Password", type: 2, value: "hidden, 16 octets" }),
      ]),
      `echo 'Message-Authenticator = 0x00, User-Name = "alice", User-Password = "<password>"' | radclient -x 127.0.0.1:1812 auth '<shared-secret>'`,
    ],
    [
      "CHAP: the password placeholder, and radclient's own challenge",
      request([
        attribute({ name: "CHAP-Password", type: 3, value: "hidden, 17 octets" }),
        attribute({ name: "CHAP-Challenge", type: 60, value: "0x0102" }),
      ]),
      `echo 'CHAP-Password = "<password>"' | radclient -x 127.0.0.1:1812 auth '<shared-secret>'`,
    ],
    [
      "octets bare, text quoted and escaped for FreeRADIUS and the shell, unknown attributes by number",
      request([
        attribute({ name: "State", type: 24, value: "0x6361" }),
        attribute({ name: "Reply-Message", type: 18, value: `it's "a"\\b\n` }),
        attribute({ type: 240, value: "0x01" }),
        attribute({ vendorId: 4242, type: 7, value: "x" }),
      ]),
      `echo 'State = 0x6361, Reply-Message = "it'\\''s \\"a\\"\\\\b\\n", Attr-240 = 0x01, Vendor-4242-Attr-7 = "x"' | radclient -x 127.0.0.1:1812 auth '<shared-secret>'`,
    ],
    [
      "Status-Server as a status request",
      request([attribute({ name: "Message-Authenticator", type: 80, value: "0x00" })], "Status-Server"),
      `echo 'Message-Authenticator = 0x00' | radclient -x 127.0.0.1:1812 status '<shared-secret>'`,
    ],
  ])("%s", (_, sent, command) => expect(radclientCommand(sent)).toBe(command));
});

describe("hex dump", () => {
  it("16 octets a line after the offset", () => {
    expect(hexDump("00".repeat(17))).toBe(`0000  ${Array(16).fill("00").join(" ")}\n0010  00`);
    expect(hexDump("")).toBe("");
  });
});
