// Shared pieces of the benchmarks: a private Xvfb display, process-tree memory,
// and medians. Every figure is printed beside its baseline from the same run.
import { spawn } from "node:child_process";
import { existsSync, readFileSync, readdirSync } from "node:fs";

export async function start_xvfb(screen = "1920x1080x24") {
  for (let display = 140; display < 200; display++) {
    if (existsSync(`/tmp/.X${display}-lock`)) continue;
    const proc = spawn("Xvfb", [`:${display}`, "-screen", "0", screen, "-nolisten", "tcp"], { stdio: "ignore" });
    for (let i = 0; i < 50; i++) {
      await sleep(100);
      if (existsSync(`/tmp/.X11-unix/X${display}`)) return { display: `:${display}`, proc };
    }
    proc.kill("SIGKILL");
  }
  throw new Error("no free X display");
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

export function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

function children_of(pid) {
  const result = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (ppid === pid) result.push(Number(entry));
    } catch {
      // the process ended while we looked
    }
  }
  return result;
}

export function process_tree(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...children_of(all[i]));
  return all;
}

// The tree's PSS by process name, in MiB, each split into anonymous memory and mapped files
// (the libraries' pages a process has touched): {name: {pss, anon, file}}.
export function tree_pss_by_process(pid) {
  const by_name = {};
  for (const p of process_tree(pid)) {
    try {
      const rollup = readFileSync(`/proc/${p}/smaps_rollup`, "utf8");
      const kib = (key) => Number(rollup.match(new RegExp(`^${key}:\\s+(\\d+)`, "m"))?.[1] ?? 0);
      const name = readFileSync(`/proc/${p}/comm`, "utf8").trim();
      const entry = (by_name[name] ??= { pss: 0, anon: 0, file: 0 });
      entry.pss += kib("Pss") / 1024;
      entry.anon += kib("Pss_Anon") / 1024;
      entry.file += kib("Pss_File") / 1024;
    } catch {
      // gone
    }
  }
  return by_name;
}

// Proportional set size (shared pages split between sharers) summed over the tree, in MiB.
export function tree_pss_mib(pid) {
  return Object.values(tree_pss_by_process(pid)).reduce((sum, entry) => sum + entry.pss, 0);
}

export function ratio(a, b) {
  return (a / b).toFixed(2);
}
