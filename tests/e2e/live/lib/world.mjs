// The world of the live-update journeys: the real calvora-backend on a loopback port (stopped
// and started again on the same port and data folder when a journey needs a restart), the page
// built for that address, an administrator, resellers and sales made through the service as
// the page makes them, and Debian's Chromium with one browser context per member.
//   start_world()              → { world } or { skip }
//   world.service(method, route, { token, body }), world.sql(statement), world.restart()
//   world.admin(), world.reseller(name, { status }), world.active_sale(reseller)
//   world.open(account)        → { page, context, toasts(), errors }
import { spawnSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { chromium } from "playwright-core";

import { freePort, start, stop, waitFor } from "../../shell/lib/processes.mjs";
import { BACKEND_BIN, build_page, PUBLISHABLE_KEY, scratch, SERVICE_PATH } from "../../onboarding/lib/backend.mjs";
import { CHROMIUM, CHROMIUM_ARGS, VIEWPORT } from "../../onboarding/lib/browser.mjs";
import { start_registry_servers } from "../../onboarding/lib/registries.mjs";

const START_TIMEOUT_MS = 20_000;
const STEP_TIMEOUT_MS = 20_000;
export const PASSWORD = "correct horse battery staple";
const ADMIN_EMAIL = "desk@calvora.test";

export function profile_of(name) {
  const slug = name.toLowerCase().replace(/[^a-z0-9]+/g, "-");
  return {
    legal_name: name, trade_name: "", address: "3 rue des Lilas", postal_code: "69003", city: "Lyon", country: "FR",
    company_number: "912345675", tax_number: "", legal_representative: "Jeanne Martin",
    email: `billing@${slug}.test`, phone: "", contact_name: "Jeanne Martin",
  };
}

// One call of a service route as the page makes it: { status, json, text }.
export async function call(url, method, route, { token, body, form } = {}) {
  const headers = { apikey: PUBLISHABLE_KEY };
  if (token) headers.Authorization = `Bearer ${token}`;
  if (body !== undefined) headers["Content-Type"] = "application/json";
  const response = await fetch(url + route, {
    method, headers, body: form ?? (body === undefined ? undefined : JSON.stringify(body)), signal: AbortSignal.timeout(30_000),
  });
  const text = await response.text();
  let json = null;
  try {
    json = text ? JSON.parse(text) : null;
  } catch {
    // the status speaks
  }
  return { status: response.status, json, text };
}

function expect_ok(what, reply) {
  if (reply.status !== 200) throw new Error(`${what}: ${reply.status} ${reply.text}`);
  return reply.json;
}

/** Settles once the backend at url answers a service call, whatever its status. */
export async function wait_for_backend(url) {
  await waitFor("calvora-backend to answer", async () => {
    try {
      return (await call(url, "GET", `${SERVICE_PATH}/me`)).status > 0;
    } catch {
      return false;
    }
  }, START_TIMEOUT_MS);
}

export async function start_world({ env = {} } = {}) {
  if (!BACKEND_BIN) return { skip: "CALVORA_BACKEND_BIN is not set: these journeys need the real calvora-backend" };
  if (!existsSync(BACKEND_BIN)) return { skip: `CALVORA_BACKEND_BIN names no file: ${BACKEND_BIN}` };
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const data = scratch("live-data");
  const page_dir = build_page(url);
  const registries = await start_registry_servers();
  const admin_run = spawnSync(BACKEND_BIN, ["admin", "create", "--email", ADMIN_EMAIL, "--data", data], {
    input: `${PASSWORD}\n`, encoding: "utf8", timeout: 30_000,
  });
  if (admin_run.status !== 0) throw new Error(`admin create failed: ${admin_run.stderr}`);
  const server_env = {
    ...process.env, CALVORA_PAGE_DIR: page_dir, CALVORA_SITE_URL: url, CALVORA_PUBLISHABLE_KEY: PUBLISHABLE_KEY,
    CALVORA_AUTH_CONFIRM_EMAIL: "false", CALVORA_SMTP_URL: "", ...registries.env, ...env,
  };
  let handle = null;
  const up = async () => {
    handle = start(BACKEND_BIN, ["serve", "--data", data, "--listen", `127.0.0.1:${port}`], { env: server_env });
    await wait_for_backend(url);
  };
  await up();
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS });
  const contexts = [];

  const service = (method, route, options) => call(url, method, SERVICE_PATH + route, options);
  const sign_in = async (email) => {
    const reply = await call(url, "POST", "/auth/v1/token?grant_type=password", { body: { email, password: PASSWORD } });
    return expect_ok(`sign-in ${email}`, reply);
  };

  const world = {
    url, data, browser,
    service,
    output: () => handle?.output() ?? "",
    sql(statement) {
      const run = spawnSync("sqlite3", [join(data, "calvora.sqlite3"), statement], { encoding: "utf8", timeout: 30_000 });
      if (run.status !== 0) throw new Error(`sqlite3: ${run.stderr}`);
      return run.stdout;
    },
    async stop_backend() {
      await stop(handle);
      handle = null;
    },
    start_backend: up,
    async admin() {
      const session = await sign_in(ADMIN_EMAIL);
      return { email: ADMIN_EMAIL, token: session.access_token, user_id: session.user.id };
    },
    /** A reseller that signed up and registered; "active" also approves it as the desk would. */
    async reseller(name, { status = "pending" } = {}) {
      const email = `${name.toLowerCase().replace(/[^a-z0-9]+/g, ".")}.${randomUUID().slice(0, 8)}@resellers.test`;
      expect_ok(`sign-up ${email}`, await call(url, "POST", "/auth/v1/signup", { body: { email, password: PASSWORD } }));
      const session = await sign_in(email);
      expect_ok("register", await service("POST", "/register", {
        token: session.access_token, body: { profile: profile_of(name), authorized: true, lookup_number: "", lookup_country: "", language: "en" },
      }));
      const account = { name, email, token: session.access_token, user_id: session.user.id };
      if (status === "active") await world.approve(account);
      return account;
    },
    async approve(account) {
      const admin = await world.admin();
      const list = expect_ok("partners", await service("GET", "/partners", { token: admin.token }));
      const partner = list.partners.find((entry) => entry.user_id === account.user_id);
      return expect_ok("approve", await service("PUT", "/partners", {
        token: admin.token, body: { id: partner.user_id, status: "active", confirmed: true, updated_at: partner.updated_at },
      }));
    },
    /** A customer licence sold by the reseller, activated with a quote and a receipt as the page sends them. */
    async active_sale(account, { plan = "start" } = {}) {
      const session = await sign_in(account.email);
      const token = session.access_token;
      const email = `customer.${randomUUID().slice(0, 8)}@customers.test`;
      const quote = expect_ok("quote", await service("POST", "/quote", { token, body: { email, kind: "new", plan } }));
      const form = new FormData();
      const receipt = Buffer.from(`%PDF-1.4\n% receipt ${randomUUID()}\n%%EOF\n`);
      form.append("file", new Blob([receipt], { type: "application/pdf" }), "receipt.pdf");
      const proof = expect_ok("proof", await service("POST", "/proof", { token, form }));
      const body = {
        id: randomUUID(), first_name: "Marie", last_name: "Curie", email, kind: "new", plan, proof_id: proof.proof.id,
        transfer_date: new Date().toISOString().slice(0, 10), transfer_cents: quote.pricing.total_cents, attested: true,
        terms_version: "2025-01", language: "en",
      };
      const result = expect_ok("activate", await service("POST", "/activate", { token, body }));
      return result.sale ?? result;
    },
    /** A new browser context signed in as the account, its workspace frame drawn. */
    async open(account, { before_sign_in } = {}) {
      const context = await browser.newContext({ viewport: VIEWPORT });
      context.setDefaultTimeout(STEP_TIMEOUT_MS);
      contexts.push(context);
      const page = await context.newPage();
      const errors = [];
      page.on("pageerror", (error) => errors.push(error.message));
      // The Realtime frames as the page receives them: a journey waits for its channel's join
      // to be answered before it makes the change the channel is to deliver.
      const joins = [];
      const waiters = new Set();
      page.on("websocket", (socket) => {
        socket.on("framereceived", ({ payload }) => {
          const text = String(payload);
          if (!text.includes("phx_reply") || !text.includes('"ok"')) return;
          joins.push(text);
          for (const waiter of waiters) waiter();
        });
      });
      const wait_joined = (topic, count = 1, timeout = STEP_TIMEOUT_MS) => new Promise((resolve, reject) => {
        const seen = () => joins.filter((text) => text.includes(`"realtime:${topic}"`) && text.includes("postgres_changes")).length;
        const check = () => {
          if (seen() < count) return;
          waiters.delete(check);
          clearTimeout(timer);
          resolve();
        };
        const timer = setTimeout(() => {
          waiters.delete(check);
          reject(new Error(`no join of ${topic} answered (${seen()} of ${count})`));
        }, timeout);
        waiters.add(check);
        check();
      });
      if (before_sign_in) await before_sign_in(page);
      await page.goto(url);
      await page.waitForSelector("form#login");
      await page.fill('#login input[name="email"]', account.email);
      await page.fill('#login input[name="password"]', PASSWORD);
      await page.click('#login button[type="submit"]');
      await page.waitForSelector(".shell .sidebar");
      return {
        page, context, errors,
        toasts: () => page.$$eval("#toasts .toast", (toasts) => toasts.map((toast) => ({ text: toast.textContent, bad: toast.classList.contains("bad") }))),
        wait_toast: (text) => page.waitForFunction((wanted) =>
          Array.from(document.querySelectorAll("#toasts .toast")).some((toast) => toast.textContent === wanted), text),
        /** Resolves once the channel's join has been answered count times (a rejoin counts again). */
        wait_joined,
      };
    },
    async stop() {
      for (const context of contexts) await context.close().catch(() => {});
      await browser.close().catch(() => {});
      if (handle) await stop(handle);
      await registries.stop();
    },
  };
  return { world };
}
