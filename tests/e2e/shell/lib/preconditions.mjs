// What the journeys need before anything starts: the shell binary, the built
// page and the X and WebDriver tools. A missing piece fails the run with the
// fix, instead of a timeout much later.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";

const TOOLS = [
  ["Xvfb", "xvfb"],
  ["WebKitWebDriver", "webkit2gtk-driver"],
  ["xdotool", "xdotool"],
  ["xprop", "x11-utils"],
  ["xwininfo", "x11-utils"],
];

export function checkPreconditions() {
  const problems = [];
  const binary = process.env.CALVORA_RESELLER_BIN;
  const pageDist = process.env.CALVORA_PAGE_DIST;
  if (!binary || !existsSync(binary)) problems.push(`CALVORA_RESELLER_BIN must name the built calvora-reseller (got ${binary ?? "nothing"})`);
  if (!pageDist || !existsSync(pageDist)) problems.push(`CALVORA_PAGE_DIST must name the built page folder (got ${pageDist ?? "nothing"})`);
  for (const [tool, pkg] of TOOLS) {
    try {
      execFileSync("sh", ["-c", `command -v ${tool}`], { stdio: "ignore" });
    } catch {
      problems.push(`${tool} is missing: apt-get install ${pkg}`);
    }
  }
  if (problems.length > 0) throw new Error(`the shell journeys cannot run:\n- ${problems.join("\n- ")}`);
}
