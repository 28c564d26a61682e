#!/usr/bin/env node
// Keeps page/i18n/catalog/<code>.json in step with the page's text pairs and key families.
//   node page/i18n/tools/catalog.mjs            rewrite the tables that differ, print completion
//   node page/i18n/tools/catalog.mjs --check    change nothing; exit 1 when a table differs
//   --page DIR                                  another page tree (the tests use a scratch copy)
//
// Translations already present for a key are kept; en and fr are rebuilt from the
// sources every time. Any problem (unreadable table, two French texts for one English
// text, a localize() call without literal texts) stops the run before anything is written.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { collect_pairs } from "./pairs.mjs";
import {
  build_table, catalogue_keys, completion, describe_difference, parse_table, serialize_table,
} from "./tables.mjs";

const default_page = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");

function read_json(path) {
  try {
    return JSON.parse(readFileSync(path, "utf8"));
  } catch (error) {
    throw new Error(`${path}: ${error.message}`);
  }
}

// Everything the run decides, with no output and no writing.
export function plan_catalogue(page_dir) {
  const i18n = join(page_dir, "i18n");
  const languages = read_json(join(i18n, "languages.json"));
  const families = read_json(join(i18n, "catalog_keys.json"));
  const scanned = collect_pairs(page_dir);
  const { keys, extra_keys, problems } = catalogue_keys(scanned.pairs, families);
  problems.unshift(...scanned.problems);
  const tables = [];
  for (const { code, label } of languages) {
    const path = join(i18n, "catalog", `${code}.json`);
    const name = `catalog/${code}.json`;
    let text = null;
    let old = new Map();
    if (existsSync(path)) {
      text = readFileSync(path, "utf8");
      try {
        old = parse_table(text, name);
      } catch (error) {
        problems.push(error.message);
      }
    }
    const entries = build_table(code, keys, extra_keys, old);
    const wanted = serialize_table(entries);
    tables.push({ code, label, path, name, entries, old, wanted, in_sync: text === wanted, exists: text !== null });
  }
  return { tables, problems, pairs: scanned.pairs.length, files: scanned.files, keys: keys.length };
}

function report_completion(tables, out) {
  for (const { code, label, entries } of tables) {
    const { translated, total } = completion(entries);
    const percent = total === 0 ? 100 : Math.floor((translated * 100) / total);
    out(`  ${code.padEnd(3)} ${label.padEnd(18)} ${String(translated).padStart(5)} / ${total}  ${percent}%`);
  }
}

export function run(argv, out = console.log, err = console.error) {
  const { values } = parseArgs({
    args: argv,
    options: { check: { type: "boolean", default: false }, page: { type: "string" } },
  });
  const page_dir = resolve(values.page ?? default_page);
  let plan;
  try {
    plan = plan_catalogue(page_dir);
  } catch (error) {
    err(`catalog: ${error.message}`);
    return 2;
  }
  if (plan.problems.length > 0) {
    for (const problem of plan.problems) err(`catalog: ${problem}`);
    err(values.check ? "catalog: check failed" : "catalog: nothing written");
    return 1;
  }
  const stale = plan.tables.filter((t) => !t.in_sync);
  out(`catalog: ${plan.keys} keys, ${plan.pairs} text pairs in ${plan.files} page files`);
  if (values.check) {
    for (const table of stale) {
      err(`catalog: ${table.name} is out of sync`);
      const lines = table.exists ? describe_difference(table.entries, table.old) : ["the file is missing"];
      for (const line of lines) err(`  ${line}`);
    }
    if (stale.length > 0) {
      err("catalog: run `npm run catalog` to bring the tables up to date");
      return 1;
    }
    out("catalog: every table is in sync");
    return 0;
  }
  mkdirSync(join(page_dir, "i18n", "catalog"), { recursive: true });
  for (const table of stale) writeFileSync(table.path, table.wanted);
  out(`catalog: ${stale.length} table(s) updated`);
  report_completion(plan.tables, out);
  return 0;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  process.exitCode = run(process.argv.slice(2));
}
