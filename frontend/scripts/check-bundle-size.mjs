// Reports the built script and style assets with their gzip sizes and fails the build
// when the main bundle grows past its budget or the page document lost its shape.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";

const dist = new URL("../dist/", import.meta.url).pathname;
const budgetKB = 200;
const kb = (bytes) => (bytes / 1000).toFixed(2).padStart(9) + " kB";

const html = readFileSync(join(dist, "index.html"), "utf8");
const failures = [];
const mainScript = /<script type="module"[^>]*src="\/assets\/([^"]+\.js)"/.exec(html)?.[1];
if (!mainScript) failures.push("index.html has no module script under /assets/");
if (/<script(?![^>]*\bsrc=)[^>]*>/.test(html)) failures.push("index.html holds an inline script");
if (/<style[\s>]/.test(html)) failures.push("index.html holds an inline style element");

const assets = readdirSync(join(dist, "assets")).filter((name) => /\.(js|css)$/.test(name));
let mainGzip = 0;
console.log("\nbundle sizes (raw / gzip):");
for (const name of assets.sort()) {
  const bytes = readFileSync(join(dist, "assets", name));
  const gzip = gzipSync(bytes, { level: 9 }).length;
  if (name === mainScript) mainGzip = gzip;
  const role = name === mainScript ? "  (main bundle)" : name.startsWith("bridge") ? "  (bridge module)" : "";
  console.log(`  ${name.padEnd(36)} ${kb(bytes.length)} / ${kb(gzip)}${role}`);
}

if (!assets.some((name) => /^bridge-.*\.js$/.test(name))) failures.push("the bridge module is not its own asset");
for (const css of assets.filter((name) => name.endsWith(".css"))) {
  const text = readFileSync(join(dist, "assets", css), "utf8");
  const faces = text.match(/@font-face\s*{[^}]*}/g) ?? [];
  const ranged = faces.filter((face) => /unicode-range/.test(face) && /\.woff2/.test(face));
  if (ranged.length !== 7) failures.push(`${css}: expected 7 Inter font faces with unicode ranges, found ${ranged.length}`);
}

if (mainGzip > budgetKB * 1000) failures.push(`main bundle is ${kb(mainGzip).trim()} gzip, over the ${budgetKB} kB budget`);
if (failures.length > 0) {
  for (const failure of failures) console.error(`error: ${failure}`);
  process.exit(1);
}
console.log(`main bundle ${kb(mainGzip).trim()} gzip, within the ${budgetKB} kB budget\n`);
