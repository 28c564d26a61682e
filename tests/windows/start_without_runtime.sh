#!/usr/bin/env bash
# calvora-reseller.exe as built, started under wine where there is neither a
# WebView2 runtime nor a display: it must be a 64-bit GUI program, tell the
# user the runtime is missing (on the standard error stream, as no message box
# can be shown) and end with the start failure's code, not crash or hang.
#   tests/windows/start_without_runtime.sh <calvora-reseller.exe>
set -uo pipefail
program="${1:?calvora-reseller.exe}"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
START_DEADLINE_SECONDS=120
START_FAILED=1
failures=0

check() {  # description, then the command that must succeed
  local what="$1"
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

headers="$(x86_64-w64-mingw32-objdump -p "$program")"
check "PE32+ for x86-64" grep -q "^Magic.*(PE32+)" <<<"$headers"
check "GUI subsystem" grep -q "^Subsystem.*(Windows GUI)" <<<"$headers"

output="$(env -u DISPLAY -u WAYLAND_DISPLAY timeout "$START_DEADLINE_SECONDS" "$HERE/run_under_wine.sh" "$program" 2>&1)"
status=$?
echo "$output" | sed 's/^/  | /'
check "ends with the start failure's code (got $status)" test "$status" -eq "$START_FAILED"
check "the runtime-missing message" grep -qF \
  "Calvora Reseller could not find the Microsoft Edge WebView2 Runtime, which it needs to show its window." <<<"$output"
check "where to get the runtime" grep -qF \
  "Get it from https://developer.microsoft.com/microsoft-edge/webview2/ (the Evergreen Runtime)" <<<"$output"
check "the reason" grep -qF \
  "Unable to start Calvora Reseller: WebView2Loader.dll was not found beside the executable" <<<"$output"
check "no crash" bash -c '! grep -qiE "unhandled exception|page fault|backtrace" <<<"$1"' _ "$output"
exit $((failures > 0))
