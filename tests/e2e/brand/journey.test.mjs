// PENDING — the brand-kit journey of an active reseller against the real backend, in Chromium
// and in the shell. It needs a running reseller backend with an active reseller account, which
// does not exist yet: both tests skip, with that reason, until these are set:
//   CALVORA_TEST_BACKEND_URL, CALVORA_TEST_PUBLISHABLE_KEY      the backend the page is built for
//   CALVORA_TEST_RESELLER_EMAIL, CALVORA_TEST_RESELLER_PASSWORD  an active reseller's sign-in
//   CALVORA_RESELLER_BIN, CALVORA_PAGE_DIST (shell half only)    the shell built for that backend
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, it } from "node:test";
import { open_built_page, png_size } from "./lib/harness.mjs";

const ENV = process.env;
const BACKEND = ENV.CALVORA_TEST_BACKEND_URL;
const EMAIL = ENV.CALVORA_TEST_RESELLER_EMAIL;
const PASSWORD = ENV.CALVORA_TEST_RESELLER_PASSWORD;
const PENDING_BACKEND = BACKEND && EMAIL && PASSWORD ? false
  : "pending: needs the reseller backend and an active reseller account (CALVORA_TEST_BACKEND_URL, " +
    "CALVORA_TEST_RESELLER_EMAIL, CALVORA_TEST_RESELLER_PASSWORD)";
const PENDING_SHELL = PENDING_BACKEND || (ENV.CALVORA_RESELLER_BIN && ENV.CALVORA_PAGE_DIST ? false
  : "pending: needs the shell built against the test backend (CALVORA_RESELLER_BIN, CALVORA_PAGE_DIST)");

const JOURNEY_TIMEOUT_MS = 180_000;
const SIGN_IN_TIMEOUT_MS = 30_000;
const DOWNLOAD_TIMEOUT_MS = 60_000;

describe("an active reseller's brand kit", () => {
  it("in Chromium: opens the kit, downloads a banner, a logo PNG and the whole archive", {
    skip: PENDING_BACKEND, timeout: JOURNEY_TIMEOUT_MS,
  }, async () => {
    const opened = await open_built_page({ backend_url: BACKEND, publishable_key: ENV.CALVORA_TEST_PUBLISHABLE_KEY });
    const scratch = mkdtempSync(join(tmpdir(), "cv-brand-journey-"));
    const { page } = opened;
    const download = async (selector) => {
      const [file] = await Promise.all([page.waitForEvent("download", { timeout: DOWNLOAD_TIMEOUT_MS }), page.click(selector)]);
      const path = join(scratch, file.suggestedFilename());
      await file.saveAs(path);
      return { name: file.suggestedFilename(), bytes: readFileSync(path), path };
    };
    try {
      await page.fill('form#login input[name="email"]', EMAIL);
      await page.fill('form#login input[name="password"]', PASSWORD);
      await page.click('form#login button[type="submit"]');
      await page.click('.sidebar [data-nav="brand"]', { timeout: SIGN_IN_TIMEOUT_MS });
      await page.waitForSelector(".brand-kit #kit-zip");

      const banner = await download('[data-action="banner"][data-key="hero"]');
      assert.equal(banner.name, "calvora-banner-hero-1920x600.png");
      assert.deepEqual(png_size(banner.bytes), [1920, 600]);

      const logo = await download('[data-action="logo-png"][data-key="calvora-logo-light"]');
      assert.equal(logo.name, "calvora-logo-light.png");
      assert.deepEqual(png_size(logo.bytes), [2048, 2181]);

      const archive = await download("#kit-zip");
      assert.match(archive.name, /^Calvora-brand-kit-[A-Za-z0-9_-]{1,40}\.zip$/);
      const test = spawnSync("unzip", ["-t", archive.path], { encoding: "utf8" });
      assert.equal(test.status, 0, test.stdout);
      assert.equal((test.stdout.match(/ OK$/gm) ?? []).length, 20);
      assert.deepEqual(opened.errors, []);
    } finally {
      await opened.close();
      rmSync(scratch, { recursive: true, force: true });
    }
  });

  it("in the shell: the archive reaches save_document and is written where the user chooses", {
    skip: PENDING_SHELL, timeout: JOURNEY_TIMEOUT_MS,
  }, async () => {
    const { scratchFolder, startShell } = await import("../shell/lib/shell.mjs");
    const { saveAs, waitForDialog, waitForDialogsClosed } = await import("../shell/lib/save_dialog.mjs");
    const { startDisplay } = await import("../shell/lib/xvfb.mjs");
    const screen = await startDisplay(1920, 1080);
    const shell = await startShell({ display: screen.display, home: scratchFolder("brand-journey") });
    const target = join(scratchFolder("brand-saves"), "kit.zip");
    try {
      const run = (script) => shell.session.execute(script);
      await run(`document.querySelector('form#login input[name="email"]').value = ${JSON.stringify(EMAIL)};` +
        `document.querySelector('form#login input[name="password"]').value = ${JSON.stringify(PASSWORD)};` +
        `document.querySelector('form#login button[type="submit"]').click();`);
      await waitUntil(() => run(`return !!document.querySelector('.sidebar [data-nav="brand"]');`), SIGN_IN_TIMEOUT_MS);
      await run(`document.querySelector('.sidebar [data-nav="brand"]').click();`);
      await waitUntil(() => run(`return !!document.querySelector('#kit-zip');`), SIGN_IN_TIMEOUT_MS);
      await run(`document.querySelector('#kit-zip').click();`);
      const dialog = await waitForDialog(shell);
      await saveAs(shell, dialog, target);
      await waitForDialogsClosed(shell);
      await waitUntil(() => run(`return document.querySelector('#toasts')?.textContent.includes('Document saved.');`),
        DOWNLOAD_TIMEOUT_MS);
      const test = spawnSync("unzip", ["-t", target], { encoding: "utf8" });
      assert.equal(test.status, 0, test.stdout);
      assert.equal((test.stdout.match(/ OK$/gm) ?? []).length, 20);
    } finally {
      await shell.close();
      await screen.stop();
    }
  });
});

async function waitUntil(check, timeout_ms) {
  const end = Date.now() + timeout_ms;
  for (;;) {
    if (await check()) return;
    if (Date.now() > end) throw new Error("timed out");
    await new Promise((r) => setTimeout(r, 200));
  }
}
