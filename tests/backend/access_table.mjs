// backend/reseller/ACCESS.md as data, and what the backend's sources declare:
// the function, Auth and storage routes (`service.route(...)`, `router_.add(...)`) and the realtime row rules
// (`policy.owners_receive(...)`, `policy.administrators_receive(...)`), so that
// the access matrix covers every one of them and a new one without a row fails.
import { readFileSync, readdirSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
const BACKEND = join(ROOT, 'backend');
export const ACCESS_FILE = join(BACKEND, 'reseller/ACCESS.md');

// Which function a file's routes belong to, where it is not the reseller function.
const FUNCTION_OF_FILE = { 'reseller/password_reset.cpp': 'password-reset' };
const DEFAULT_FUNCTION = 'calvora-reseller';
// The services' own routers (`router_.add(...)`) and the table that lists their routes.
const ROUTER_OF_FILE = { 'auth/auth_service.cpp': 'auth', 'storage/storage_service.cpp': 'storage' };

function sourceFiles(dir, out = []) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) sourceFiles(path, out);
    else if (/\.(cpp|h)$/.test(entry.name)) out.push(path);
  }
  return out;
}

// `inline constexpr const char* kName = "value";` across the backend.
function stringConstants(files) {
  const constants = new Map();
  for (const file of files) {
    for (const m of readFileSync(file, 'utf8').matchAll(/constexpr\s+const\s+char\s*\*\s*(k\w+)\s*=\s*"([^"]*)"/g)) {
      constants.set(m[1], m[2]);
    }
  }
  return constants;
}

function argument(text, constants, where) {
  const literal = /^"([^"]*)"$/.exec(text.trim());
  if (literal) return literal[1];
  const value = constants.get(text.trim());
  if (value === undefined) throw new Error(`${where}: cannot resolve ${text.trim()}`);
  return value;
}

// { routes: [{ fn, method, route }], bindings: [{ table, type, owner }] } (owner: null for administrators)
export function declaredAccess() {
  const files = sourceFiles(BACKEND);
  const constants = stringConstants(files);
  const routes = [];
  const bindings = [];
  for (const file of files.filter((f) => f.endsWith('.cpp'))) {
    const name = relative(BACKEND, file);
    const text = readFileSync(file, 'utf8');
    for (const m of text.matchAll(/\b(service\.route|router_\.add)\(\s*("[A-Z]+")\s*,\s*("[^"]*"|k\w+)/g)) {
      const fn = m[1] === 'service.route' ? FUNCTION_OF_FILE[name] ?? DEFAULT_FUNCTION : ROUTER_OF_FILE[name];
      if (fn === undefined) continue;  // a router the matrix does not cover (see ROUTER_OF_FILE)
      routes.push({ fn, method: argument(m[2], constants, name), route: argument(m[3], constants, name) });
    }
    for (const m of text.matchAll(/\.owners_receive\(\s*([^,]+),\s*([^,]+),\s*([^)]+)\)/g)) {
      bindings.push({ table: argument(m[1], constants, name), type: argument(m[2], constants, name), owner: argument(m[3], constants, name) });
    }
    for (const m of text.matchAll(/\.administrators_receive\(\s*([^,]+),\s*([^)]+)\)/g)) {
      bindings.push({ table: argument(m[1], constants, name), type: argument(m[2], constants, name), owner: null });
    }
  }
  return { routes, bindings };
}

const key = (text) => text.trim().toLowerCase().replace(/\s+/g, '_');

// The tables of ACCESS.md by section: { 'calvora-reseller': { callers, rows: Map(row → {caller → cell}) }, ... }
export function accessTables(text = readFileSync(ACCESS_FILE, 'utf8')) {
  const tables = {};
  let section = null;
  let current = null;
  for (const line of text.split('\n')) {
    const heading = /^##\s+(.*)$/.exec(line);
    if (heading) {
      section = (/`([^`]+)`/.exec(heading[1])?.[1] ?? heading[1]).trim().toLowerCase();
      current = null;
      continue;
    }
    if (!line.startsWith('|')) {
      current = null;
      continue;
    }
    const cells = line.split('|').slice(1, -1).map((c) => c.trim());
    if (cells.every((c) => /^-+$/.test(c))) continue;
    if (!current) {
      current = { callers: cells.slice(1).map(key), rows: new Map() };
      tables[section] = current;
      continue;
    }
    if (current.rows.has(cells[0])) throw new Error(`ACCESS.md: ${section} has two rows for ${cells[0]}`);
    current.rows.set(cells[0], Object.fromEntries(current.callers.map((caller, i) => [caller, cells[i + 1] ?? ''])));
  }
  return tables;
}

// The refusal cells: { '403 admin': { status: 403, error: 'Calvora access required.' }, ... }
export function refusals(tables) {
  const legend = tables.refusals;
  if (!legend) throw new Error('ACCESS.md has no Refusals table');
  return Object.fromEntries([...legend.rows].map(([cell, row]) => [cell, { status: Number(row.status), error: row.message }]));
}

// A routes table's row name for a declared route: "GET /proof/:id"; the password-reset
// function's one route is "POST /".
export const rowName = ({ method, route }) => `${method} ${route}`;
