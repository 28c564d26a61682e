// Accounts the journeys need besides the one the browser creates: an administrator made with
// the backend's own command line, sign-ins and sign-ups over the Auth API, and the approval of
// a reseller company through the service as the review desk sends it.
import { spawnSync } from "node:child_process";

import { PUBLISHABLE_KEY } from "./backend.mjs";
import { wait_for_link } from "./outbox.mjs";

export const CONFIRMATION_LINK = /\/auth\/v1\/verify|confirm/i;
export const RESET_LINK = /[?&]token=[0-9a-fA-F]{64}(?:&|#|$)/;

export function create_admin(backend, email, password) {
  const run = spawnSync(backend.bin, ["admin", "create", "--email", email, "--data", backend.data], {
    input: `${password}\n`,
    encoding: "utf8",
    timeout: 30_000,
  });
  if (run.status !== 0) throw new Error(`admin create failed (${run.status}): ${run.stderr}`);
}

async function auth(backend, path, body) {
  const response = await fetch(`${backend.url}/auth/v1${path}`, {
    method: "POST",
    headers: { apikey: PUBLISHABLE_KEY, Authorization: `Bearer ${PUBLISHABLE_KEY}`, "Content-Type": "application/json" },
    body: JSON.stringify(body),
    signal: AbortSignal.timeout(30_000),
  });
  const json = await response.json().catch(() => null);
  if (!response.ok) throw new Error(`${path}: ${response.status} ${JSON.stringify(json)}`);
  return json;
}

export async function access_token(backend, email, password) {
  return (await auth(backend, "/token?grant_type=password", { email, password })).access_token;
}

/** A confirmed account whose sign-up carried a registration request, as the sign-up form sends it. */
export async function confirmed_account(backend, email, password, registration) {
  await auth(backend, "/signup", { email, password, data: registration ? { reseller_registration: registration } : {} });
  const link = await wait_for_link(backend.data, { to: email, pattern: CONFIRMATION_LINK });
  await open_link(link);
}

/** Follows a link from an e-mail the way a mail reader's browser does. */
export async function open_link(link) {
  const response = await fetch(link, { redirect: "follow", signal: AbortSignal.timeout(30_000) });
  if (response.status >= 400) throw new Error(`${link}: ${response.status}`);
  return response;
}

export async function approve_reseller(backend, admin_token, legal_name) {
  const list = await backend.service("GET", "/partners", { token: admin_token });
  if (list.status !== 200) throw new Error(`GET /partners: ${list.status} ${list.text}`);
  const partner = (list.json?.partners ?? []).find((candidate) => candidate.profile?.legal_name === legal_name);
  if (!partner) throw new Error(`no partner named ${legal_name}: ${list.text}`);
  const decision = await backend.service("PUT", "/partners", {
    token: admin_token,
    body: { id: partner.user_id, status: "active", confirmed: true, updated_at: partner.updated_at },
  });
  if (decision.status !== 200) throw new Error(`PUT /partners: ${decision.status} ${decision.text}`);
  return decision.json;
}

export function registration_of(profile, language = "en") {
  return { profile, authorized: true, lookup_number: "", lookup_country: "", language };
}
