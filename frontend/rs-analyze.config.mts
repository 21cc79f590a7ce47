import base from "./vite.config.ts";
import { gzipSync } from "node:zlib";
export default {
  ...base,
  root: "/work/wt-route-split/frontend",
  build: { ...base.build, outDir: "/tmp/rs-dist", minify: true },
  plugins: [
    ...base.plugins,
    {
      name: "sizes",
      generateBundle(_o: unknown, bundle: Record<string, any>) {
        for (const [name, chunk] of Object.entries(bundle)) {
          if (chunk.type !== "chunk") continue;
          const agg: Record<string, number> = {};
          for (const [id, m] of Object.entries<any>(chunk.modules)) {
            const key = id.includes("node_modules") ? id.split("node_modules/")[1].split("/").slice(0, id.includes("/@") ? 2 : 1).join("/") : id.replace(/.*\/src\//, "src/");
            agg[key] = (agg[key] ?? 0) + m.renderedLength;
          }
          console.log("\n== " + name + " " + chunk.code.length + " gz " + gzipSync(chunk.code).length);
          for (const [k, v] of Object.entries(agg).sort((a, b) => b[1] - a[1]).slice(0, 25)) console.log(String(v).padStart(8), k);
        }
      },
    },
  ],
};
