// The sales browser checks' page without a backend: the built page (style sheet, fonts) with a
// test bundle of the page's features, served on loopback and opened in Debian's Chromium.
//   open_sales_harness({ page_dist, viewport, entry, hook })  → { page, errors, close() }
//     entry: another test bundle (a path from the repository root), hook: the window object it sets
import { cpSync, createReadStream, existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve, sep } from "node:path";
import * as esbuild from "esbuild";
import { chromium } from "playwright-core";
import { build_page, CHROMIUM, CHROMIUM_ARGS, ROOT } from "../../brand/lib/harness.mjs";

const HARNESS_FILE = "sales-harness.js";
const HARNESS_PAGE = "sales-harness.html";
const CONTENT_TYPES = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8",
  ".woff2": "font/woff2", ".png": "image/png", ".svg": "image/svg+xml",
};

const SALES_ENTRY = "tests/e2e/sales/harness/entry.ts";

async function bundle_harness(dir, entry) {
  await esbuild.build({
    absWorkingDir: ROOT,
    entryPoints: [join(ROOT, entry)],
    outfile: join(dir, HARNESS_FILE),
    bundle: true, format: "iife", platform: "browser", target: ["es2022"], charset: "utf8", logLevel: "warning",
    // The page's build settings; nothing here reaches a backend.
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
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}

export async function open_sales_harness({ page_dist, viewport = { width: 1380, height: 900 }, entry = SALES_ENTRY, hook = "__sales" } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "cv-sales-harness-"));
  const profile = mkdtempSync(join(tmpdir(), "cv-sales-chromium-"));
  let server;
  let context;
  const close = async () => {
    await context?.close().catch(() => {});
    server?.close();
    rmSync(dir, { recursive: true, force: true });
    rmSync(profile, { recursive: true, force: true });
  };
  try {
    if (page_dist && existsSync(join(page_dist, "style.css"))) cpSync(resolve(page_dist), dir, { recursive: true });
    else build_page(dir);
    await bundle_harness(dir, entry);
    server = await serve(dir);
    context = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM, args: CHROMIUM_ARGS, headless: true, viewport,
    });
    const page = context.pages()[0] ?? (await context.newPage());
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto(`http://127.0.0.1:${server.address().port}/${HARNESS_PAGE}`);
    await page.waitForFunction((name) => typeof window[name] === "object", hook);
    await page.evaluate(() => document.fonts.ready);
    return { page, context, errors, close };
  } catch (error) {
    await close();
    throw error;
  }
}
