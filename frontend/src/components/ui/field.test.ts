import { createElement as h, type ReactElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { twMerge } from "tailwind-merge";
import { describe, expect, it } from "vitest";
import { RequestCard } from "@/components/request-form";
import { cn } from "@/lib/utils";
import { withClasses } from "@/lib/classes";
import { Card } from "./card";
import { Input } from "./input";
import { Field, Label } from "./label";
import { Select } from "./select";

// The elements of a rendered tree, each with its attributes.
function elements(tree: ReactElement): Element[] {
  const markup = renderToStaticMarkup(tree);
  const found: Element[] = [];
  for (const [, tag, attributes] of markup.matchAll(/<(\w+)((?:\s+[\w-]+(?:="[^"]*")?)*)\s*\/?>/g)) {
    const element = { tag, attributes: new Map<string, string>() };
    for (const [, name, value] of attributes.matchAll(/([\w-]+)(?:="([^"]*)")?/g))
      element.attributes.set(name, value ?? "");
    found.push(element);
  }
  return found;
}
interface Element {
  tag: string;
  attributes: Map<string, string>;
}

const options = [
  { value: "a", label: "First" },
  { value: "b", label: "Second" },
];
const controls: [string, () => ReactElement][] = [
  ["an input", () => h(Input, { value: "", onChange: () => {} })],
  ["a select", () => h(Select<string>, { value: "a", options, onChange: () => {} })],
];

describe("Field", () => {
  it.each(controls)("names %s by its label", (_name, control) => {
    const [, label, widget] = elements(h(Field, null, h(Label, null, "Name"), control()));
    expect(label.tag).toBe("label");
    const controlId = label.attributes.get("for");
    expect(controlId).toBeTruthy();
    expect(widget.attributes.get("id")).toBe(controlId);
    const labelledBy = widget.attributes.get("aria-labelledby")?.split(" ") ?? [];
    expect(labelledBy[0]).toBe(label.attributes.get("id"));
  });

  it("names a select by its label and its chosen item, as a listbox trigger", () => {
    const [, , trigger] = elements(h(Field, null, h(Label, null, "Kind"), controls[1][1]()));
    expect(trigger.tag).toBe("button");
    expect(trigger.attributes.get("aria-labelledby")?.split(" ")[1]).toBe(trigger.attributes.get("id"));
    expect(trigger.attributes.get("aria-haspopup")).toBe("listbox");
    expect(trigger.attributes.get("aria-expanded")).toBe("false");
    expect(trigger.attributes.get("type")).toBe("button");
  });

  it("gives each field its own ids", () => {
    const tree = h(
      "div",
      null,
      h(Field, null, h(Label, null, "A"), controls[0][1]()),
      h(Field, null, h(Label, null, "B"), controls[0][1]()),
    );
    const ids = elements(tree).flatMap((element) =>
      element.attributes.has("id") ? [element.attributes.get("id")] : [],
    );
    expect(new Set(ids).size).toBe(ids.length);
    expect(ids).toHaveLength(4);
  });

  it.each(controls)("disables %s and marks its label when disabled", (_name, control) => {
    const [field, label, widget] = elements(
      h(Field, { disabled: true, children: undefined }, h(Label, null, "Name"), control()),
    );
    expect(field.attributes.get("aria-disabled")).toBe("true");
    expect(label.attributes.has("data-disabled")).toBe(true);
    expect(widget.attributes.has("disabled")).toBe(true);
  });

  it.each(controls)("leaves %s enabled and unnamed outside a field", (_name, control) => {
    const [widget] = elements(control());
    expect(widget.attributes.has("disabled")).toBe(false);
    expect(widget.attributes.has("aria-labelledby")).toBe(false);
  });
});

describe("kit classes joined without tailwind-merge", () => {
  // The first screen's kit adds the caller's classes to its own: neither may set a
  // property the other sets, or the stylesheet's order would pick the winner.
  it.each([
    [
      "request card",
      h(
        RequestCard,
        { title: "Request", children: undefined },
        h(Field, null, h(Label, null, "Name"), controls[0][1]()),
      ),
    ],
    ["select", h(Field, null, h(Label, null, "Kind"), controls[1][1]())],
    ["select without a choice", h(Select<string>, { value: null, options, placeholder: "Pick", onChange: () => {} })],
  ])("the %s sets no property twice", (_name, tree) => {
    for (const element of elements(tree)) {
      const classes = element.attributes.get("class");
      if (!classes) continue;
      expect(twMerge(classes).split(" ").sort()).toEqual(classes.split(" ").sort());
    }
  });

  it("adds a caller's classes, or lets a function of its own classes replace some", () => {
    expect(withClasses("grid gap-2")).toBe("grid gap-2");
    expect(withClasses("grid gap-2", "col-span-2")).toBe("grid gap-2 col-span-2");
    expect(withClasses("grid gap-2", (own) => cn(own, "flex gap-3"))).toBe("flex gap-3");
    const [card] = elements(h(Card, { className: (own: string) => cn(own, "gap-0 py-4") }));
    const classes = card.attributes.get("class")?.split(" ");
    expect(classes).toEqual(expect.arrayContaining(["gap-0", "py-4"]));
    expect(classes).not.toContain("gap-5");
    expect(classes).not.toContain("py-5");
  });
});
