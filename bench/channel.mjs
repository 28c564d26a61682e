// Command channel: round trip of a small shellBridge call, beside a bare POST
// to the same channel that the shell refuses at once (no token): the raw
// transport cost of the web view's custom-scheme round trip.
import { startDisplay } from "../tests/e2e/shell/lib/xvfb.mjs";
import { scratchFolder, startShell } from "../tests/e2e/shell/lib/shell.mjs";

const CALLS = Number(process.env.BENCH_CHANNEL_CALLS ?? 400);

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
      for (let k = 0; k < 3; k++) results.push([await round(call), await round(asset)]);
      results.sort((a, b) => a[0] - b[0]);
      return results[1];`);
    const [call_ms, fetch_ms] = result;
    console.log(`channel: small shellBridge call ${call_ms.toFixed(2)} ms per round trip, bare channel POST ` +
      `${fetch_ms.toFixed(2)} ms -> ratio ${(call_ms / fetch_ms).toFixed(2)} (${CALLS} sequential calls)`);
  } finally {
    await shell.close().catch(() => {});
    await display.stop();
  }
}
