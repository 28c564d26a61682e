// The sales journeys' world: the real calvora-backend on a loopback port with a scratch data
// folder and the page built for its address, an administrator, and one reseller company
// signed up, confirmed by e-mail, registered and approved through the review desk. The backend
// can be restarted on the same folder and port (a crashed server coming back).
//   sales_world({ port, env })  → { world } or { skip: reason }
//   world.url, .data, .service(method, route, { token, body }), .restart(env), .stop()
//   world.admin, world.reseller: { email, password }; world.token(account)
import { existsSync } from "node:fs";

import { access_token, approve_reseller, confirmed_account, create_admin, registration_of } from "../../onboarding/lib/accounts.mjs";
import { BACKEND_BIN, build_page, PUBLISHABLE_KEY, scratch, SERVICE_PATH } from "../../onboarding/lib/backend.mjs";
import { start_registry_servers } from "../../onboarding/lib/registries.mjs";
import { freePort, start, stop, waitFor } from "../../shell/lib/processes.mjs";

const START_TIMEOUT_MS = 20_000;

export const ADMIN = { email: "review@calvora.test", password: "review desk password" };
export const RESELLER = { email: "atelier@garage-martin.fr", password: "correct horse battery staple" };
export const PROFILE = {
  legal_name: "Garage Martin & Fils SARL", trade_name: "Garage Martin & Fils", address: "3 rue des Lilas",
  postal_code: "69003", city: "Lyon", country: "FR", company_number: "912345675", tax_number: "",
  legal_representative: "Jeanne Martin", email: "billing@garage-martin.fr", phone: "", contact_name: "",
};

async function call_service(url, method, route, { token, body, form } = {}) {
  const headers = { apikey: PUBLISHABLE_KEY };
  if (token) headers.Authorization = `Bearer ${token}`;
  if (body !== undefined) headers["Content-Type"] = "application/json";
  const response = await fetch(url + SERVICE_PATH + route, {
    method, headers, body: form ?? (body === undefined ? undefined : JSON.stringify(body)), signal: AbortSignal.timeout(60_000),
  });
  const bytes = Buffer.from(await response.arrayBuffer());
  let json = null;
  try {
    json = JSON.parse(bytes.toString("utf8"));
  } catch {
    // bytes: the caller looks at them
  }
  return { status: response.status, json, bytes, text: bytes.toString("utf8") };
}

export async function sales_world({ port, env = {} } = {}) {
  if (!BACKEND_BIN) return { skip: "CALVORA_BACKEND_BIN is not set: these journeys need the real calvora-backend" };
  if (!existsSync(BACKEND_BIN)) return { skip: `CALVORA_BACKEND_BIN names no file: ${BACKEND_BIN}` };
  const listen_port = port ?? (await freePort());
  const url = `http://127.0.0.1:${listen_port}`;
  const registries = await start_registry_servers();
  const data = scratch("sales-data");
  const page = build_page(url);
  const base_env = {
    ...process.env, CALVORA_PAGE_DIR: page, CALVORA_SITE_URL: url, CALVORA_PUBLISHABLE_KEY: PUBLISHABLE_KEY,
    CALVORA_AUTH_CONFIRM_EMAIL: "true", ...registries.env,
  };
  let handle = null;
  const launch = async (extra) => {
    handle = start(BACKEND_BIN, ["serve", "--data", data, "--listen", `127.0.0.1:${listen_port}`], { env: { ...base_env, ...extra } });
    try {
      await waitFor("calvora-backend to answer", async () => (await call_service(url, "GET", "/me")).status > 0, START_TIMEOUT_MS);
    } catch (error) {
      throw new Error(`${error.message}\n--- backend output ---\n${handle.output()}`);
    }
  };
  const world = {
    url, data, port: listen_port, bin: BACKEND_BIN, admin: ADMIN, reseller: RESELLER,
    service: (method, route, options) => call_service(url, method, route, options),
    token: (account) => access_token(world, account.email, account.password),
    output: () => handle?.output() ?? "",
    exited: () => handle?.exited,
    restart: async (extra = {}) => {
      if (handle) await stop(handle);
      await launch({ ...env, ...extra });
    },
    stop: async () => {
      if (handle) await stop(handle);
      await registries.stop();
    },
  };
  try {
    await launch(env);
    create_admin(world, ADMIN.email, ADMIN.password);
    await confirmed_account(world, RESELLER.email, RESELLER.password, registration_of(PROFILE));
    const token = await world.token(RESELLER);
    const registered = await world.service("POST", "/register", { token, body: registration_of(PROFILE) });
    if (registered.status !== 200) throw new Error(`POST /register: ${registered.status} ${registered.text}`);
    await approve_reseller(world, await world.token(ADMIN), PROFILE.legal_name);
  } catch (error) {
    await world.stop();
    throw error;
  }
  return { world };
}

let receipt_counter = 0;
/** A small PDF receipt, different every time: the service refuses a receipt sent twice. */
export function receipt_pdf(tag = "") {
  receipt_counter += 1;
  return Buffer.from(`%PDF-1.4\n% transfer receipt ${process.pid} ${Date.now()} ${receipt_counter} ${tag}\n%%EOF\n`);
}

/** A finished sale recorded through the service as the page sends it (for the shell and the benchmark). */
export async function sale_through_service(world, token, { email, first_name = "Marie", last_name = "Curie", kind = "new", plan = "start" }) {
  const quote = await world.service("POST", "/quote", { token, body: { email, kind, plan } });
  if (quote.status !== 200) throw new Error(`POST /quote: ${quote.status} ${quote.text}`);
  const form = new FormData();
  form.append("file", new Blob([receipt_pdf(email)], { type: "application/pdf" }), "receipt.pdf");
  const proof = await world.service("POST", "/proof", { token, form });
  if (proof.status !== 200) throw new Error(`POST /proof: ${proof.status} ${proof.text}`);
  const me = await world.service("GET", "/me", { token });
  const body = {
    id: crypto.randomUUID(), first_name, last_name, email, kind, plan, proof_id: proof.json.proof.id,
    transfer_date: new Date().toISOString().slice(0, 10), transfer_cents: quote.json.pricing.total_cents, attested: true,
    terms_version: me.json.declaration.version, language: "en",
  };
  const activated = await world.service("POST", "/activate", { token, body });
  if (activated.status !== 200) throw new Error(`POST /activate: ${activated.status} ${activated.text}`);
  return { body, result: activated.json };
}
