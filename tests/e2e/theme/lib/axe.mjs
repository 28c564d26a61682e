// axe-core run inside the page under test: the WCAG 2.2 A and AA rules only.
//   audit(page, screen)  → ["<screen> · <rule>: <help> (<targets>)", …], empty when clean
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
export const WCAG_TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22a", "wcag22aa"];
const TARGETS_SHOWN = 4;

export async function audit(page, screen) {
  if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.addScriptTag({ content: AXE_SOURCE });
  const violations = await page.evaluate(async (tags) => {
    const result = await window.axe.run(document, { runOnly: { type: "tag", values: tags }, resultTypes: ["violations"] });
    return result.violations.map((violation) => ({
      id: violation.id,
      help: violation.help,
      targets: violation.nodes.map((node) => `${node.target.join(" ")}${node.any[0]?.message ? ` [${node.any[0].message}]` : ""}`),
    }));
  }, WCAG_TAGS);
  return violations.map(({ id, help, targets }) =>
    `${screen} · ${id}: ${help} (${targets.slice(0, TARGETS_SHOWN).join("; ")}${targets.length > TARGETS_SHOWN ? `; +${targets.length - TARGETS_SHOWN}` : ""})`);
}
