// Fixture servers standing in for the public company registries, one loopback HTTP server per
// registry, answering with the recorded example answers under the shared fixtures folder.
//   start_registry_servers()  → { env, requests, stop() }: env holds the CALVORA_REGISTRY_*_URL
//                               settings of the backend, requests every request received
//   load_fixtures(folder)     → [{ method, path, query, body, status, headers, reply }]
import { createServer } from "node:http";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

export const FIXTURES_DIR = process.env.CALVORA_REGISTRY_FIXTURES ?? new URL("../../../fixtures/registries", import.meta.url).pathname;

// Where each registry's requests begin, as the public services name them; the backend's
// base URL setting includes the prefix, so either way of joining base and route matches.
const REGISTRIES = [
  { setting: "CALVORA_REGISTRY_FR_URL", folder: "fr-recherche-entreprises", prefix: "" },
  { setting: "CALVORA_REGISTRY_PL_URL", folder: "pl-wl-api", prefix: "" },
  { setting: "CALVORA_REGISTRY_VIES_URL", folder: "eu-vies", prefix: "/taxation_customs/vies/rest-api" },
  { setting: "CALVORA_REGISTRY_GLEIF_URL", folder: "gleif", prefix: "/api/v1" },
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

async function serve(fixtures, requests) {
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, "http://fixture");
    const body = await read_body(request);
    requests.push({ method: request.method, url: request.url, body });
    const fixture = fixtures.find((candidate) => matches(candidate, request.method, url, body));
    if (!fixture) {
      response.writeHead(404, { "Content-Type": "application/json" });
      response.end(JSON.stringify({ error: "no fixture for this request" }));
      return;
    }
    const headers = { "Content-Type": "application/json", ...fixture.headers };
    response.writeHead(fixture.status, headers);
    response.end(fixture.reply === null || fixture.reply === undefined ? "" : JSON.stringify(fixture.reply));
  });
  await new Promise((resolve, reject) => server.listen(0, "127.0.0.1", resolve).on("error", reject));
  return server;
}

export async function start_registry_servers() {
  const requests = [];
  const servers = [];
  const env = {};
  for (const registry of REGISTRIES) {
    const folder = join(FIXTURES_DIR, registry.folder);
    if (!existsSync(folder)) continue;
    const server = await serve(load_fixtures(folder), requests);
    servers.push(server);
    env[registry.setting] = `http://127.0.0.1:${server.address().port}${registry.prefix}`;
  }
  return {
    env,
    requests,
    stop: () => Promise.all(servers.map((server) => new Promise((resolve) => server.close(resolve)))),
  };
}
