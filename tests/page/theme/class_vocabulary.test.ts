// The style sheets and the page's markup speak one class vocabulary: every class a sheet styles
// is written somewhere in the page's code, and every class the code puts on an element has a
// rule, except the few that only name an element for scripts and tests (and those stay unstyled).
import { readdirSync, readFileSync } from "node:fs";
import { join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { STYLE_SHEETS } from "../../../page/styles.mjs";

const PAGE = resolve(import.meta.dirname, "../../../page");

/** Classes that carry no look: each only names an element for the page's tests. */
const HOOKS: Readonly<Record<string, string>> = {
  "sales-table": "the sales table, found by the sales checks and the drawing benchmark",
  "sales-empty": "the sales panel's empty state, told apart from other empty states",
  "purchase-line": "the review dialog's purchase prices line",
};

const strip_comments = (text: string): string => text.replace(/\/\*[\s\S]*?\*\//g, "").replace(/^\s*\/\/.*$/gm, "");

/** Each styled class with the sheet that styles it. */
export function sheet_classes(sheets: ReadonlyArray<{ name: string; text: string }>): Map<string, string> {
  const found = new Map<string, string>();
  for (const { name, text } of sheets) {
    for (const match of strip_comments(text).matchAll(/([^{};]+)\{/g)) {
      const prelude = (match[1] ?? "").trim();
      if (prelude.startsWith("@")) continue;
      for (const name_match of prelude.replace(/"[^"]*"/g, "").matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)) {
        found.set(name_match[1] ?? "", name);
      }
    }
  }
  return found;
}

/** The values of class="…" attributes, read past quotes inside ${…} interpolations. */
function class_attributes(text: string): string[] {
  const values: string[] = [];
  for (let at = text.indexOf('class="'); at >= 0; at = text.indexOf('class="', at + 1)) {
    let depth = 0;
    let end = at + 7;
    for (; end < text.length; end++) {
      if (text.startsWith("${", end)) {
        depth += 1;
        end += 1;
      } else if (depth > 0 && text[end] === "}") depth -= 1;
      else if (depth === 0 && (text[end] === '"' || text[end] === "\n")) break;
    }
    values.push(text.slice(at + 7, end));
  }
  return values;
}

export interface MarkupClasses {
  /** Classes put on elements, each with the first file that does it. */
  readonly used: Map<string, string>;
  /** Prefixes of classes completed at run time (class="banner-${id}"). */
  readonly prefixes: Set<string>;
  /** Every word of the code, for classes named in other ways (a table of class names). */
  readonly words: Set<string>;
}

export function markup_classes(files: ReadonlyArray<{ name: string; text: string }>): MarkupClasses {
  const used = new Map<string, string>();
  const prefixes = new Set<string>();
  const words = new Set<string>();
  for (const { name, text: raw } of files) {
    const text = strip_comments(raw);
    for (const word of text.matchAll(/[A-Za-z_][\w-]*/g)) words.add(word[0]);
    const add = (list: string): void => {
      for (const token of list.split(/\s+/)) if (/^[a-z][\w-]*$/i.test(token) && !used.has(token)) used.set(token, name);
    };
    const literals = (code: string): string[] => Array.from(code.matchAll(/["'`]([^"'`$]*)["'`]/g), (m) => m[1] ?? "");
    for (const value of class_attributes(text)) {
      for (const prefix of value.matchAll(/([\w-]+-)\$\{/g)) prefixes.add(prefix[1] ?? "");
      add(value.replace(/[\w-]*\$\{[^}]*\}/g, " "));
      for (const part of value.matchAll(/\$\{[^}]*\}/g)) literals(part[0]).forEach(add);
    }
    for (const match of text.matchAll(/classList\.(?:add|remove|toggle|contains)\(([^)]*)\)/g)) literals(match[1] ?? "").forEach(add);
    for (const match of text.matchAll(/className\s*=\s*["'`]([^"'`]*)["'`]/g)) add((match[1] ?? "").replace(/\$\{[^}]*\}/g, " "));
  }
  return { used, prefixes, words };
}

function page_files(): Array<{ name: string; text: string }> {
  const names = readdirSync(PAGE, { recursive: true, encoding: "utf8" })
    .filter((name) => (name.endsWith(".ts") && !name.endsWith(".d.ts")) || name === "index.html")
    .sort();
  return names.map((name) => ({ name, text: readFileSync(join(PAGE, name), "utf8") }));
}

const SHEETS = STYLE_SHEETS.map((name) => ({ name, text: readFileSync(join(PAGE, name), "utf8") }));
const STYLED = sheet_classes(SHEETS);
const MARKUP = markup_classes(page_files());

describe("the class vocabulary", () => {
  it("styles no class that the page never writes", () => {
    const unused = Array.from(STYLED)
      .filter(([name]) => !MARKUP.words.has(name) && !Array.from(MARKUP.prefixes).some((prefix) => name.startsWith(prefix)))
      .map(([name, sheet]) => `.${name} in ${sheet}`);
    expect(unused).toEqual([]);
  });

  it("has a rule for every class the page puts on an element", () => {
    const unstyled = Array.from(MARKUP.used)
      .filter(([name]) => !STYLED.has(name) && !(name in HOOKS))
      .map(([name, file]) => `${name} (${relative(".", file)})`);
    expect(unstyled).toEqual([]);
  });

  it("keeps its hooks unstyled and in use", () => {
    for (const hook of Object.keys(HOOKS)) {
      expect(STYLED.has(hook), `.${hook} is styled`).toBe(false);
      expect(MARKUP.used.has(hook), `${hook} is on no element`).toBe(true);
    }
  });

  it("reads classes the way the page writes them", () => {
    const markup = markup_classes([{
      name: "sample.ts",
      text: 'html = `<div class="panel ${open ? "open" : ""} banner-${id}">`; el.classList.toggle("drag", on);\n// class="ignored"',
    }]);
    expect(Array.from(markup.used.keys()).sort()).toEqual(["drag", "open", "panel"]);
    expect(Array.from(markup.prefixes)).toEqual(["banner-"]);
    const styled = sheet_classes([{ name: "s.css", text: '/* .gone {} */ .a > .b:hover, [data-x=".c"] .d { x: 1.5px } @media (max-width: 850px) { .e { y: 0 } }' }]);
    expect(Array.from(styled.keys()).sort()).toEqual(["a", "b", "d", "e"]);
  });
});
