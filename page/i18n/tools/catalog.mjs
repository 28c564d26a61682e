#!/usr/bin/env node
// Keeps page/i18n/catalog/<code>.json in step with the page's text pairs and key families.
//   node page/i18n/tools/catalog.mjs            rewrite the tables that differ, print completion
//   node page/i18n/tools/catalog.mjs --check    change nothing; exit 1 when a table differs or a
//                                               translated table is incomplete (coverage.mjs)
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
import { coverage_lines, is_complete, table_coverage } from "./coverage.mjs";
import {
  build_table, catalogue_keys, completion, describe_difference, IDENTITY_LANGUAGE, PAIR_LANGUAGE, parse_table,
  serialize_table,
} from "./tables.mjs";

const ALLOWED_FILE = "untranslated_allowed.json";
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
  const allowed_path = join(i18n, ALLOWED_FILE);
  const allowed = existsSync(allowed_path) ? read_json(allowed_path) : {};
  const scanned = collect_pairs(page_dir);
  const { keys, extra_keys, problems } = catalogue_keys(scanned.pairs, families);
  problems.unshift(...scanned.problems);
  const tables = [];
  for (const { code, label, locale } of languages) {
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
    const table = { code, label, locale, path, name, entries, old, wanted, in_sync: text === wanted, exists: text !== null };
    table.coverage = coverage_of(table, allowed);
    tables.push(table);
  }
  return { tables, problems, pairs: scanned.pairs.length, files: scanned.files, keys: keys.length };
}

// English is the keys themselves; French comes from the page's pairs, so only its
// placeholders can be wrong (a pair written with different placeholders in its two texts).
function coverage_of(table, allowed) {
  if (table.code === IDENTITY_LANGUAGE) return null;
  const coverage = table_coverage({ ...table, old: table.code === PAIR_LANGUAGE ? new Map(table.entries) : table.old }, allowed);
  if (table.code === PAIR_LANGUAGE) coverage.same = [];
  return coverage;
}

function report_coverage(tables, err) {
  const coverages = tables.map((t) => t.coverage).filter((c) => c !== null);
  const incomplete = coverages.filter((c) => !is_complete(c));
  if (incomplete.length === 0) return true;
  const labels = new Map(tables.map((t) => [t.code, t.label]));
  err(`catalog: ${incomplete.length} table(s) incomplete`);
  for (const line of coverage_lines(incomplete, (code) => labels.get(code))) err(`  ${line}`);
  err(`catalog: a key that rightly stays in English goes in i18n/${ALLOWED_FILE}`);
  return false;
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
    if (stale.length > 0) err("catalog: run `npm run catalog` to bring the tables up to date");
    const complete = report_coverage(plan.tables, err);
    if (stale.length > 0 || !complete) return 1;
    out("catalog: every table is in sync and complete");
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
