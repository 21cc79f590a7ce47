// Plain-text forms of the REST screens' HTTP exchanges: a transcript to read
// or paste, and a curl command line that repeats a request. The exchanges come
// from the backend with their secrets already masked ("********"); the curl
// line puts a named shell variable where each secret goes, never the secret.

export interface Header {
  name: string;
  value: string;
}

export interface Exchange {
  method: string;
  url: string;
  headers: readonly Header[];
  body: string;
  status: number;
  statusLine: string;
  responseHeaders: readonly Header[];
  responseBody: string;
  elapsedMs: number;
  error: string;
}

export const secretMask = "********";

// The request as sent, then the answer (or why none came) and the time.
export function transcript(exchanges: readonly Exchange[]): string {
  return exchanges
    .map((exchange) => {
      const lines = [`${exchange.method} ${exchange.url}`];
      for (const header of exchange.headers) lines.push(`${header.name}: ${header.value}`);
      if (exchange.body !== "") lines.push("", exchange.body.replace(/\n$/, ""));
      lines.push("");
      if (exchange.statusLine === "") {
        lines.push(`(no answer${exchange.error === "" ? "" : `: ${exchange.error}`})`);
      } else {
        lines.push(exchange.statusLine);
        for (const header of exchange.responseHeaders) lines.push(`${header.name}: ${header.value}`);
        if (exchange.responseBody !== "") lines.push("", exchange.responseBody);
      }
      lines.push("", `(${exchange.elapsedMs} ms)`);
      return lines.join("\n");
    })
    .join("\n\n");
}

// Where the secrets go in a curl line: `mask` names the variable that takes
// the place of every masked value; `headers` gives whole values for headers
// that carry a credential (e.g. Authorization) whether masked or not.
export interface Placeholders {
  mask: string;
  headers?: Readonly<Record<string, string>>;
}

// A shell word: single-quoted text, with each "$NAME" of `variables` left
// outside the quotes in double quotes so that the shell expands it.
function shellWord(text: string, variables: readonly string[]): string {
  const quote = (part: string) => `'${part.replaceAll("'", `'\\''`)}'`;
  if (variables.length === 0) return quote(text);
  const pattern = new RegExp(variables.map((name) => name.replace(/\$/g, "\\$")).join("|"), "g");
  let out = "";
  let last = 0;
  for (const match of text.matchAll(pattern)) {
    const at = match.index ?? 0;
    if (at > last) out += quote(text.slice(last, at));
    out += `"${match[0]}"`;
    last = at + match[0].length;
  }
  if (last < text.length) out += quote(text.slice(last));
  return out === "" ? "''" : out;
}

export function curlCommand(exchange: Exchange, placeholders: Placeholders): string {
  const variables = [placeholders.mask, ...Object.values(placeholders.headers ?? {})].flatMap(
    (text) => text.match(/\$[A-Z_]+/g) ?? [],
  );
  const unmask = (text: string) => text.replaceAll(secretMask, placeholders.mask);
  const words = ["curl", "--http1.1", "-X", exchange.method, shellWord(unmask(exchange.url), variables)];
  for (const header of exchange.headers) {
    const whole = Object.entries(placeholders.headers ?? {}).find(
      ([name]) => name.toLowerCase() === header.name.toLowerCase(),
    );
    const value = whole ? whole[1] : unmask(header.value);
    words.push("-H", shellWord(`${header.name}: ${value}`, variables));
  }
  if (exchange.method !== "GET" && exchange.method !== "HEAD") {
    words.push("--data-raw", shellWord(unmask(exchange.body), variables));
  }
  return words.join(" ");
}
