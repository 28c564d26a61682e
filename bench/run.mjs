// ./bench: every figure beside its baseline, measured in the same run.
import { execFileSync } from "node:child_process";
import { join, resolve } from "node:path";
import { bench_startup } from "./startup.mjs";

const build = resolve(process.env.CALVORA_BUILD_DIR ?? "build");
const page_dist = join(build, "page-dist");
const only = process.argv.slice(2);
const wanted = (name) => only.length === 0 || only.includes(name);
const SAVE_DOCUMENT_REPETITIONS = 5;

if (wanted("startup")) {
  await bench_startup({
    shell_bin: join(build, "shell/calvora-reseller"),
    bare_bin: join(build, "bench/bare_webkit_window"),
    page_dist,
  });
}
if (wanted("channel")) {
  // The shell journeys' helpers read the binary from the environment at import.
  process.env.CALVORA_RESELLER_BIN ??= join(build, "shell/calvora-reseller");
  const { bench_channel } = await import("./channel.mjs");
  await bench_channel();
}
if (wanted("save_document")) {
  // Repetitions in random order, so that the machine's load falls on both alike; medians.
  const out = execFileSync(join(build, "bench/save_document_decode_bench"),
    ["--benchmark_format=json", `--benchmark_repetitions=${SAVE_DOCUMENT_REPETITIONS}`,
      "--benchmark_enable_random_interleaving=true"],
    { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"], maxBuffer: 1 << 24 });
  const medians = JSON.parse(out).benchmarks.filter((b) => b.aggregate_name === "median");
  const figure = (name) => medians.find((b) => b.run_name.startsWith(name));
  const decode = figure("BM_DecodeSaveDocumentArguments"), copy = figure("BM_PlainCopy");
  console.log(`save_document: decoding a 40 MiB document's arguments ${decode.real_time.toFixed(0)} ms, plain copy of` +
    ` the same bytes ${copy.real_time.toFixed(1)} ms -> ratio ${(decode.real_time / copy.real_time).toFixed(2)}` +
    ` (CPU time ${(decode.cpu_time / copy.cpu_time).toFixed(2)}), median of ${SAVE_DOCUMENT_REPETITIONS}`);
}
if (wanted("update")) {
  // The shell's verification of a 100 MiB installer beside openssl's own digest of the same file.
  const [verify, dgst] = execFileSync(join(build, "bench/update_verification_bench"), { encoding: "utf8" })
    .trim().split(" ").map(Number);
  console.log(`update verification: a 100 MiB installer checked and its signature verified in ${verify.toFixed(0)} ms,` +
    ` openssl dgst -sha256 of the same file ${dgst.toFixed(0)} ms -> ratio ${(verify / dgst).toFixed(2)} (best of 5 each)`);
  process.env.CALVORA_RESELLER_BIN ??= join(build, "shell/calvora-reseller");
  const { bench_update_transfer } = await import("./update_transfer.mjs");
  await bench_update_transfer({ bare_post_bin: join(build, "bench/bare_webkit_post") });
}
if (wanted("platform")) {
  // HTTP round trips beside nginx, and sign-in beside libsodium's own Argon2id rate.
  execFileSync(process.execPath, ["bench/backend/platform_bench.mjs"], {
    stdio: "inherit",
    env: { ...process.env, CALVORA_BACKEND_BIN: process.env.CALVORA_BACKEND_BIN ?? join(build, "backend/calvora-backend") },
  });
}
if (wanted("signin")) {
  const { bench_signin } = await import("./signin.mjs");
  const backend_bin = process.env.CALVORA_BACKEND_BIN ?? join(build, "backend/calvora-backend");
  await bench_signin({ page_dist, backend_bin });
}
if (wanted("brand_kit")) {
  const { bench_brand_kit } = await import("./brand_kit.mjs");
  await bench_brand_kit({ page_dist });
  // The ceiling of the page's method: table-driven CRC-32 compiled ahead of time, beside zlib.
  const [by8, by16, lanes, zlib, version] = execFileSync(join(build, "bench/crc32_table_bound_bench"), { encoding: "utf8" })
    .trim().split(" ");
  console.log(`brand kit: table-driven crc32 in C, slicing by 8 ${by8} MB/s, by 16 ${by16} MB/s, the page's eight lanes` +
    ` ${lanes} MB/s, zlib ${version} ${zlib} MB/s -> ratios ${(by8 / zlib).toFixed(2)}, ${(by16 / zlib).toFixed(2)} and` +
    ` ${(lanes / zlib).toFixed(2)}, 32 MiB, median of 9`);
}
if (wanted("sales_page")) {
  process.env.CALVORA_BACKEND_BIN ??= join(build, "backend/calvora-backend");
  const { bench_sales_page } = await import("./sales_page.mjs");
  await bench_sales_page({ page_dist });
}
if (wanted("theme")) {
  const { bench_theme_layout } = await import("./theme_layout.mjs");
  await bench_theme_layout({ page_dist });
}
if (only.includes("screenshots")) {
  // Not a figure, and only when asked: every screen drawn into build/screenshots/ (npm run screenshots).
  execFileSync(process.execPath, ["tests/e2e/theme/screenshots.mjs"], { stdio: "inherit", env: { ...process.env,
    CALVORA_BACKEND_BIN: process.env.CALVORA_BACKEND_BIN ?? join(build, "backend/calvora-backend") } });
}
if (wanted("live_desk")) {
  // The live page: a payment notice beside a bare subscriber; the Resellers screen with 10,000 rows.
  process.env.CALVORA_BACKEND_BIN ??= join(build, "backend/calvora-backend");
  const { bench_live_desk } = await import("./live_desk.mjs");
  await bench_live_desk();
}
// The reseller service's figures: GET /me and GET /partners with 10,000 partners; POST /quote beside nginx and
// GET /sales with 1,000,000 sales beside 100,000, activations end to end; invoice render time per page;
// realtime fan-out to 10,000 subscribers.
const backend_env = { ...process.env, CALVORA_BACKEND_BIN: process.env.CALVORA_BACKEND_BIN ?? join(build, "backend/calvora-backend") };
for (const [name, script] of [["reseller", "bench/backend/reseller_bench.mjs"], ["sales", "bench/backend/sales_bench.mjs"],
  ["realtime", "bench/backend/realtime_bench.mjs"]]) {
  if (wanted(name)) execFileSync(process.execPath, [script], { stdio: "inherit", env: backend_env });
}
// PostgreSQL with one and two processes beside SQLite, on a throw-away cluster of its own.
if (wanted("postgres")) {
  const skipped = 77;
  try {
    execFileSync(join("scripts", "postgres_scratch.sh"), [process.execPath, "bench/backend/postgres_bench.mjs"],
      { stdio: "inherit", env: backend_env });
    // Delivery written through one process and received through another, 1,000 subscribers.
    execFileSync(join("scripts", "postgres_scratch.sh"),
      [process.execPath, "bench/backend/realtime_bench.mjs", "1000", "--across-processes"], { stdio: "inherit", env: backend_env });
  } catch (error) {
    if (error.status !== skipped) throw error;
  }
}
if (wanted("invoice")) execFileSync(join(build, "bench/backend_invoice_render_bench"), ["200"], { stdio: "inherit" });
// Long fuzzing runs, only when asked for by name: each fuzzer for CALVORA_FUZZ_SECONDS (default
// 300; the aim is 10 million executions each), ASan and UBSan on, corpora kept between runs.
if (only.includes("fuzz")) {
  execFileSync(join("scripts", "fuzz.sh"), [process.env.CALVORA_FUZZ_SECONDS ?? "300"], {
    stdio: "inherit", env: { ...process.env, CALVORA_BUILD_DIR: build },
  });
}
// The soak, only when asked for by name: 64 connections of mixed traffic for CALVORA_SOAK_SECONDS
// (default 600), memory flat within 10 %, no error but rate-limit answers, no activation lost.
if (only.includes("soak")) {
  execFileSync(process.execPath, ["bench/backend/soak.mjs", "--seconds", process.env.CALVORA_SOAK_SECONDS ?? "600"],
    { stdio: "inherit", env: backend_env });
}
