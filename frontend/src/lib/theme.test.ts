import { describe, expect, it } from "vitest";
import { effectiveTheme, toggledTheme } from "./theme";

describe("theme", () => {
  it.each([
    ["system", true, "dark"],
    ["system", false, "light"],
    ["light", true, "light"],
    ["dark", false, "dark"],
  ] as const)("%s with a dark system %s is %s", (theme, dark, effective) =>
    expect(effectiveTheme(theme, dark)).toBe(effective),
  );

  it("the toggle flips what is in effect and never chooses system", () => {
    expect(toggledTheme("dark")).toBe("light");
    expect(toggledTheme("light")).toBe("dark");
  });
});
