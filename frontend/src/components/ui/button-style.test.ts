import { twMerge } from "tailwind-merge";
import { describe, expect, it } from "vitest";
import { buttonClasses } from "./button";
import { buttonSizes, buttonStyle, buttonVariants, type ButtonSize, type ButtonVariant } from "./button-style";

const combinations = (Object.keys(buttonVariants) as ButtonVariant[]).flatMap((variant) =>
  (Object.keys(buttonSizes) as ButtonSize[]).map((size) => [variant, size] as const),
);

describe("buttonStyle", () => {
  // The frame joins the parts without tailwind-merge: two classes setting the
  // same property would leave the winner to the stylesheet's order.
  it.each(combinations)("%s %s sets no property twice", (variant, size) => {
    const classes = buttonStyle(variant, size);
    expect(twMerge(classes).split(" ").sort()).toEqual(classes.split(" ").sort());
  });

  it.each([
    ["sm", "gap-1.5", "text-xs"],
    ["default", "gap-2", "text-sm"],
    ["icon", "gap-2", "text-sm"],
  ] as const)("the %s size has its own gap and text size", (size, gap, text) => {
    expect(buttonStyle("outline", size).split(" ")).toEqual(expect.arrayContaining([gap, text]));
  });
});

describe("buttonClasses", () => {
  it("lets the caller's classes override the variant's", () => {
    const classes = buttonClasses("ghost", "icon-sm", "absolute size-6 opacity-70").split(" ");
    expect(classes).toEqual(expect.arrayContaining(["absolute", "size-6", "opacity-70"]));
    expect(classes).not.toContain("size-7");
  });

  it("is the plain style without caller classes", () => {
    expect(buttonClasses("default", "sm")).toBe(buttonStyle("default", "sm"));
  });
});
