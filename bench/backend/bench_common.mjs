// What the backend benches share: "--name N" options, the median, and reading wrk's report.
export function option(name, fallback, args = process.argv.slice(2)) {
  const i = args.indexOf(`--${name}`);
  return i >= 0 ? Number(args[i + 1]) : fallback;
}

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Requests per second and p99 in milliseconds from wrk's --latency output.
export function wrk_figures(out) {
  const rps = Number(/Requests\/sec:\s+([\d.]+)/.exec(out)[1]);
  const [, value, unit] = /99%\s+([\d.]+)(us|ms|s)/.exec(out);
  return { rps, p99ms: Number(value) * { us: 0.001, ms: 1, s: 1000 }[unit] };
}
