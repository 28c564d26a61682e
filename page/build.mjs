// Builds the workspace page into the folder the shell embeds:
// strict type check, esbuild bundle of page/main.ts with the build settings
// as constants, style.css assembled from the area sheets (styles.mjs), the static
// files, and the Inter font files with their sheet.
import { spawnSync } from "node:child_process";
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import * as esbuild from "esbuild";
import { assemble_style } from "./styles.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const { values: opts } = parseArgs({
  options: {
    out: { type: "string", default: join(root, "build", "page-dist") },
    "backend-url": { type: "string", default: "http://127.0.0.1:54321" },
    "publishable-key": { type: "string", default: "sb_publishable_calvoraLocalDevelopmentKey00001" },
    "update-public-key": { type: "string", default: "" },
    "update-context": { type: "string", default: "calvora-reseller" },
    "update-base": { type: "string", default: "" },
    "skip-typecheck": { type: "boolean", default: false },
  },
});

const fail = (message) => {
  console.error(`page build: ${message}`);
  process.exit(1);
};

if (!/^https?:\/\/[^/]+$/.test(opts["backend-url"])) fail(`invalid backend URL ${opts["backend-url"]}`);
if (opts["publishable-key"].length !== 46) fail("the publishable key must be 46 characters");

if (!opts["skip-typecheck"]) {
  const tsc = spawnSync(process.execPath, [join(root, "node_modules/typescript/bin/tsc"), "--noEmit", "-p",
    join(root, "tsconfig.json")], { stdio: "inherit", cwd: root });
  if (tsc.status !== 0) fail("type check failed");
}

// Untranslated catalogue entries are empty texts that resolve to the English
// key anyway: leave them out of the bundle. Each table is parsed from its JSON
// text on its first read (page/i18n/lazy_table.ts), and the text sits in a
// function that runs only then: the page's start only skims the tables of the
// languages it does not show, instead of parsing and compiling some thirty
// object literals of a thousand texts each, and keeps none of them in memory.
const lazy_table_module = join(root, "page/i18n/lazy_table.ts");
const compact_catalogue = {
  name: "compact-catalogue",
  setup(build) {
    build.onLoad({ filter: /[\\/]page[\\/]i18n[\\/]catalog[\\/][a-z]+\.json$/ }, (args) => {
      const table = JSON.parse(readFileSync(args.path, "utf8"));
      const kept = Object.fromEntries(Object.entries(table).filter(([, text]) => text !== ""));
      return {
        contents: `import { lazy_table } from ${JSON.stringify(lazy_table_module)};\n` +
          `export default lazy_table(() => JSON.parse(${JSON.stringify(JSON.stringify(kept))}));`,
        loader: "js",
      };
    });
  },
};

const out = resolve(opts.out);
mkdirSync(join(out, "fonts"), { recursive: true });

await esbuild.build({
  absWorkingDir: root,
  entryPoints: [join(root, "page/main.ts")],
  outfile: join(out, "app.js"),
  bundle: true,
  format: "iife",
  platform: "browser",
  target: ["es2022", "safari16"],
  minify: true,
  sourcemap: false,
  legalComments: "eof",
  // ASCII output (other characters as \u escapes): JavaScriptCore then keeps and lexes the
  // source as 8-bit text instead of widening all of it to 16 bits.
  charset: "ascii",
  // The shell installs shellBridge before any page script; the shell journeys
  // check that it is already there when the first line of app.js runs.
  banner: { js: "window.__cvBridgeAtStart=typeof shellBridge;" },
  define: {
    __CV_BACKEND_URL__: JSON.stringify(opts["backend-url"]),
    __CV_PUBLISHABLE_KEY__: JSON.stringify(opts["publishable-key"]),
    __CV_UPDATE_PUBLIC_KEY__: JSON.stringify(opts["update-public-key"]),
    __CV_UPDATE_CONTEXT__: JSON.stringify(opts["update-context"]),
    __CV_UPDATE_BASE__: JSON.stringify(opts["update-base"]),
  },
  plugins: [compact_catalogue],
  logLevel: "warning",
}).catch(() => fail("bundling failed"));

for (const name of ["index.html", "calvora-logo.png"]) {
  copyFileSync(join(root, "page", name), join(out, name));
}
writeFileSync(join(out, "style.css"), assemble_style(join(root, "page")));

// Inter (variable weight), latin and latin-ext subsets, shipped with the page so
// that it keeps its typeface without a network connection.
const fontsource = join(root, "node_modules/@fontsource-variable/inter");
const subsets = [
  ["latin-ext", "inter-latin-ext.woff2"],
  ["latin", "inter-latin.woff2"],
];
const fontsourceCss = readFileSync(join(fontsource, "index.css"), "utf8");
let interCss = "/* Inter by Rasmus Andersson, SIL Open Font License 1.1 */\n";
for (const [subset, file] of subsets) {
  const block = fontsourceCss.split("@font-face").find((b) => b.includes(`inter-${subset}-wght-normal.woff2`));
  const range = block?.match(/unicode-range:\s*([^;]+);/)?.[1];
  if (!range) fail(`no unicode range for Inter ${subset}`);
  copyFileSync(join(fontsource, "files", `inter-${subset}-wght-normal.woff2`), join(out, "fonts", file));
  interCss += `@font-face {\n  font-family: "Inter";\n  font-style: normal;\n  font-display: block;\n` +
    `  font-weight: 100 900;\n  src: url("${file}") format("woff2");\n  unicode-range: ${range};\n}\n`;
}
writeFileSync(join(out, "fonts", "inter.css"), interCss);
