// The installer's way from the page to the shell: a 100 MiB body sent raw through
// shellBridge.invoke("run_update_installer"), refused by the shell once it has it (its version
// is not newer), so nothing is installed and the shell stays. Figures: the transfer rate, and
// the UI process's peak resident memory during the call beside what the shell's memory may
// grow by (the body plus one copy, on top of its steady memory). Beside it, the same transfer
// into a bare WebKit window whose handler never reads the body: WebKit's own share of the peak.
import { spawn } from "node:child_process";
import { readFileSync, readlinkSync } from "node:fs";
import { basename } from "node:path";
import { descendantsInGroup } from "../tests/e2e/shell/lib/processes.mjs";
import { scratchFolder, startShell } from "../tests/e2e/shell/lib/shell.mjs";
import { startDisplay } from "../tests/e2e/shell/lib/xvfb.mjs";

const BODY_MIB = 100;
const ROUNDS = Number(process.env.BENCH_UPDATE_ROUNDS ?? 3);

function status_kib(pid, field) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(new RegExp(`^${field}:\\s+(\\d+)`, "m").exec(status)?.[1] ?? NaN);
}

function shell_pid(driver) {
  for (const pid of descendantsInGroup(driver)) {
    try {
      if (basename(readlinkSync(`/proc/${pid}/exe`)) === "calvora-reseller") return pid;
    } catch {
      // ended meanwhile
    }
  }
  throw new Error("no calvora-reseller process under the driver");
}

// The bare window's steady memory and peak, from its own signals on standard error.
function bare_transfer(bin, display) {
  const child = spawn(bin, [String(BODY_MIB), String(ROUNDS)], {
    env: { ...process.env, DISPLAY: display, GDK_BACKEND: "x11", WEBKIT_DISABLE_DMABUF_RENDERER: "1", NO_AT_BRIDGE: "1" },
    stdio: ["ignore", "ignore", "pipe"],
  });
  return new Promise((resolve, reject) => {
    let steady_kib = NaN;
    let pending = "";
    const rates = [];
    child.on("exit", (code) => reject(new Error(`bare_webkit_post ended early (${code})`)));
    child.stderr.on("data", (data) => {
      pending += data;
      for (let end; (end = pending.indexOf("\n")) >= 0; pending = pending.slice(end + 1)) {
        const line = pending.slice(0, end);
        if (line === "steady") steady_kib = status_kib(child.pid, "VmRSS");
        if (line.startsWith("posted ")) rates.push(BODY_MIB / (Number(line.slice(7)) / 1000));
        if (line === "finished") {
          const peak_kib = status_kib(child.pid, "VmHWM");
          child.removeAllListeners("exit");
          child.kill();
          resolve({ steady_kib, peak_kib, rates });
        }
      }
    });
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

export async function bench_update_transfer({ bare_post_bin }) {
  const display = await startDisplay(1380, 900);
  const shell = await startShell({ display: display.display, home: scratchFolder("bench-update") });
  try {
    // Its own driver's group holds the shell: the handle is what startShell's close() ends.
    const pid = shell_pid(shell.driver);
    await shell.session.execute(`window.__benchBody = new Uint8Array(${BODY_MIB} * 1048576);
      for (let i = 0; i < __benchBody.length; i += 4096) __benchBody[i] = i & 255;
      __benchBody[0] = 77; __benchBody[1] = 90; return true;`);
    const steady_kib = status_kib(pid, "VmRSS");
    const rates = [];
    for (let round = 0; round < ROUNDS; round++) {
      const outcome = await shell.session.evaluate(`
        const started = performance.now();
        let error = null;
        try { await shellBridge.invoke("run_update_installer", __benchBody, { headers: { "x-update-version": "1.0.10" } }); }
        catch (e) { error = e; }
        return { ms: performance.now() - started, error };`);
      if (outcome.error !== "The update is not newer than the installed version.") {
        throw new Error(`unexpected answer: ${outcome.error}`);
      }
      rates.push(BODY_MIB / (outcome.ms / 1000));
    }
    const peak_kib = status_kib(pid, "VmHWM");
    const body_kib = BODY_MIB * 1024;
    const allowed_kib = steady_kib + 2 * body_kib;
    const growth = (peak_kib - steady_kib) / body_kib;
    console.log(`update transfer: ${BODY_MIB} MiB raw body page -> shell at ${median(rates).toFixed(0)} MiB/s` +
      ` (median of ${ROUNDS}); shell peak RSS ${(peak_kib / 1024).toFixed(0)} MiB beside steady ${(steady_kib / 1024).toFixed(0)} MiB` +
      ` + body + one copy = ${(allowed_kib / 1024).toFixed(0)} MiB -> ratio ${(peak_kib / allowed_kib).toFixed(2)}` +
      ` (growth ${growth.toFixed(2)} x the body)`);
    await shell.close().catch(() => {});
    const bare = await bare_transfer(bare_post_bin, display.display);
    const bare_growth = (bare.peak_kib - bare.steady_kib) / body_kib;
    console.log(`update transfer baseline: the same body posted to a bare WebKit window that never reads it at` +
      ` ${median(bare.rates).toFixed(0)} MiB/s; its UI process grows by ${bare_growth.toFixed(2)} x the body (WebKit's own` +
      ` receiving) -> the shell's growth is ${(growth / bare_growth).toFixed(2)} x WebKit's own`);
  } finally {
    await shell.close().catch(() => {});
    await display.stop();
  }
}
