#!/usr/bin/env node
// Development stand-in for talvane-testbridge: the same command line and the same
// "listening on" line; serves frontend/dist with history fallback and a
// window.talvane.App object forwarding to POST /call/<Operation>, backed by the preset
// and preference operations over a plain JSON file. Test tooling only.
//
//   node tests/support/standin-bridge.mjs --port 0 --config /tmp/configurations.json
import { existsSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { mimeTypes } from "./mime-types.mjs";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const index = args.indexOf(name);
  return index >= 0 && index + 1 < args.length ? args[index + 1] : fallback;
};
const port = Number(option("--port", "0"));
const configPath = option("--config", "configurations.json");
const dist = option("--dist", fileURLToPath(new URL("../../dist/", import.meta.url)));

const kinds = ["idp", "radius", "ciam"];
const presetShapes = {
  idp: { host: "", realm: "", appId: "", appKey: "", timeout: "" },
  radius: { host: "", port: 0, secret: "", timeout: "", retries: "", messageAuth: false },
  ciam: { host: "", port: 0, tenant: "", workspace: "", clientId: "", clientSecret: "" },
};

const secretMembers = { idp: ["appKey"], radius: ["secret"], ciam: ["clientSecret"] };
const protectedMark = "protected:standin:";

class OperationError extends Error {}

// Secrets never rest in clear text in the file, not even in this stand-in.
function mapSecrets(file, transform) {
  for (const kind of kinds) {
    for (const preset of Object.values(file[kind])) {
      for (const member of secretMembers[kind]) preset[member] = transform(preset[member]);
    }
  }
  return file;
}
const protect = (value) => (value ? protectedMark + Buffer.from(value, "utf8").toString("base64") : value);
const unprotect = (value) =>
  value.startsWith(protectedMark) ? Buffer.from(value.slice(protectedMark.length), "base64").toString("utf8") : value;

function isObject(value) {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// Reads a preset strictly into its record: members of the wrong type fail, missing ones stay empty.
function presetOf(kind, value) {
  const record = { ...presetShapes[kind] };
  if (value === null) return record;
  if (!isObject(value)) throw new OperationError(`cannot read ${kind} preset from ${JSON.stringify(value)}`);
  for (const [key, empty] of Object.entries(presetShapes[kind])) {
    if (!(key in value) || value[key] === null) continue;
    if (typeof value[key] !== typeof empty) throw new OperationError(`${kind} preset member ${key} has the wrong type`);
    record[key] = value[key];
  }
  return record;
}

function configFileOf(value) {
  if (!isObject(value)) throw new OperationError("configuration is not an object");
  const file = { idp: {}, radius: {}, ciam: {} };
  for (const kind of kinds) {
    const map = value[kind];
    if (map === undefined || map === null) continue;
    if (!isObject(map)) throw new OperationError(`${kind} is not an object`);
    for (const name of Object.keys(map)) file[kind][name] = presetOf(kind, map[name]);
  }
  if (typeof value.theme === "string") file.theme = value.theme;
  if (typeof value.sidebarCollapsed === "boolean") file.sidebarCollapsed = value.sidebarCollapsed;
  if (typeof value.windowWidth === "number") file.windowWidth = value.windowWidth;
  if (typeof value.windowHeight === "number") file.windowHeight = value.windowHeight;
  return file;
}

function load() {
  if (!existsSync(configPath)) return { idp: {}, radius: {}, ciam: {} };
  return mapSecrets(configFileOf(JSON.parse(readFileSync(configPath, "utf8"))), unprotect);
}

function layout(file) {
  const sorted = (map) => Object.fromEntries(Object.keys(map).sort().map((name) => [name, map[name]]));
  const out = { idp: sorted(file.idp), radius: sorted(file.radius), ciam: sorted(file.ciam) };
  if (file.theme) out.theme = file.theme;
  if (file.sidebarCollapsed) out.sidebarCollapsed = true;
  if (file.windowWidth) out.windowWidth = file.windowWidth;
  if (file.windowHeight) out.windowHeight = file.windowHeight;
  return JSON.stringify(out, null, 2);
}

function save(file) {
  writeFileSync(configPath + ".tmp", layout(mapSecrets(structuredClone(file), protect)), { mode: 0o644 });
  renameSync(configPath + ".tmp", configPath);
}

function kindOf(kind) {
  if (!kinds.includes(kind)) throw new OperationError("type must be 'idp', 'radius', or 'ciam'");
  return kind;
}

const operations = {
  ClearPacket: () => "Package Cleared!",
  GetConfigs: () => load(),
  SaveConfig: (kind, name, preset) => {
    if (name === "") throw new OperationError("name is required");
    const file = load();
    file[kindOf(kind)][name] = presetOf(kind, preset);
    save(file);
    return null;
  },
  DeleteConfig: (kind, name) => {
    const file = load();
    delete file[kindOf(kind)][name];
    save(file);
    return null;
  },
  ExportConfigs: () => layout(load()),
  ImportConfigs: (text) => {
    let imported;
    try {
      imported = configFileOf(JSON.parse(text));
    } catch (error) {
      throw new OperationError(`invalid config file: ${error.message}`);
    }
    const file = load();
    for (const kind of kinds) Object.assign(file[kind], imported[kind]);
    save(file);
    return null;
  },
  GetTheme: () => load().theme || "system",
  SetTheme: (theme) => {
    const file = load();
    file.theme = theme;
    save(file);
    return null;
  },
  GetSidebarCollapsed: () => load().sidebarCollapsed === true,
  SetSidebarCollapsed: (collapsed) => {
    const file = load();
    file.sidebarCollapsed = collapsed;
    save(file);
    return null;
  },
  SetWindowSize: (width, height) => {
    const file = load();
    file.windowWidth = width;
    file.windowHeight = height;
    save(file);
    return null;
  },
};

const bridgeScript = `(() => {
  const call = async (operation, args) => {
    const answer = await fetch("/call/" + operation, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(args),
    });
    const body = await answer.json();
    if (!answer.ok) throw body.error;
    return body.result;
  };
  const App = {};
  for (const operation of ${JSON.stringify(Object.keys(operations))}) {
    App[operation] = (...args) => call(operation, args);
  }
  window.talvane = { App };
})();
`;

function sendFile(response, path) {
  let body = readFileSync(path);
  if (path.endsWith("index.html")) {
    body = body
      .toString("utf8")
      .replace("<head>", '<head>\n    <script src="/__standin/bridge.js"></script>');
  }
  response.writeHead(200, { "Content-Type": mimeTypes[extname(path)] ?? "application/octet-stream" });
  response.end(body);
}

const server = createServer((request, response) => {
  const url = new URL(request.url, "http://127.0.0.1");
  if (request.method === "POST" && url.pathname.startsWith("/call/")) {
    const operation = operations[url.pathname.slice("/call/".length)];
    let body = "";
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => {
      const reply = (status, value) => {
        response.writeHead(status, { "Content-Type": "application/json" });
        response.end(JSON.stringify(value));
      };
      if (!operation) return reply(404, { error: "unknown operation" });
      try {
        reply(200, { result: operation(...JSON.parse(body || "[]")) });
      } catch (error) {
        reply(422, { error: error instanceof Error ? error.message : String(error) });
      }
    });
    return;
  }
  if (url.pathname === "/__standin/bridge.js") {
    response.writeHead(200, { "Content-Type": "text/javascript" });
    response.end(bridgeScript);
    return;
  }
  const path = normalize(join(dist, decodeURIComponent(url.pathname)));
  if (!path.startsWith(dist)) {
    response.writeHead(403).end();
  } else if (existsSync(path) && extname(path) !== "") {
    sendFile(response, path);
  } else if (extname(url.pathname) === "" && !url.pathname.startsWith("/assets/")) {
    sendFile(response, join(dist, "index.html"));
  } else {
    response.writeHead(404).end();
  }
});

server.listen(port, "127.0.0.1", () => {
  console.log(`listening on http://127.0.0.1:${server.address().port}`);
});
process.on("SIGTERM", () => server.close(() => process.exit(0)));
