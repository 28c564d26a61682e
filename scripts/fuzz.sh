#!/usr/bin/env bash
# Builds the fuzzers (tests/fuzz, clang with libFuzzer, ASan and UBSan) into a build folder of
# their own and runs each for a given number of seconds from seeds made of the tests' fixtures.
#   scripts/fuzz.sh SECONDS [fuzzer ...]
# CALVORA_FUZZ_RUNS=N stops each fuzzer after N executions (SECONDS stays the upper bound).
# Exits 77 (skipped) without clang, 1 on any crash, leak or sanitizer report. Crashing inputs are
# kept in $FUZZ_DIR/crashes; the corpora grow in $FUZZ_DIR/corpus across runs.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
FUZZ_DIR="${CALVORA_FUZZ_BUILD_DIR:-${CALVORA_BUILD_DIR:-$ROOT/build}/fuzz}"
SECONDS_EACH="${1:-5}"
shift || true
FUZZERS=(fuzz_http_request fuzz_url fuzz_multipart fuzz_json_body fuzz_phoenix fuzz_registry_answers fuzz_link_check
  fuzz_save_document_arguments fuzz_update_headers fuzz_activation_body)
(($#)) && FUZZERS=("$@")

if ! command -v clang++ >/dev/null || ! clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  echo "fuzzers skipped: clang++ (with libFuzzer) is not installed"
  exit 77
fi
if [[ ! -f "$FUZZ_DIR/build.ninja" ]]; then
  cmake -S "$ROOT/tests/fuzz" -B "$FUZZ_DIR" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-}" >/dev/null
fi
ninja -C "$FUZZ_DIR" -j "${CALVORA_FUZZ_JOBS:-2}" "${FUZZERS[@]}"

seeds() {  # fuzzer → its seed folder, made afresh from the repository's fixtures and tests
  local name="$1" dir="$FUZZ_DIR/seeds/$1"
  rm -rf "$dir"
  mkdir -p "$dir"
  case "$name" in
    fuzz_json_body | fuzz_registry_answers)
      node - "$ROOT/tests/fixtures/registries" "$dir" "$name" <<'JS'
const fs = require('fs'); const path = require('path');
const [root, out, name] = process.argv.slice(2);
let n = 0;
const walk = (d) => fs.readdirSync(d, { withFileTypes: true }).forEach((e) => {
  const p = path.join(d, e.name);
  if (e.isDirectory()) return walk(p);
  const text = fs.readFileSync(p, 'utf8');
  if (name === 'fuzz_json_body') { fs.writeFileSync(path.join(out, `seed${n++}`), text); return; }
  try {
    const fixture = JSON.parse(text);
    for (const r of [fixture.response, ...(fixture.responses ?? [])].filter(Boolean)) {
      const body = typeof r.body === 'string' ? r.body : JSON.stringify(r.body ?? null);
      fs.writeFileSync(path.join(out, `seed${n++}`), Buffer.concat([Buffer.from([r.status === 200 ? 0 : 4]), Buffer.from(body)]));
    }
  } catch { /* a fixture that is not JSON */ }
});
walk(root);
JS
      ;;
    fuzz_http_request)
      printf 'POST /functions/v1/calvora-reseller/quote?x=1 HTTP/1.1\r\nHost: x\r\napikey: k\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}' >"$dir/a"
      printf 'PUT /storage/v1/object/calvora/a%%20b.pdf HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n' >"$dir/b" ;;
    fuzz_url) printf '%s' 'a=1&b=%20x+y&c' >"$dir/a"; printf '%s' '%zz%2F%2e%2E/..%' >"$dir/b" ;;
    fuzz_multipart)
      printf 'multipart/form-data; boundary=XyZ\n--XyZ\r\nContent-Disposition: form-data; name="file"; filename="r.pdf"\r\nContent-Type: application/pdf\r\n\r\n%%PDF-1.4\r\n--XyZ--\r\n' >"$dir/a"
      printf 'multipart/form-data; boundary="a b"\n--a b\r\nContent-Disposition: form-data; name="a"\r\n\r\nx\r\n--a b--' >"$dir/b" ;;
    fuzz_phoenix)
      printf '%s' '["1","1","realtime:x","phx_join",{"config":{"postgres_changes":[{"event":"*","schema":"public","table":"t","filter":"a=eq.1"}]},"access_token":"t"}]' >"$dir/a"
      printf '%s' '{"topic":"phoenix","event":"heartbeat","payload":{},"ref":"2","join_ref":null}' >"$dir/b" ;;
    fuzz_link_check)
      printf '%s' 'calvora/update/Calvora-1.2.3.exe?token=abc' >"$dir/a"; printf '%s' '..%2f%5C"\xc2\xa0' >"$dir/b" ;;
    fuzz_save_document_arguments)
      printf '%s' '{"name":"Invoice-2026-000001.pdf","bytes":[37,80,68,70,255,0]}' >"$dir/a"
      printf '%s' '{"bytes":[1,2],"name":"x","name":"y"}' >"$dir/b"; printf '%s' '{"name":"a","bytes":[256]}' >"$dir/c" ;;
    fuzz_activation_body)
      printf '%s' '{"id":"0f9a8b7c-1234-4abc-8def-0123456789ab","first_name":"Ana","last_name":"Lopes","email":"Ana@Example.com","kind":"new","plan":"pro","proof_id":"1f9a8b7c-1234-4abc-8def-0123456789ab","transfer_date":"2026-12-01","transfer_reference":"REF 12","transfer_cents":129900,"terms_version":3,"attested":true,"language":"fr"}' >"$dir/a"
      printf '%s' '{"id":"0f9a8b7c-1234-4abc-8def-0123456789ab","transfer_reference":null}' >"$dir/b"
      printf '%s' '{"id":"0f9a8b7c-1234-4abc-8def-0123456789ab","first_name":" ","transfer_date":"2026-02-30","transfer_cents":-1}' >"$dir/c" ;;
    fuzz_update_headers)
      printf '%s' '1.2.3' >"$dir/a"; printf '%s' ' 10.0.18446744073709551616 ' >"$dir/b"
      printf '%s' "$(head -c 64 /dev/zero | base64 -w0)" >"$dir/c"; printf 'MZ\x90\x00' >"$dir/d" ;;
  esac
  # The minimised inputs that long runs found and that reach what the fixtures do not.
  [[ -d "$ROOT/tests/fuzz/seeds/$name" ]] && cp "$ROOT/tests/fuzz/seeds/$name"/* "$dir"/
  echo "$dir"
}

# Each input allocates a few kilobytes at most; the default 256 MB quarantine only makes every
# execution touch fresh pages (a third of the time went to page faults). 16 MB still holds
# thousands of inputs' worth of freed blocks for use-after-free reports.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16:malloc_context_size=10}"
# The longest input each format needs, measured in CPU time per run against the corpora the long
# runs grew (their cost grows with the input, what they reach does not):
#   JSON bodies: the nesting limit is reached at 65 bytes, every token kind in a few dozen; 512
#     bytes runs 1.4 times faster than 2 KiB with the same edges covered.
#   registry answers: the fields one reader looks at, with short values, fit in 1 KiB (their fixtures
#     are 5 to 7 KiB, cut at any limit the fuzzer can afford).
#   multipart: a boundary is at most 70 bytes, and a few parts with their headers fit in 4 KiB;
#     the corpus had grown inputs of 23 KB, and at 4 KiB a run costs 0.6 of what it did.
#   activation bodies: any two text fields at their length limits, every character escaped,
#     fit in 4 KiB beside the others.
#   URL and query decoding: a character-at-a-time state machine whose every state and escape fits
#     in a few dozen bytes; the corpus had grown inputs of 21 KB (longer than any request line the
#     16 KiB header limit lets through), and the rate was a quarter of the link check's.
max_len() {
  case "$1" in
    fuzz_json_body) echo 512 ;;
    fuzz_registry_answers) echo 1024 ;;
    fuzz_multipart | fuzz_url | fuzz_activation_body) echo 4096 ;;
    *) echo 65536 ;;
  esac
}
RUNS=()
[[ -n "${CALVORA_FUZZ_RUNS:-}" ]] && RUNS=(-runs="$CALVORA_FUZZ_RUNS")
failed=0
mkdir -p "$FUZZ_DIR/crashes"
for name in "${FUZZERS[@]}"; do
  corpus="$FUZZ_DIR/corpus/$name"
  mkdir -p "$corpus"
  log="$FUZZ_DIR/$name.log"
  if "$FUZZ_DIR/$name" -max_total_time="$SECONDS_EACH" -max_len="$(max_len "$name")" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 "${RUNS[@]}" -artifact_prefix="$FUZZ_DIR/crashes/$name-" "$corpus" "$(seeds "$name")" >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    echo "$name: $runs executions ($rate a second), no fault"
  else
    failed=1
    echo "$name: FAULT (see $log)"
    grep -E 'ERROR|SUMMARY|runtime error|deadly signal' "$log" | head -5
  fi
done
exit "$failed"
