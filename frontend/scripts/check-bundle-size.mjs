// Reports the built script and style assets with their gzip sizes and fails the build
// when the first chunk or the scripts of the first screen grow past their budgets, or
// the page document lost its shape. With --json it prints only the measures, for the
// benchmark table.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";

const dist = new URL("../dist/", import.meta.url).pathname;
// Guard rails against growth, not the goals the benchmark reports.
const mainBudgetKB = 100;
const firstScreenBudgetKB = 72;
const json = process.argv.includes("--json");
const kb = (bytes) => (bytes / 1000).toFixed(2).padStart(9) + " kB";

const html = readFileSync(join(dist, "index.html"), "utf8");
const failures = [];
const moduleScripts = [...html.matchAll(/<script type="module"[^>]*src="\/assets\/([^"]+\.js)"/g)].map((m) => m[1]);
const mainScript = moduleScripts[0];
if (!mainScript) failures.push("index.html has no module script under /assets/");
if (moduleScripts.length > 1) failures.push(`index.html has ${moduleScripts.length} module scripts, not one`);
if ((html.match(/<script\b/g) ?? []).length !== moduleScripts.length) failures.push("index.html holds another script");
if (/<script(?![^>]*\bsrc=)[^>]*>/.test(html)) failures.push("index.html holds an inline script");
if (/<style[\s>]/.test(html)) failures.push("index.html holds an inline style element");
const stylesheets = [...html.matchAll(/<link rel="stylesheet"[^>]*href="\/assets\/[^"]+\.css"/g)];
if (stylesheets.length !== 1)
  failures.push(`index.html links ${stylesheets.length} stylesheets under /assets/, not one`);
const links = [...html.matchAll(/<link rel="([^"]+)"[^>]*href="([^"]+)"/g)];
for (const [, rel, href] of links) {
  const font = rel === "preload" && /^\/assets\/[^"]+\.woff2$/.test(href);
  if (rel !== "stylesheet" && rel !== "modulepreload" && !font) failures.push(`index.html links ${href} as ${rel}`);
}
if (!/<div id="root"><\/div>/.test(html)) failures.push('index.html lost its empty "root" element');

const assetsDir = join(dist, "assets");
const assets = readdirSync(assetsDir).filter((name) => /\.(js|css)$/.test(name));
// Each asset is read and compressed once, however many measures count it.
const memo = (measure) => {
  const known = new Map();
  return (name) => {
    if (!known.has(name)) known.set(name, measure(name));
    return known.get(name);
  };
};
const bytesOf = memo((name) => readFileSync(join(assetsDir, name)));
const gzipOf = memo((name) => gzipSync(bytesOf(name), { level: 9 }).length);

// The scripts the first screen runs: the main script, the chunks the document
// preloads, and every chunk those import statically.
const preloaded = links
  .filter(([, rel]) => rel === "modulepreload")
  .map(([, , href]) => href.replace(/^\/assets\//, ""));
const firstScreen = new Set();
const visit = (name) => {
  if (firstScreen.has(name) || !assets.includes(name)) return;
  firstScreen.add(name);
  const code = bytesOf(name).toString("utf8");
  for (const m of code.matchAll(/\bimport\s*(?:[\w${},*\s]+from\s*)?"\.\/([^"]+\.js)"/g)) visit(m[1]);
};
[mainScript, ...preloaded].filter(Boolean).forEach(visit);
for (const name of preloaded) if (!assets.includes(name)) failures.push(`index.html preloads the missing ${name}`);

const mainGzip = mainScript && assets.includes(mainScript) ? gzipOf(mainScript) : 0;
const firstScreenGzip = [...firstScreen].reduce((sum, name) => sum + gzipOf(name), 0);
const scripts = assets.filter((name) => name.endsWith(".js"));
const scriptBytes = scripts.reduce((sum, name) => sum + bytesOf(name).length, 0);
const scriptGzip = scripts.reduce((sum, name) => sum + gzipOf(name), 0);
const distBytes = (function total(dir) {
  return readdirSync(dir, { withFileTypes: true }).reduce(
    (sum, entry) => sum + (entry.isDirectory() ? total(join(dir, entry.name)) : statSync(join(dir, entry.name)).size),
    0,
  );
})(dist);

if (!assets.some((name) => /^bridge-.*\.js$/.test(name))) failures.push("the bridge module is not its own asset");
for (const css of assets.filter((name) => name.endsWith(".css"))) {
  const text = readFileSync(join(assetsDir, css), "utf8");
  const faces = text.match(/@font-face\s*{[^}]*}/g) ?? [];
  const ranged = faces.filter((face) => /unicode-range/.test(face) && /\.woff2/.test(face));
  if (ranged.length !== 7)
    failures.push(`${css}: expected 7 Inter font faces with unicode ranges, found ${ranged.length}`);
}
if (mainGzip > mainBudgetKB * 1000)
  failures.push(`the first chunk is ${kb(mainGzip).trim()} gzip, over the ${mainBudgetKB} kB budget`);
if (firstScreenGzip > firstScreenBudgetKB * 1000) {
  failures.push(
    `the first screen's scripts are ${kb(firstScreenGzip).trim()} gzip, over the ${firstScreenBudgetKB} kB budget`,
  );
}

if (json) {
  console.log(
    JSON.stringify({
      mainScript,
      mainGzip,
      firstScreen: [...firstScreen],
      firstScreenGzip,
      scriptBytes,
      scriptGzip,
      distBytes,
      failures,
    }),
  );
  process.exit(failures.length > 0 ? 1 : 0);
}
console.log("\nbundle sizes (raw / gzip):");
for (const name of assets.sort()) {
  const role =
    name === mainScript
      ? "  (first chunk)"
      : name.startsWith("bridge")
        ? "  (bridge module)"
        : firstScreen.has(name)
          ? "  (first screen)"
          : "";
  console.log(`  ${name.padEnd(36)} ${kb(bytesOf(name).length)} / ${kb(gzipOf(name))}${role}`);
}
if (failures.length > 0) {
  for (const failure of failures) console.error(`error: ${failure}`);
  process.exit(1);
}
console.log(`first chunk ${kb(mainGzip).trim()} gzip, within the ${mainBudgetKB} kB budget`);
console.log(`first screen's scripts ${kb(firstScreenGzip).trim()} gzip, within the ${firstScreenBudgetKB} kB budget`);
console.log(
  `all scripts ${kb(scriptBytes).trim()} raw / ${kb(scriptGzip).trim()} gzip; whole dist ${kb(distBytes).trim()}\n`,
);
