// Where a page's main thread spends a stretch of time: a V8 sampling profile taken through the
// DevTools protocol, summed by function (self time), with the collector and idle time apart.
//   const stop = await start_cpu_profile(page); ...; print_cpu_profile("label", await stop());
const SAMPLING_INTERVAL_US = 200;
const TOP_ENTRIES = 8;

export async function start_cpu_profile(page) {
  const session = await page.context().newCDPSession(page);
  await session.send("Profiler.enable");
  await session.send("Profiler.setSamplingInterval", { interval: SAMPLING_INTERVAL_US });
  await session.send("Profiler.start");
  return async () => {
    const { profile } = await session.send("Profiler.stop");
    await session.detach();
    return profile;
  };
}

/** Self time in ms per function ("name file:line"), largest first. */
export function self_times(profile) {
  const by_id = new Map(profile.nodes.map((node) => [node.id, node]));
  const totals = new Map();
  profile.samples.forEach((id, index) => {
    const frame = by_id.get(id).callFrame;
    const file = frame.url ? ` ${frame.url.split("/").at(-1)}:${frame.lineNumber + 1}` : "";
    const name = `${frame.functionName || "(anonymous)"}${file}`;
    totals.set(name, (totals.get(name) ?? 0) + (profile.timeDeltas[index] ?? 0) / 1000);
  });
  return [...totals.entries()].sort((a, b) => b[1] - a[1]);
}

export function print_cpu_profile(label, profile) {
  const entries = self_times(profile);
  const total = entries.reduce((sum, [, ms]) => sum + ms, 0);
  const idle = entries.find(([name]) => name === "(idle)")?.[1] ?? 0;
  console.log(`${label}: ${total.toFixed(0)} ms sampled, ${(total - idle).toFixed(0)} ms busy; self time:`);
  for (const [name, ms] of entries.filter(([name]) => name !== "(idle)").slice(0, TOP_ENTRIES)) {
    console.log(`  ${ms.toFixed(0).padStart(6)} ms  ${name}`);
  }
}
