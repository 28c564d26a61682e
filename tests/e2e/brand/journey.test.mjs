// The brand-kit journey of an active reseller against the real backend, in Chromium and in the
// shell. Each half starts calvora-backend on a scratch data folder (registries served by fixture
// servers), signs up and confirms a reseller, registers it and has an administrator approve it,
// then signs in as that reseller. The shell's page reaches the backend only at the address it was
// built with, so that half needs that port free.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, it } from "node:test";
import { access_token, approve_reseller, confirmed_account, create_admin, registration_of } from "../onboarding/lib/accounts.mjs";
import { backend_for_journeys, BACKEND_BIN, PUBLISHABLE_KEY } from "../onboarding/lib/backend.mjs";
import { open_built_page, png_size } from "./lib/harness.mjs";

const ENV = process.env;
const SHELL_BACKEND_URL = new URL(ENV.CALVORA_SHELL_BACKEND_URL ?? "http://127.0.0.1:54321");
const NO_BACKEND = BACKEND_BIN ? false : "CALVORA_BACKEND_BIN is not set: this journey needs the real calvora-backend";
const NO_SHELL = NO_BACKEND || (ENV.CALVORA_RESELLER_BIN ? false : "CALVORA_RESELLER_BIN is not set: this half needs the built shell");

const JOURNEY_TIMEOUT_MS = 240_000;
const SIGN_IN_TIMEOUT_MS = 30_000;
const DOWNLOAD_TIMEOUT_MS = 60_000;

const ADMIN = { email: "review@calvora.test", password: "review desk password" };
const RESELLER = { email: "atelier@garage-martin.fr", password: "correct horse battery staple" };
const EMAIL = RESELLER.email;
const PASSWORD = RESELLER.password;
const PROFILE = {
  legal_name: "Garage Martin & Fils SARL", trade_name: "Garage Martin & Fils", address: "3 rue des Lilas",
  postal_code: "69003", city: "Lyon", country: "FR", company_number: "912345675", tax_number: "",
  legal_representative: "Jeanne Martin", email: "billing@garage-martin.fr", phone: "", contact_name: "",
};

function port_free(port, host) {
  return new Promise((resolve) => {
    const probe = createServer();
    probe.once("error", () => resolve(false));
    probe.listen(port, host, () => probe.close(() => resolve(true)));
  });
}

/** A backend holding one approved reseller; `skip` says why there is none. */
async function backend_with_active_reseller(options) {
  const started = await backend_for_journeys(options);
  if (started.skip) return started;
  const { backend } = started;
  try {
    create_admin(backend, ADMIN.email, ADMIN.password);
    await confirmed_account(backend, EMAIL, PASSWORD, registration_of(PROFILE));
    const token = await access_token(backend, EMAIL, PASSWORD);
    const registered = await backend.service("POST", "/register", { token, body: registration_of(PROFILE) });
    if (registered.status !== 200) throw new Error(`POST /register: ${registered.status} ${registered.text}`);
    await approve_reseller(backend, await access_token(backend, ADMIN.email, ADMIN.password), PROFILE.legal_name);
    return { backend };
  } catch (error) {
    await backend.stop();
    throw error;
  }
}

describe("an active reseller's brand kit", () => {
  it("in Chromium: opens the kit, downloads a banner, a logo PNG and the whole archive", {
    skip: NO_BACKEND, timeout: JOURNEY_TIMEOUT_MS,
  }, async (t) => {
    const { backend, skip } = await backend_with_active_reseller();
    if (skip) return t.skip(skip);
    t.after(() => backend.stop());
    const opened = await open_built_page({ backend_url: backend.url, publishable_key: PUBLISHABLE_KEY });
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
    skip: NO_SHELL, timeout: JOURNEY_TIMEOUT_MS,
  }, async (t) => {
    if (!(await port_free(Number(SHELL_BACKEND_URL.port), SHELL_BACKEND_URL.hostname))) {
      return t.skip(`${SHELL_BACKEND_URL.host} is in use: the shell's page can reach the backend only there`);
    }
    const { backend, skip } = await backend_with_active_reseller({ port: Number(SHELL_BACKEND_URL.port) });
    if (skip) return t.skip(skip);
    t.after(() => backend.stop());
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
