// The real calvora-backend for the journeys: a loopback port, a temporary data folder, the page
// built for that address, and the registry fixture servers behind it.
//   backend_for_journeys(options)  → { backend } ready to use, or { skip: reason }
//   backend.url, .data, .stop(), .service(method, route, { token, body }), .output()
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { freePort, start, stop, waitFor } from "../../shell/lib/processes.mjs";
import { start_registry_servers } from "./registries.mjs";

export const BACKEND_BIN = process.env.CALVORA_BACKEND_BIN;
export const REPO_ROOT = resolve(import.meta.dirname, "../../../..");
export const PUBLISHABLE_KEY = process.env.CALVORA_PUBLISHABLE_KEY ?? "sb_publishable_calvoraLocalDevelopmentKey00001";
export const SERVICE_PATH = "/functions/v1/calvora-reseller";

const START_TIMEOUT_MS = 20_000;
const PAGE_BUILD_TIMEOUT_MS = 120_000;

// The routes these journeys need; a backend answering "Route not found." for one of them is
// an older build without the reseller service.
const REQUIRED_ROUTES = [
  ["GET", "/me"],
  ["POST", "/register"],
  ["POST", "/company"],
  ["PUT", "/profile"],
  ["GET", "/partners"],
];

export function scratch(prefix) {
  const folder = mkdtempSync(join(tmpdir(), `calvora-onboarding-${prefix}-`));
  process.on("exit", () => rmSync(folder, { recursive: true, force: true }));
  return folder;
}

/** The page as the backend serves it to a browser, built for this backend's address. */
export function build_page(url) {
  const out = scratch("page");
  const build = spawnSync(process.execPath,
    [join(REPO_ROOT, "page/build.mjs"), "--out", out, "--backend-url", url, "--publishable-key", PUBLISHABLE_KEY, "--skip-typecheck"],
    { cwd: REPO_ROOT, encoding: "utf8", timeout: PAGE_BUILD_TIMEOUT_MS });
  if (build.status !== 0) throw new Error(`page build failed: ${build.stderr || build.stdout}`);
  return out;
}

async function call_service(url, method, route, { token, body } = {}) {
  const headers = { apikey: PUBLISHABLE_KEY };
  if (token) headers.Authorization = `Bearer ${token}`;
  if (body !== undefined) headers["Content-Type"] = "application/json";
  const response = await fetch(url + SERVICE_PATH + route, {
    method,
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(30_000),
  });
  const text = await response.text();
  let json = null;
  try {
    json = text ? JSON.parse(text) : null;
  } catch {
    // not JSON: the caller looks at the status
  }
  return { status: response.status, json, text };
}

async function missing_routes(url) {
  const missing = [];
  for (const [method, route] of REQUIRED_ROUTES) {
    const reply = await call_service(url, method, route, method === "GET" ? {} : { body: {} });
    if (reply.status === 404 && reply.json?.error === "Route not found.") missing.push(`${method} ${route}`);
  }
  return missing;
}

/**
 * Starts the backend, or says why the journeys cannot run: no binary given, or a binary that
 * does not serve the reseller routes yet.
 */
export async function backend_for_journeys({ port, env = {}, bin = BACKEND_BIN } = {}) {
  if (!bin) return { skip: "CALVORA_BACKEND_BIN is not set: these journeys need the real calvora-backend" };
  if (!existsSync(bin)) return { skip: `CALVORA_BACKEND_BIN names no file: ${bin}` };
  const listen_port = port ?? (await freePort());
  const url = `http://127.0.0.1:${listen_port}`;
  const registries = await start_registry_servers();
  const data = scratch("data");
  const page = build_page(url);
  const handle = start(bin, ["serve", "--data", data, "--listen", `127.0.0.1:${listen_port}`], {
    env: {
      ...process.env,
      CALVORA_PAGE_DIR: page,
      CALVORA_SITE_URL: url,
      CALVORA_PUBLISHABLE_KEY: PUBLISHABLE_KEY,
      CALVORA_AUTH_CONFIRM_EMAIL: "true",
      ...registries.env,
      ...env,
    },
  });
  const stop_all = async () => {
    await stop(handle);
    await registries.stop();
  };
  try {
    await waitFor("calvora-backend to answer", async () => (await call_service(url, "GET", "/me")).status > 0, START_TIMEOUT_MS);
  } catch (error) {
    await stop_all();
    throw new Error(`${error.message}\n--- backend output ---\n${handle.output()}`);
  }
  const missing = await missing_routes(url);
  if (missing.length > 0) {
    await stop_all();
    return { skip: `calvora-backend at ${bin} lacks the reseller routes ${missing.join(", ")}` };
  }
  return {
    backend: {
      url,
      bin,
      port: listen_port,
      data,
      registries,
      output: handle.output,
      service: (method, route, options) => call_service(url, method, route, options),
      stop: stop_all,
    },
  };
}
