import { describe, expect, it } from "vitest";
import { wholeNumber } from "./numbers";

describe("typed whole numbers", () => {
  it.each([
    ["1812", 1812],
    [" 443 ", 443],
    ["", 0],
    ["e", 0],
    ["abc", 0],
    ["12.7", 12],
    ["-5", -5],
    ["1e3", 1000],
    ["1e400", 0],
    ["99999999999999999999", Number.MAX_SAFE_INTEGER],
  ])("%j reads as %d", (text, value) => expect(wholeNumber(text)).toBe(value));
});
