// The page's operations against the backend's own report of what it binds
// (talvane-testbridge --describe): the same names, each with the same parameter
// shapes and result shape, so that an operation or a record member added on one
// side only fails here.
import { execFileSync } from "node:child_process";
import { describe, expect, it } from "vitest";
import { isForwarder, type OperationSpec } from "@/api/operation";
import { inWindow, testbridgePath } from "./harness";

interface Report {
  operations: OperationSpec[];
}

function backendReport(): Report {
  return JSON.parse(execFileSync(testbridgePath, ["--describe"], { encoding: "utf8", timeout: 15_000 }));
}

// Every forwarder exported by a module of src/api, by operation name.
function pageOperations(): Map<string, OperationSpec> {
  const modules = import.meta.glob(["/src/api/*.ts", "!/src/api/*.test.ts"], { eager: true });
  const found = new Map<string, OperationSpec>();
  for (const [path, exports] of Object.entries(modules)) {
    for (const value of Object.values(exports as Record<string, unknown>)) {
      if (!isForwarder(value)) continue;
      const known = found.get(value.operation.name);
      if (known && known !== value.operation) throw new Error(`${value.operation.name} is declared twice (${path})`);
      found.set(value.operation.name, value.operation);
    }
  }
  return found;
}

// Records are compared with their members in order: JSON text keeps it.
const canonical = (spec: OperationSpec) => JSON.stringify({ params: spec.params, result: spec.result });

// Once is enough: it reads the api modules and the test bridge, no page.
describe.skipIf(inWindow)("operations of the page and the backend", () => {
  const report = backendReport();
  const page = pageOperations();
  const backend = new Map(report.operations.map((spec) => [spec.name, spec]));

  it("the backend reports its operations", () => {
    expect(report.operations.length).toBeGreaterThan(0);
    expect(backend.size).toBe(report.operations.length);
  });

  it("every bound operation has a page function, and every page function an operation", () => {
    expect([...page.keys()].sort()).toEqual([...backend.keys()].sort());
  });

  it.each(report.operations.map((spec) => [spec.name, spec] as const))(
    "%s: the same parameters and result",
    (name, spec) => {
      const declared = page.get(name);
      if (!declared) return; // reported by the test above
      expect(declared.params.length, "parameter count").toBe(spec.params.length);
      expect(JSON.parse(canonical(declared))).toEqual(JSON.parse(canonical(spec)));
      expect(canonical(declared), "record members in field order").toBe(canonical(spec));
    },
  );
});
