// The world of the theme checks and the screenshot script: the real calvora-backend on a loopback
// port over a data folder filled by its own `demo` command (an administrator, an active reseller
// with sales, a reseller under review), the registry fixture servers, the page built for that
// address, and Debian's Chromium with one browser context per look (language, window size).
//   start_theme_world({ confirm_email })             → { world } or { skip }
//   world.accounts.admin | .active | .pending        → { email, password }
//   world.open({ language, viewport, reduced_motion }) → { page, context, errors }
//   world.sign_in(page, account)                     signs in and waits for the workspace frame
//   world.reseller(name, { status })                 → a new confirmed reseller whose company is filed,
//                                                      then approved or suspended by the desk
//   world.service(method, route, { token, body }), world.token(account), world.stop()
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { chromium } from "playwright-core";

import { freePort, start, stop } from "../../shell/lib/processes.mjs";
import { BACKEND_BIN, build_page, PUBLISHABLE_KEY, scratch, SERVICE_PATH } from "../../onboarding/lib/backend.mjs";
import { confirmed_account } from "../../onboarding/lib/accounts.mjs";
import { CHROMIUM, CHROMIUM_ARGS } from "../../onboarding/lib/browser.mjs";
import { start_registry_servers } from "../../onboarding/lib/registries.mjs";
import { call, profile_of, wait_for_backend } from "../../live/lib/world.mjs";

const STEP_TIMEOUT_MS = 20_000;
const LANGUAGE_STORAGE_KEY = "cv-reseller-language";
export const WIDE = { width: 1380, height: 900 };
export const NARROW = { width: 850, height: 720 };
const PASSWORD = "correct horse battery staple";
const DEMO_ROLES = { administrator: "admin", "active reseller": "active", "pending reseller": "pending" };

/** The accounts the demo command printed: "  administrator:    admin@…  password: …". */
function demo_accounts(output) {
  const accounts = {};
  for (const line of output.split("\n")) {
    const match = /^\s+([a-z ]+):\s+(\S+)\s+password: (\S+)$/.exec(line);
    if (match && DEMO_ROLES[match[1]]) accounts[DEMO_ROLES[match[1]]] = { email: match[2], password: match[3] };
  }
  for (const role of Object.values(DEMO_ROLES)) {
    if (!accounts[role]) throw new Error(`the demo command printed no ${role} account:\n${output}`);
  }
  return accounts;
}

export async function start_theme_world({ confirm_email = true } = {}) {
  if (!BACKEND_BIN) return { skip: "CALVORA_BACKEND_BIN is not set: these checks need the real calvora-backend" };
  if (!existsSync(BACKEND_BIN)) return { skip: `CALVORA_BACKEND_BIN names no file: ${BACKEND_BIN}` };
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const data = scratch("theme-data");
  // The page is built for this backend's address (a prebuilt page speaks to the default one).
  const page_dir = build_page(url);
  const demo = spawnSync(BACKEND_BIN, ["demo", "--data", data], { encoding: "utf8", timeout: 300_000 });
  if (demo.status !== 0) throw new Error(`demo failed (${demo.status ?? demo.signal}): ${demo.stderr ?? demo.error}`);
  const accounts = demo_accounts(demo.stdout);
  const registries = await start_registry_servers();
  const handle = start(BACKEND_BIN, ["serve", "--data", data, "--listen", `127.0.0.1:${port}`], {
    env: {
      ...process.env, CALVORA_PAGE_DIR: page_dir, CALVORA_SITE_URL: url, CALVORA_PUBLISHABLE_KEY: PUBLISHABLE_KEY,
      CALVORA_AUTH_CONFIRM_EMAIL: confirm_email ? "true" : "false", CALVORA_SMTP_URL: "", ...registries.env,
    },
  });
  try {
    await wait_for_backend(url);
  } catch (error) {
    await stop(handle);
    await registries.stop();
    throw new Error(`${error.message}\n--- backend output ---\n${handle.output()}`);
  }
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS });
  const contexts = [];

  const world = {
    url, data, accounts, browser,
    service: (method, route, options) => call(url, method, SERVICE_PATH + route, options),
    auth: (method, route, options) => call(url, method, `/auth/v1${route}`, options),
    output: () => handle.output(),
    async token(account) {
      const reply = await call(url, "POST", "/auth/v1/token?grant_type=password", { body: account });
      if (reply.status !== 200) throw new Error(`sign-in ${account.email}: ${reply.status} ${reply.text}`);
      return reply.json.access_token;
    },
    async reseller(name, { status = "pending" } = {}) {
      const account = { email: `${name.toLowerCase().replace(/[^a-z0-9]+/g, ".")}@resellers.test`, password: PASSWORD };
      await confirmed_account(world, account.email, account.password, null);
      const token = await world.token(account);
      const body = { profile: profile_of(name), authorized: true, lookup_number: "", lookup_country: "", language: "en" };
      const filed = await world.service("POST", "/register", { token, body });
      if (filed.status !== 200) throw new Error(`register ${name}: ${filed.status} ${filed.text}`);
      if (status === "pending") return account;
      const admin = await world.token(world.accounts.admin);
      const list = await world.service("GET", "/partners", { token: admin });
      const partner = list.json?.partners?.find((entry) => entry.profile?.legal_name === name);
      if (!partner) throw new Error(`no partner named ${name}: ${list.text}`);
      const decision = await world.service("PUT", "/partners", {
        token: admin, body: { id: partner.user_id, status, confirmed: true, updated_at: partner.updated_at },
      });
      if (decision.status !== 200) throw new Error(`${status} ${name}: ${decision.status} ${decision.text}`);
      return account;
    },
    /** A fresh context on the sign-in screen, in the given language and window size. */
    async open({ language = "en", viewport = WIDE, reduced_motion = true, clock } = {}) {
      const context = await browser.newContext({ viewport, bypassCSP: true, reducedMotion: reduced_motion ? "reduce" : "no-preference" });
      context.setDefaultTimeout(STEP_TIMEOUT_MS);
      contexts.push(context);
      await context.addInitScript(([key, code]) => localStorage.setItem(key, code), [LANGUAGE_STORAGE_KEY, language]);
      const page = await context.newPage();
      if (clock) await page.clock.setFixedTime(clock);
      const errors = [];
      page.on("pageerror", (error) => errors.push(error.message));
      await page.goto(url);
      await page.waitForSelector("form#login");
      await page.evaluate(() => document.fonts.ready);
      return { page, context, errors };
    },
    async sign_in(page, account) {
      await page.fill('#login input[name="email"]', account.email);
      await page.fill('#login input[name="password"]', account.password);
      await page.click('#login button[type="submit"]');
      try {
        await page.waitForSelector(".shell .sidebar, [data-screen=account-status], form#company-form, form#signup");
      } catch (error) {
        const shown = await page.evaluate(() => document.getElementById("app")?.innerText.slice(0, 400) ?? "");
        throw new Error(`${account.email} reached no workspace: ${error.message}\n--- page ---\n${shown}`);
      }
    },
    async stop() {
      for (const context of contexts) await context.close().catch(() => {});
      await browser.close().catch(() => {});
      await stop(handle);
      await registries.stop();
    },
  };
  return { world };
}
