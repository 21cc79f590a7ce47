import { fileURLToPath, URL } from "node:url";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { defineConfig, type HtmlTagDescriptor, type Plugin } from "vite";

// Modules whose chunks the page fetches beside the main bundle from the start:
// the first screen ("/" leads to the IdP screen) and the bridge module, which
// the frame's first preference reads load.
const startModules = ["src/screens/idp/idp-screen.tsx", "src/api/bridge.ts"];
// The font subset every label of the interface needs: loaded at once, the text
// the frame draws first is already in its face instead of swapping into it.
const startFont = /^assets\/inter-latin-wght-normal-[\w-]+\.woff2$/;

// Adds a module preload hint to the page document for each start chunk and the
// chunks it imports, so they load while the main bundle is parsed, and a
// preload hint for the start font.
function preloadStartChunks(): Plugin {
  return {
    name: "talvane-preload-start-chunks",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html, { bundle }) {
        if (!bundle) return;
        const chunks = Object.values(bundle).filter((output) => output.type === "chunk");
        const byFile = new Map(chunks.map((chunk) => [chunk.fileName, chunk]));
        const linked = new Set(Array.from(html.matchAll(/(?:src|href)="\/([^"]+\.js)"/g), (match) => match[1]));
        const hints: HtmlTagDescriptor[] = [];
        const add = (fileName: string) => {
          if (linked.has(fileName)) return;
          linked.add(fileName);
          byFile.get(fileName)?.imports.forEach(add);
          hints.push({
            tag: "link",
            attrs: { rel: "modulepreload", crossorigin: true, href: `/${fileName}` },
            injectTo: "head",
          });
        };
        for (const module of startModules) {
          const chunk = chunks.find((candidate) => candidate.facadeModuleId?.endsWith(`/${module}`));
          if (!chunk) throw new Error(`no chunk starts at ${module}`);
          add(chunk.fileName);
        }
        const font = Object.keys(bundle).find((fileName) => startFont.test(fileName));
        if (!font) throw new Error("no latin Inter font among the assets");
        hints.push({
          tag: "link",
          attrs: { rel: "preload", as: "font", type: "font/woff2", crossorigin: true, href: `/${font}` },
          injectTo: "head",
        });
        return hints;
      },
    },
  };
}

// react-router's package exports name only its development build, which warns
// in the console and carries the code of those warnings
// (remix-run/react-router#14102): the bundle takes the production build beside it.
function reactRouterProductionBuild(): Plugin {
  const production = fileURLToPath(new URL("./node_modules/react-router/dist/production/index.mjs", import.meta.url));
  return {
    name: "talvane-react-router-production",
    apply: "build",
    config: () => ({ resolve: { alias: [{ find: /^react-router$/, replacement: production }] } }),
  };
}

export default defineConfig({
  base: "/",
  plugins: [react(), tailwindcss(), preloadStartChunks(), reactRouterProductionBuild()],
  resolve: {
    alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The window's content security policy allows fonts and scripts from 'self' only,
    // so nothing may be inlined as a data: URL, and no inline preload polyfill. The
    // chunks a screen needs are hinted in the page document or already loaded
    // by the first screen, so dynamic imports list no dependencies to preload.
    assetsInlineLimit: 0,
    modulePreload: false,
    target: "es2022",
    reportCompressedSize: true,
    chunkSizeWarningLimit: 700,
  },
});
