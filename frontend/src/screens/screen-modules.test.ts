import { readFileSync, existsSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { isValidElement, type ReactElement } from "react";
import type { RouteObject } from "react-router";
import { describe, expect, it } from "vitest";
import { routes, screenForPath } from "@/router";
import { screenModule, screens } from "./screen-modules";

const srcDir = resolve(dirname(fileURLToPath(import.meta.url)), "..");

// The modules a source file reaches through static imports (type-only imports
// and dynamic import() calls excluded): files under src/ and package names.
function staticGraph(entry: string): { files: Set<string>; packages: Set<string> } {
  const files = new Set<string>();
  const packages = new Set<string>();
  const visit = (file: string) => {
    if (files.has(file)) return;
    files.add(file);
    const code = readFileSync(file, "utf8");
    for (const [, clause, specifier] of code.matchAll(/^\s*(?:import|export)\s+([^;]*?)\s*from\s*"([^"]+)"/gm)) {
      if (/^type\s/.test(clause)) continue;
      if (!specifier.startsWith(".") && !specifier.startsWith("@/")) {
        packages.add(
          specifier
            .split("/")
            .slice(0, specifier.startsWith("@") && !specifier.startsWith("@/") ? 2 : 1)
            .join("/"),
        );
        continue;
      }
      const base = specifier.startsWith("@/") ? join(srcDir, specifier.slice(2)) : resolve(dirname(file), specifier);
      const found = ["", ".ts", ".tsx", "/index.ts", "/index.tsx"]
        .map((ext) => base + ext)
        .find((path) => existsSync(path) && !path.endsWith(".css"));
      if (found) visit(found);
    }
    for (const [, specifier] of code.matchAll(/^\s*import\s+"([^"]+)"/gm)) {
      if (!specifier.startsWith(".")) packages.add(specifier);
    }
  };
  visit(entry);
  return { files, packages };
}

describe("first chunk", () => {
  const { files, packages } = staticGraph(join(srcDir, "main.tsx"));
  const relative = [...files].map((file) => file.slice(srcDir.length + 1));

  it("reaches no screen's code, only the module that loads screens", () => {
    expect(relative.filter((file) => file.startsWith("screens/"))).toEqual(["screens/screen-modules.ts"]);
  });

  it.each(["@headlessui/react", "tailwind-merge"])("leaves %s to the screens", (name) => {
    expect(packages.has(name)).toBe(false);
  });

  it("still holds the frame", () => {
    expect(relative).toEqual(
      expect.arrayContaining(["components/app-frame.tsx", "components/app-sidebar.tsx", "lib/use-preferences.tsx"]),
    );
  });
});

describe("first screen", () => {
  const { packages } = staticGraph(join(srcDir, "screens/idp/idp-screen.tsx"));

  it.each(["@headlessui/react", "tailwind-merge"])("leaves %s to what loads after it is drawn", (name) => {
    expect(packages.has(name)).toBe(false);
  });
});

describe("routes", () => {
  const lazyType = Symbol.for("react.lazy");
  const leaves = (list: RouteObject[]): RouteObject[] =>
    list.flatMap((route) => (route.children ? leaves(route.children) : [route]));

  it.each([
    ["idp", screens.idp.Component],
    ["radius", screens.radius.Component],
    ["ciam", screens.ciam.Component],
    ["configs", screens.configs.Component],
    ["*", screens["not-found"].Component],
  ])("%s draws its screen loaded on demand", (path, component) => {
    const route = leaves(routes).find((candidate) => candidate.path === path);
    expect(isValidElement(route?.element)).toBe(true);
    const type = (route?.element as ReactElement).type as { $$typeof?: symbol };
    expect(type).toBe(component);
    expect(type.$$typeof).toBe(lazyType);
  });
});

describe("screenForPath", () => {
  it.each([
    ["/", "idp"],
    ["", "idp"],
    ["/idp", "idp"],
    ["/idp/", "idp"],
    ["/radius", "radius"],
    ["/ciam", "ciam"],
    ["/configs", "configs"],
    ["/idp/extra", "not-found"],
    ["/settings", "not-found"],
    ["/IDP", "idp"], // the routes ignore case, so the preload must too
  ] as const)("%j shows %s", (path, screen) => {
    expect(screenForPath(path)).toBe(screen);
  });
});

describe("screenModule", () => {
  const Screen = () => null;

  it("loads once for everyone who asks", async () => {
    let imports = 0;
    const module = screenModule(async () => (++imports, Screen));
    const [first, second] = await Promise.all([module.load(), module.load()]);
    expect(first).toBe(Screen);
    expect(second).toBe(Screen);
    await module.load();
    expect(imports).toBe(1);
  });

  it("tries again after a failed load", async () => {
    let imports = 0;
    const module = screenModule(async () => {
      if (++imports === 1) throw new Error("chunk missing");
      return Screen;
    });
    await expect(module.load()).rejects.toThrow("chunk missing");
    await expect(module.load()).resolves.toBe(Screen);
    expect(imports).toBe(2);
  });
});
