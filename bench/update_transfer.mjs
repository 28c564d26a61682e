// The installer's way from the page to the shell: a 100 MiB body sent raw through
// shellBridge.invoke("run_update_installer"), refused by the shell once it has it (its version
// is not newer), so nothing is installed and the shell stays. Figures: the transfer rate, and
// the UI process's peak resident memory during the call beside what the shell's memory may
// grow by (the body plus one copy, on top of its steady memory).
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

export async function bench_update_transfer() {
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
    rates.sort((a, b) => a - b);
    console.log(`update transfer: ${BODY_MIB} MiB raw body page -> shell at ${rates[Math.floor(rates.length / 2)].toFixed(0)} MiB/s` +
      ` (median of ${ROUNDS}); shell peak RSS ${(peak_kib / 1024).toFixed(0)} MiB beside steady ${(steady_kib / 1024).toFixed(0)} MiB` +
      ` + body + one copy = ${(allowed_kib / 1024).toFixed(0)} MiB -> ratio ${(peak_kib / allowed_kib).toFixed(2)}` +
      ` (growth ${((peak_kib - steady_kib) / body_kib).toFixed(2)} x the body)`);
  } finally {
    await shell.close().catch(() => {});
    await display.stop();
  }
}
