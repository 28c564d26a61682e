#!/usr/bin/env bash
# Runs a Windows test program under wine in a private prefix beside it, with
# no display needed, and stops that prefix's wineserver afterwards.
set -uo pipefail
program="$1"
shift
WINE="$(command -v wine || command -v wine64 || true)"
if [[ -z "$WINE" ]]; then
  echo "SKIPPED: wine is not installed"
  exit 77
fi
build_dir="$(cd "$(dirname "$program")" && pwd)"
export WINEPREFIX="${CALVORA_WINEPREFIX:-$build_dir/wineprefix}"
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  "$WINE" wineboot --init >/dev/null 2>&1
  wineserver -w 2>/dev/null || true
fi
"$WINE" "$program" "$@"
status=$?
wineserver -k 2>/dev/null || true
exit $status
