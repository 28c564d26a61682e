// The direction of the page's imports: the frame (core/) and the leaf modules never reach into a
// feature, and only a feature's install.ts hands anything to the frame, so that nothing is
// registered by importing a module.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { assemble_style, STYLE_SHEETS } from "../../page/styles.mjs";

const PAGE = resolve(import.meta.dirname, "../../page");

/** The frame's hooks a feature fills; only its install.ts may take them. */
const FRAME_HOOKS = [
  "register_screen", "register_account_status", "register_slice", "register_signed_out_view",
  "register_language_keeper", "on_dialog_closed", "set_update_check", "set_approval_tick",
  "set_live_updates_starter", "set_partner_count_loader", "set_refresh_sales", "set_activation_button_hook",
  "set_sales_panels", "on_sales_reloaded",
];

interface Import {
  readonly file: string;
  /** The imported module relative to page/ ("core/state"), or the package name. */
  readonly target: string;
  readonly names: string;
}

function sources(dir: string): string[] {
  return readdirSync(dir, { recursive: true, encoding: "utf8" })
    .filter((name) => name.endsWith(".ts") && !name.endsWith(".d.ts"))
    .map((name) => join(dir, name))
    .sort();
}

const IMPORT = /(?:import|export)\s+(type\s+)?([^;]*?)\s*from\s*"([^"]+)"|import\s*"([^"]+)"|import\(\s*"([^"]+)"\s*\)/g;

function imports_of(file: string): Import[] {
  const text = readFileSync(file, "utf8");
  const found: Import[] = [];
  for (const match of text.matchAll(IMPORT)) {
    const specifier = match[3] ?? match[4] ?? match[5] ?? "";
    const target = specifier.startsWith(".")
      ? relative(PAGE, resolve(dirname(file), specifier)).replace(/\.(ts|json)$/, "")
      : specifier;
    found.push({ file: relative(PAGE, file), target, names: match[2] ?? "" });
  }
  return found;
}

const ALL = sources(PAGE).flatMap(imports_of);
const folder_of = (path: string): string => path.split("/")[0] ?? "";

/** A feature is a folder that main.ts installs: it holds an install.ts. */
const FEATURES = readdirSync(PAGE)
  .filter((name) => statSync(join(PAGE, name)).isDirectory())
  .filter((name) => sources(join(PAGE, name)).some((file) => file === join(PAGE, name, "install.ts")))
  .sort();

/** Each folder that is not a feature, with the page folders it may import from. */
const ALLOWED: Readonly<Record<string, readonly string[]>> = {
  core: ["core", "i18n", "html", "product"],
  i18n: ["i18n", "html"],
  html: ["html"],
  product: ["product"],
  zip: ["zip"],
};

describe("page layout", () => {
  it("knows the features and installs each one from main.ts", () => {
    expect(FEATURES).toEqual(["admin", "brand", "dashboard", "onboarding", "sales", "update"]);
    const installed = ALL.filter((entry) => entry.file === "main.ts").map((entry) => entry.target);
    for (const feature of FEATURES) expect(installed).toContain(`${feature}/install`);
  });

  it.each(Object.entries(ALLOWED))("%s/ imports only from its own side of the page", (folder, allowed) => {
    const page_folders = new Set(readdirSync(PAGE));
    const crossing = ALL.filter((entry) => folder_of(entry.file) === folder)
      .filter((entry) => page_folders.has(folder_of(entry.target)) || entry.target === "main")
      .filter((entry) => !allowed.includes(folder_of(entry.target)))
      .map((entry) => `${entry.file} → ${entry.target}`);
    expect(crossing).toEqual([]);
  });

  it("lets no file under core/ import a feature", () => {
    const crossing = ALL.filter((entry) => folder_of(entry.file) === "core" && FEATURES.includes(folder_of(entry.target)))
      .map((entry) => `${entry.file} → ${entry.target}`);
    expect(crossing).toEqual([]);
  });

  it("lets no feature import another; features meet only through the frame", () => {
    const crossing = ALL.filter((entry) => FEATURES.includes(folder_of(entry.file)))
      .filter((entry) => FEATURES.includes(folder_of(entry.target)) && folder_of(entry.target) !== folder_of(entry.file))
      .map((entry) => `${entry.file} → ${entry.target}`);
    expect(crossing).toEqual([]);
  });

  it("hands the frame its hooks only from a feature's install.ts", () => {
    const hook = new RegExp(`\\b(${FRAME_HOOKS.join("|")})\\b`);
    const outside = ALL.filter((entry) => FEATURES.includes(folder_of(entry.file)))
      .filter((entry) => folder_of(entry.target) === "core" && hook.test(entry.names))
      .filter((entry) => !/^[a-z_]+\/install\.ts$/.test(entry.file))
      .map((entry) => `${entry.file}: ${entry.names}`);
    expect(outside).toEqual([]);
  });
});

describe("page style sheets", () => {
  const sheets = readdirSync(PAGE, { recursive: true, encoding: "utf8" }).filter((name) => name.endsWith(".css")).sort();

  it("assembles every sheet of the page once, the theme and the frame first", () => {
    expect([...STYLE_SHEETS].sort()).toEqual(sheets);
    expect(new Set(STYLE_SHEETS).size).toBe(STYLE_SHEETS.length);
    expect(STYLE_SHEETS.slice(0, 2)).toEqual(["core/base.css", "core/frame.css"]);
  });

  it("keeps each feature's sheet in its own folder", () => {
    for (const name of STYLE_SHEETS.slice(2)) expect(FEATURES).toContain(folder_of(name));
  });

  it("writes the sheets into style.css whole and in order", () => {
    const style = assemble_style(PAGE);
    let from = 0;
    for (const name of STYLE_SHEETS) {
      const text = readFileSync(join(PAGE, name), "utf8").trim();
      const at = style.indexOf(text, from);
      expect(at, name).toBeGreaterThanOrEqual(from);
      from = at + text.length;
    }
  });
});
