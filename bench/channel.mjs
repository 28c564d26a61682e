// Command channel: round trip of a small shellBridge call, beside a bare POST
// to the same channel that the shell refuses at once (no token): the raw
// transport cost of the web view's custom-scheme round trip.
import { startDisplay } from "../tests/e2e/shell/lib/xvfb.mjs";
import { scratchFolder, startShell } from "../tests/e2e/shell/lib/shell.mjs";
import { median } from "./lib.mjs";

const CALLS = Number(process.env.BENCH_CHANNEL_CALLS ?? 200);
// Rounds of calls and of bare POSTs alternate, so that the machine's load falls on both alike.
const ROUNDS = Number(process.env.BENCH_CHANNEL_ROUNDS ?? 9);

export async function bench_channel() {
  const display = await startDisplay(1920, 1080);
  const shell = await startShell({ display: display.display, home: scratchFolder("bench") });
  try {
    const result = await shell.session.evaluate(`
      const n = ${CALLS};
      const round = async (fn) => { const t = performance.now(); for (let i = 0; i < n; i++) await fn(); return (performance.now() - t) / n; };
      const call = () => shellBridge.invoke('open_external', { url: 'https://example.invalid/' }).catch(() => {});
      const asset = () => fetch('calvora://app/__ipc/open_external', { method: 'POST', body: '{}' }).then((r) => r.text());
      await round(call); await round(asset);
      const results = [];
      for (let k = 0; k < ${ROUNDS}; k++) {
        if (k % 2) { const bare = await round(asset); results.push([await round(call), bare]); }
        else results.push([await round(call), await round(asset)]);
      }
      return results;`);
    const call_ms = median(result.map(([call]) => call));
    const fetch_ms = median(result.map(([, bare]) => bare));
    const ratio = median(result.map(([call, bare]) => call / bare));
    console.log(`channel: small shellBridge call ${call_ms.toFixed(2)} ms per round trip, bare channel POST ` +
      `${fetch_ms.toFixed(2)} ms -> ratio ${ratio.toFixed(2)} (median of ${ROUNDS} rounds of ${CALLS} sequential calls each)`);
  } finally {
    await shell.close().catch(() => {});
    await display.stop();
  }
}
