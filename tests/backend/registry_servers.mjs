// Fixture servers standing in for the public company registries, one loopback HTTP server per
// registry, answering with the recorded example answers under tests/fixtures/registries.
//   start_registry_servers()  → { env, requests, answer(name, fn), close(name), stop() }:
//                               env holds the CALVORA_REGISTRY_*_URL settings of the backend,
//                               requests every request received (with its registry `name`),
//                               answer() puts a function in front of a registry's fixtures
//                               (return {status, body} or {raw}, "hang", a function that writes
//                               the raw answer itself, or undefined for the fixtures), close() shuts one registry down (connection refused)
//   load_fixtures(folder)     → [{ method, path, query, body, status, headers, reply }]
import { createServer } from "node:http";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

export const FIXTURES_DIR = process.env.CALVORA_REGISTRY_FIXTURES ?? new URL("../fixtures/registries", import.meta.url).pathname;

// Where each registry's requests begin, as the public services name them; the backend's
// base URL setting includes the prefix, so either way of joining base and route matches.
const REGISTRIES = [
  { name: "fr", setting: "CALVORA_REGISTRY_FR_URL", folder: "fr-recherche-entreprises", prefix: "" },
  { name: "pl", setting: "CALVORA_REGISTRY_PL_URL", folder: "pl-wl-api", prefix: "" },
  { name: "vies", setting: "CALVORA_REGISTRY_VIES_URL", folder: "eu-vies", prefix: "/taxation_customs/vies/rest-api" },
  { name: "gleif", setting: "CALVORA_REGISTRY_GLEIF_URL", folder: "gleif", prefix: "/api/v1" },
];

// Paging and dates vary with the caller and the day; they never choose the answer.
const IGNORED_QUERY = new Set(["page", "per_page", "date", "page[size]", "page[number]", "minimal", "include"]);

function entry(request, answer) {
  const url = new URL(typeof request === "string" ? request : request.path ?? "/", "http://fixture");
  const query = { ...Object.fromEntries(url.searchParams), ...(typeof request === "object" ? request.query ?? {} : {}) };
  return {
    method: (typeof request === "object" && request.method) || "GET",
    path: url.pathname,
    query,
    body: typeof request === "object" ? request.body ?? null : null,
    status: answer.status ?? 200,
    headers: answer.headers ?? {},
    reply: answer.body,
  };
}

export function load_fixtures(folder) {
  const entries = [];
  for (const name of readdirSync(folder).filter((file) => file.endsWith(".json")).sort()) {
    const fixture = JSON.parse(readFileSync(join(folder, name), "utf8"));
    if (fixture.request && fixture.response) entries.push(entry(fixture.request, fixture.response));
    // Error catalogues: each answer names its own request path; one shared request is ambiguous.
    for (const answer of fixture.responses ?? []) {
      if (typeof answer.request === "string" && answer.request.startsWith("/")) entries.push(entry(answer.request, answer));
    }
  }
  return entries;
}

function same_path(wanted, asked) {
  return wanted === asked || asked.endsWith(wanted) || wanted.endsWith(asked);
}

function matches(fixture, method, url, body) {
  if (fixture.method !== method || !same_path(fixture.path, url.pathname)) return false;
  for (const [key, value] of Object.entries(fixture.query)) {
    if (!IGNORED_QUERY.has(key) && url.searchParams.get(key) !== String(value)) return false;
  }
  if (fixture.body && typeof fixture.body === "object") {
    for (const [key, value] of Object.entries(fixture.body)) if (body?.[key] !== value) return false;
  }
  return true;
}

function read_body(request) {
  return new Promise((resolve) => {
    let text = "";
    request.on("data", (chunk) => (text += chunk));
    request.on("end", () => {
      try {
        resolve(text ? JSON.parse(text) : null);
      } catch {
        resolve(null);
      }
    });
  });
}

function reply_with(response, { status = 200, headers = {}, body, raw }) {
  response.writeHead(status, { "Content-Type": "application/json", ...headers });
  if (raw !== undefined) response.end(raw);
  else response.end(body === null || body === undefined ? "" : JSON.stringify(body));
}

async function serve(name, fixtures, requests, overrides) {
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, "http://fixture");
    const body = await read_body(request);
    const seen = { name, method: request.method, url: request.url, body };
    requests.push(seen);
    const override = overrides.get(name)?.(seen);
    if (override === "hang") return;  // never answers; the connection is cut on stop()
    if (typeof override === "function") return override(response);  // writes (or breaks) the answer itself
    if (override) return reply_with(response, override);
    const fixture = fixtures.find((candidate) => matches(candidate, request.method, url, body));
    if (!fixture) return reply_with(response, { status: 404, body: { error: "no fixture for this request" } });
    reply_with(response, { status: fixture.status, headers: fixture.headers, body: fixture.reply });
  });
  await new Promise((resolve, reject) => server.listen(0, "127.0.0.1", resolve).on("error", reject));
  return server;
}

function close_server(server) {
  return new Promise((resolve) => {
    server.close(resolve);
    server.closeAllConnections();
  });
}

export async function start_registry_servers() {
  const requests = [];
  const servers = new Map();
  const overrides = new Map();
  const env = {};
  for (const registry of REGISTRIES) {
    const folder = join(FIXTURES_DIR, registry.folder);
    if (!existsSync(folder)) continue;
    const server = await serve(registry.name, load_fixtures(folder), requests, overrides);
    servers.set(registry.name, server);
    env[registry.setting] = `http://127.0.0.1:${server.address().port}${registry.prefix}`;
  }
  return {
    env,
    requests,
    answer: (name, fn) => (fn ? overrides.set(name, fn) : overrides.delete(name)),
    close: async (name) => {
      const server = servers.get(name);
      servers.delete(name);
      if (server) await close_server(server);
    },
    stop: () => Promise.all([...servers.values()].map(close_server)),
  };
}
