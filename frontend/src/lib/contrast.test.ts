// The theme's colours against WCAG's 4.5:1 for text: the primary button's text on its
// background at rest and under the pointer (which the browser tests' axe run, reading
// the page at rest, does not see), in both themes.
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

const css = readFileSync(new URL("../index.css", import.meta.url), "utf8");

// The custom properties of one rule (":root" or ".dark") as written.
function themeColors(selector: string): Record<string, string> {
  const body = css.slice(css.indexOf(`${selector} {`)).split("}")[0];
  return Object.fromEntries([...body.matchAll(/--([\w-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2].trim()]));
}

// oklch(L% C h) to relative luminance, through OKLab and linear sRGB.
function luminance(color: string): number {
  const match = /^oklch\(([\d.]+)% ([\d.]+) ([\d.]+)\)$/.exec(color);
  if (!match) throw new Error(`not an oklch colour: ${color}`);
  const [lightness, chroma, hue] = [Number(match[1]) / 100, Number(match[2]), (Number(match[3]) * Math.PI) / 180];
  const [a, b] = [chroma * Math.cos(hue), chroma * Math.sin(hue)];
  const l = (lightness + 0.3963377774 * a + 0.2158037573 * b) ** 3;
  const m = (lightness - 0.1055613458 * a - 0.0638541728 * b) ** 3;
  const s = (lightness - 0.0894841775 * a - 1.291485548 * b) ** 3;
  const clamp = (v: number) => Math.min(1, Math.max(0, v));
  const red = clamp(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s);
  const green = clamp(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s);
  const blue = clamp(-0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s);
  return 0.2126 * red + 0.7152 * green + 0.0722 * blue;
}

const contrast = (x: string, y: string) => {
  const [light, dark] = [luminance(x), luminance(y)].sort((p, q) => q - p);
  return (light + 0.05) / (dark + 0.05);
};

describe("primary button contrast", () => {
  const light = themeColors(":root");
  const dark = { ...light, ...themeColors(".dark") };

  it("converts known colours", () => {
    expect(luminance("oklch(100% 0 0)")).toBeCloseTo(1, 3);
    expect(luminance("oklch(0% 0 0)")).toBeCloseTo(0, 5);
    expect(contrast("oklch(100% 0 0)", "oklch(0% 0 0)")).toBeCloseTo(21, 1);
  });

  it.each([
    ["light", "primary", light],
    ["light", "primary-hover", light],
    ["dark", "primary", dark],
    ["dark", "primary-hover", dark],
  ])("%s theme: text on %s reaches 4.5:1", (_theme, background, colors) => {
    expect(contrast(colors["primary-foreground"], colors[background])).toBeGreaterThanOrEqual(4.5);
  });
});
