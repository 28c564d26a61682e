// The brand kit screen in Chromium, drawn in the workspace frame with the real style sheet for
// an active reseller (state set by the harness hook, no backend): previews, layout, downloads
// through the browser and through a stand-in shell bridge.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, beforeEach, describe, it } from "node:test";
import { open_harness, png_size } from "./lib/harness.mjs";

const MEMBER = {
  user_id: "u1", role: "reseller", status: "active",
  profile: { trade_name: "Garage Martin & Fils", legal_name: "Martin SAS" },
};
const PREVIEWS_TIMEOUT_MS = 15_000;
const DOWNLOAD_TIMEOUT_MS = 60_000;

let harness;
let scratch;
before(async () => {
  harness = await open_harness({ page_dist: process.env.CALVORA_PAGE_DIST });
  scratch = mkdtempSync(join(tmpdir(), "cv-brand-screen-"));
});
after(async () => {
  await harness?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

async function show(width = 1380) {
  const { page } = harness;
  await page.setViewportSize({ width, height: 900 });
  await page.evaluate((member) => {
    delete window.shellBridge;
    window.__brand.show_brand_kit(member);
  }, MEMBER);
  // Previews are drawn once the fonts are in: a drawn canvas has an opaque first pixel.
  await page.waitForFunction(() => Array.from(document.querySelectorAll("canvas[data-banner]")).every((canvas) =>
    canvas.getContext("2d").getImageData(2, 2, 1, 1).data[3] === 255), null, { timeout: PREVIEWS_TIMEOUT_MS });
}

async function download(selector) {
  const [file] = await Promise.all([
    harness.page.waitForEvent("download", { timeout: DOWNLOAD_TIMEOUT_MS }),
    harness.page.click(selector),
  ]);
  const path = join(scratch, file.suggestedFilename());
  await file.saveAs(path);
  return { name: file.suggestedFilename(), bytes: readFileSync(path), path };
}

beforeEach(() => {
  harness.errors.length = 0;
});

describe("the brand kit screen", () => {
  it("draws every preview and shows the symbol in the sidebar", async () => {
    await show();
    const state = await harness.page.evaluate(() => ({
      crumb: document.querySelector("#crumb")?.textContent,
      symbol: decodeURIComponent(document.querySelector(".sidebar .brand img").getAttribute("src").split(",")[1]),
      symbol_loaded: document.querySelector(".sidebar .brand img").naturalWidth > 0,
      logos_loaded: Array.from(document.querySelectorAll(".asset-preview img")).map((img) => img.complete && img.naturalWidth > 0),
      badges: Array.from(document.querySelectorAll("canvas[data-badge]")).map((c) => c.getContext("2d").getImageData(600, 180, 1, 1).data[3]),
    }));
    assert.equal(state.crumb, "Brand kit");
    assert.equal(state.symbol, await harness.page.evaluate(() => window.__brand.BRAND_DOCUMENTS["calvora-symbol.svg"]));
    assert.equal(state.symbol_loaded, true);
    assert.deepEqual(state.logos_loaded, [true, true, true, true, true, true]);
    assert.deepEqual(state.badges, [255, 255]);
    assert.deepEqual(harness.errors, []);
  });

  it("lays the banners out on six columns, and everything on one column at 850 px", async () => {
    const layout = async () => harness.page.evaluate(() => {
      const width = (selector) => Math.round(document.querySelector(selector).getBoundingClientRect().width);
      return {
        grid: width(".banner-grid"), hero: width(".banner-hero"), social: width(".banner-social"), square: width(".banner-square"),
        logos: getComputedStyle(document.querySelector(".asset-grid")).gridTemplateColumns.split(" ").length,
      };
    });
    await show(1380);
    const wide = await layout();
    assert.equal(wide.hero, wide.grid);
    assert.ok(Math.abs(wide.social - 2 * wide.square - 16) <= 1, JSON.stringify(wide));
    assert.equal(wide.logos, 3);
    await show(1100);
    assert.equal((await layout()).logos, 2);
    await show(850);
    const narrow = await layout();
    assert.deepEqual([narrow.hero, narrow.social, narrow.square, narrow.logos], [narrow.grid, narrow.grid, narrow.grid, 1]);
  });

  it("downloads a banner and a logo PNG at their sizes", async () => {
    await show();
    const banner = await download('[data-action="banner"][data-key="social"]');
    assert.equal(banner.name, "calvora-banner-social-1200x628.png");
    assert.deepEqual(png_size(banner.bytes), [1200, 628]);
    const logo = await download('[data-action="logo-png"][data-key="calvora-logo-dark"]');
    assert.equal(logo.name, "calvora-logo-dark.png");
    assert.deepEqual(png_size(logo.bytes), [2048, 2181]);
  });

  it("downloads the whole archive, preparing meanwhile with every download disabled", async () => {
    await show();
    const busy = harness.page.waitForFunction(() => {
      const zip = document.querySelector("#kit-zip");
      return zip.textContent === "Preparing…" &&
        Array.from(document.querySelectorAll("[data-kit]")).every((button) => button.disabled);
    }, null, { polling: 10 });
    const [archive] = await Promise.all([download("#kit-zip"), busy]);
    assert.equal(archive.name, "Calvora-brand-kit-Garage-Martin-Fils.zip");
    const listing = spawnSync("unzip", ["-t", archive.path], { encoding: "utf8" });
    assert.equal(listing.status, 0, listing.stdout);
    assert.equal((listing.stdout.match(/ OK$/gm) ?? []).length, 20);
    assert.equal(await harness.page.evaluate(() => document.querySelector("#kit-zip").textContent), "Download everything (ZIP)");
  });

  it("hands the archive to the shell's save_document when the shell bridge is there", async () => {
    await show();
    await harness.page.evaluate(() => {
      window.__saved = [];
      window.shellBridge = {
        invoke: async (command, payload) => {
          window.__saved.push({ command, name: payload.name, bytes: payload.bytes, array: Array.isArray(payload.bytes) });
          return true;
        },
      };
    });
    await harness.page.click("#kit-zip");
    await harness.page.waitForFunction(() => window.__saved.length === 1 && !window.__brand.brand_state.kit_export_in_flight,
      null, { timeout: DOWNLOAD_TIMEOUT_MS });
    const saved = await harness.page.evaluate(() => {
      const [call] = window.__saved;
      return { command: call.command, name: call.name, array: call.array, bytes: btoa(String.fromCharCode(...call.bytes.slice(0, 4))),
        length: call.bytes.length, toast: document.querySelector("#toasts .toast")?.textContent };
    });
    assert.deepEqual([saved.command, saved.name, saved.array], ["save_document", "Calvora-brand-kit-Garage-Martin-Fils.zip", true]);
    assert.equal(Buffer.from(saved.bytes, "base64").readUInt32LE(0), 0x04034b50);
    assert.ok(saved.length > 1_000_000, `archive of ${saved.length} bytes`);
    assert.equal(saved.toast, "Document saved.");
  });
});
