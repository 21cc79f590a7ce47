// Everything outside src/api reaches the backend through the api modules'
// functions, never through the bridge module or its loader.
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const sourceDir = fileURLToPath(new URL("..", import.meta.url));
const privateModules =
  /from\s+["'](?:@\/api\/|\.\.?\/(?:[\w-]+\/)*api\/)(?:loader|bridge)["']|import\(["'][^"']*api\/(?:loader|bridge)["']\)/;

function sources(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

describe("module boundaries", () => {
  it("only src/api imports the bridge module or its loader", () => {
    const outside = sources(sourceDir).filter((path) => !relative(sourceDir, path).startsWith("api/"));
    expect(outside.length).toBeGreaterThan(10);
    const offending = outside.filter((path) => privateModules.test(readFileSync(path, "utf8")));
    expect(offending.map((path) => relative(sourceDir, path))).toEqual([]);
  });
});
