// Cold start to the sign-in screen painted, and the memory of all the shell's
// processes, beside a bare WebKitGTK window showing a static page built here.
import { spawn } from "node:child_process";
import { mkdtempSync, writeFileSync, rmSync, copyFileSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { median, process_tree, ratio, sleep, start_xvfb, tree_pss_by_process, tree_pss_mib } from "./lib.mjs";

const RUNS = Number(process.env.BENCH_STARTUP_RUNS ?? 7);
const SETTLE_MS = 1500;
// After the first paint the page's start-up garbage is collected and handed back to the
// system a second or two later; the memory is read once the tree's PSS holds still.
const SAMPLE_MS = 250;
const STEADY_SAMPLES = 8;
const STEADY_MIB = 0.25;
const STEADY_LIMIT_MS = 10000;
const TIMEOUT_MS = 30000;

function static_page(dir, page_dist) {
  mkdirSync(join(dir, "fonts"), { recursive: true });
  for (const f of ["fonts/inter-latin.woff2", "fonts/inter-latin-ext.woff2", "fonts/inter.css", "calvora-logo.png"]) {
    copyFileSync(join(page_dist, f), join(dir, f));
  }
  const path = join(dir, "index.html");
  writeFileSync(path, `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Bare</title>
<link rel="stylesheet" href="fonts/inter.css"><style>body{margin:0;background:#0b0e14;color:#eef2f8;
font:14px Inter,sans-serif}main{display:grid;grid-template-columns:1fr 1fr;min-height:100vh}
section{padding:48px}img{width:72px}</style></head><body><main><section><img src="calvora-logo.png" alt="">
<h1>Resell Calvora.</h1><p>The professional ECU file software.</p></section><section><form>
<label>Email address<input type="email"></label><label>Password<input type="password"></label>
<button>Sign in</button></form></section></main></body></html>`);
  return path;
}

async function one_run(command, args, env) {
  const started = performance.now();
  const proc = spawn(command, args, { env, stdio: ["ignore", "ignore", "pipe"] });
  let painted_at = null;
  let buffer = "";
  const painted = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${command}: no paint within ${TIMEOUT_MS} ms`)), TIMEOUT_MS);
    proc.stderr.on("data", (chunk) => {
      buffer += chunk;
      if (painted_at === null && /first-paint/.test(buffer)) {
        painted_at = performance.now();
        clearTimeout(timer);
        resolve();
      }
    });
    proc.on("exit", (code) => reject(new Error(`${command} exited (${code}) before painting: ${buffer}`)));
  });
  await painted;
  await sleep(SETTLE_MS);
  const early_pss = tree_pss_mib(proc.pid);
  const pss = await steady_pss(proc.pid, early_pss);
  const processes = process_tree(proc.pid).length;
  const by_process = tree_pss_by_process(proc.pid);
  proc.kill("SIGTERM");
  await new Promise((r) => proc.once("exit", r));
  return { ms: painted_at - started, pss, early_pss, processes, by_process };
}

/** The tree's PSS once STEADY_SAMPLES readings in a row stay within STEADY_MIB (or at the time limit). */
async function steady_pss(pid, first) {
  const samples = [first];
  for (let waited = 0; waited < STEADY_LIMIT_MS; waited += SAMPLE_MS) {
    const last = samples.slice(-STEADY_SAMPLES);
    if (last.length === STEADY_SAMPLES && Math.max(...last) - Math.min(...last) <= STEADY_MIB) break;
    await sleep(SAMPLE_MS);
    samples.push(tree_pss_mib(pid));
  }
  return samples.at(-1);
}

export async function bench_startup({ shell_bin, bare_bin, page_dist }) {
  const x = await start_xvfb();
  const work = mkdtempSync(join(tmpdir(), "calvora-bench-"));
  try {
    const page = static_page(join(work, "static"), page_dist);
    const env = {
      ...process.env, DISPLAY: x.display, GDK_BACKEND: "x11", WEBKIT_DISABLE_DMABUF_RENDERER: "1",
      NO_AT_BRIDGE: "1", XDG_DATA_HOME: join(work, "data"), XDG_CACHE_HOME: join(work, "cache"),
      CALVORA_SHELL_TRACE_PAINT: "1",
    };
    const shell = [], bare = [];
    // One warm-up each (page cache), then interleaved runs.
    await one_run(shell_bin, [], env);
    await one_run(bare_bin, [page], env);
    for (let i = 0; i < RUNS; i++) {
      shell.push(await one_run(shell_bin, [], env));
      bare.push(await one_run(bare_bin, [page], env));
    }
    const s_ms = median(shell.map((r) => r.ms)), b_ms = median(bare.map((r) => r.ms));
    const s_mem = median(shell.map((r) => r.pss)), b_mem = median(bare.map((r) => r.pss));
    const s_early = median(shell.map((r) => r.early_pss)), b_early = median(bare.map((r) => r.early_pss));
    console.log(`startup: shell to sign-in painted ${s_ms.toFixed(0)} ms, bare WebKit window ${b_ms.toFixed(0)} ms` +
      ` -> ratio ${ratio(s_ms, b_ms)} (goal <= 1.10), median of ${RUNS}`);
    console.log(`memory: shell process tree ${s_mem.toFixed(1)} MiB PSS (${shell[0].processes} processes), bare` +
      ` ${b_mem.toFixed(1)} MiB (${bare[0].processes}) -> ratio ${ratio(s_mem, b_mem)} (goal <= 1.05), once steady`);
    // The web process's extra mapped-file pages are the engine's own code that a page with a
    // script runs and a static page does not; its anonymous memory is the page's heap.
    const kinds = (runs, key) => {
      const names = Object.keys(runs[0].by_process);
      return names.map((name) => {
        const of = (kind) => median(runs.map((r) => r.by_process[name]?.[kind] ?? 0)).toFixed(1);
        return `${name} ${of("anon")} + ${of("file")}`;
      }).join(", ");
    };
    console.log(`memory by process, MiB anonymous + mapped files: shell ${kinds(shell)}; bare ${kinds(bare)}`);
    console.log(`memory: ${SETTLE_MS} ms after the paint, before the start-up garbage is handed back: shell` +
      ` ${s_early.toFixed(1)} MiB, bare ${b_early.toFixed(1)} MiB -> ratio ${ratio(s_early, b_early)}`);
    return { startup_ratio: s_ms / b_ms, memory_ratio: s_mem / b_mem, early_memory_ratio: s_early / b_early };
  } finally {
    x.proc.kill("SIGKILL");
    rmSync(work, { recursive: true, force: true });
  }
}
