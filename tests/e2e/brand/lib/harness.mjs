// The brand-kit browser tests' page: the built page (style sheet, fonts) plus a test bundle of
// the brand modules, served on loopback and opened in Debian's Chromium through playwright-core.
//   open_harness({ page_dist })   → { page, context, url, dir, errors, close() }: the harness page
//   open_built_page({ page_dist, backend_url })  → the same for the built page itself (index.html)
//   build_page(dir, extra_args)   runs page/build.mjs into dir (used when no built page is given)
//   png_size(bytes)               width and height from a PNG's IHDR
import { spawnSync } from "node:child_process";
import { cpSync, createReadStream, existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import * as esbuild from "esbuild";
import { chromium } from "playwright-core";

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../../../..");
export const CHROMIUM = process.env.CHROMIUM_PATH ?? "/usr/bin/chromium";
export const CHROMIUM_ARGS = [
  "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
  "--disable-sync", "--no-first-run",
];
const BUILD_TIMEOUT_MS = 180_000;
const HARNESS_FILE = "brand-harness.js";
const HARNESS_PAGE = "brand-harness.html";

const CONTENT_TYPES = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8",
  ".woff2": "font/woff2", ".png": "image/png", ".svg": "image/svg+xml",
};

export function build_page(dir, extra_args = []) {
  const result = spawnSync(process.execPath, [join(ROOT, "page/build.mjs"), "--out", dir, "--skip-typecheck", ...extra_args], {
    cwd: ROOT, encoding: "utf8", timeout: BUILD_TIMEOUT_MS,
  });
  if (result.status !== 0) throw new Error(`page build failed:\n${result.stdout}\n${result.stderr}`);
}

async function bundle_harness(dir) {
  await esbuild.build({
    absWorkingDir: ROOT,
    entryPoints: [join(ROOT, "tests/e2e/brand/harness/entry.ts")],
    outfile: join(dir, HARNESS_FILE),
    bundle: true, format: "iife", platform: "browser", target: ["es2022"], charset: "utf8", logLevel: "warning",
    // The page's build settings; the brand kit never reaches the backend.
    define: {
      __CV_BACKEND_URL__: JSON.stringify("http://127.0.0.1:9"),
      __CV_PUBLISHABLE_KEY__: JSON.stringify("sb_publishable_calvoraLocalDevelopmentKey00001"),
      __CV_UPDATE_PUBLIC_KEY__: JSON.stringify(""), __CV_UPDATE_CONTEXT__: JSON.stringify("calvora-reseller"),
      __CV_UPDATE_BASE__: JSON.stringify(""),
    },
  });
  const index = readFileSync(join(ROOT, "page/index.html"), "utf8");
  writeFileSync(join(dir, HARNESS_PAGE), index.replace('src="app.js"', `src="${HARNESS_FILE}"`));
}

function serve(dir) {
  const server = createServer((request, response) => {
    const path = normalize(join(dir, decodeURIComponent(new URL(request.url, "http://x").pathname)));
    if (!path.startsWith(dir + sep) || !existsSync(path) || !statSync(path).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "content-type": CONTENT_TYPES[extname(path)] ?? "application/octet-stream" });
    createReadStream(path).pipe(response);
  });
  return new Promise((resolve_server) => server.listen(0, "127.0.0.1", () => resolve_server(server)));
}

async function open_served(dir, path, prepare) {
  const profile = mkdtempSync(join(tmpdir(), "cv-brand-chromium-"));
  let server;
  let context;
  const cleanup = async () => {
    await context?.close().catch(() => {});
    server?.close();
    rmSync(dir, { recursive: true, force: true });
    rmSync(profile, { recursive: true, force: true });
  };
  try {
    await prepare();
    server = await serve(dir);
    const url = `http://127.0.0.1:${server.address().port}/${path}`;
    context = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM, args: CHROMIUM_ARGS, headless: true, acceptDownloads: true,
      viewport: { width: 1380, height: 900 },
    });
    const page = context.pages()[0] ?? (await context.newPage());
    const errors = [];
    page.on("pageerror", (error) => errors.push(error));
    await page.goto(url);
    return { page, context, url, dir, errors, close: cleanup };
  } catch (error) {
    await cleanup();
    throw error;
  }
}

/** The built page is copied next to the harness so that the fonts and the style sheet come from it. */
export async function open_harness({ page_dist } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "cv-brand-e2e-"));
  const opened = await open_served(dir, HARNESS_PAGE, async () => {
    if (page_dist) cpSync(resolve(page_dist), dir, { recursive: true });
    else build_page(dir);
    await bundle_harness(dir);
  });
  try {
    await opened.page.waitForFunction(() => typeof window.__brand === "object");
    await opened.page.evaluate(() => window.__brand.load_brand_fonts());
  } catch (error) {
    await opened.close();
    throw error;
  }
  return opened;
}

export async function open_built_page({ page_dist, backend_url, publishable_key } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "cv-brand-page-"));
  const args = [];
  if (backend_url) args.push("--backend-url", backend_url);
  if (publishable_key) args.push("--publishable-key", publishable_key);
  return open_served(dir, "index.html", async () => {
    if (page_dist) cpSync(resolve(page_dist), dir, { recursive: true });
    else build_page(dir, args);
  });
}

export function png_size(bytes) {
  const b = Buffer.from(bytes);
  if (b.readUInt32BE(0) !== 0x89504e47 || b.toString("latin1", 12, 16) !== "IHDR") throw new Error("not a PNG");
  return [b.readUInt32BE(16), b.readUInt32BE(20)];
}

/** Moves bytes out of the page: base64 is the cheapest form page.evaluate returns. */
export const BYTES_TO_BASE64 = `(bytes) => {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}`;
