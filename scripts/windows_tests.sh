#!/usr/bin/env bash
# The Windows cross build (mingw-w64) and its unit tests under wine, run by
# ./test through ctest. Skipped, with the reason, when the cross compiler or
# wine is missing.
#   scripts/windows_tests.sh <native build folder>
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
NATIVE_BUILD="${1:?native build folder}"
WINDOWS_BUILD="${CALVORA_WINDOWS_BUILD_DIR:-$NATIVE_BUILD/windows}"
SKIPPED=77

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  echo "SKIPPED: the mingw-w64 cross compiler (g++-mingw-w64-x86-64-posix) is not installed"
  exit $SKIPPED
fi
if ! command -v wine >/dev/null && ! command -v wine64 >/dev/null; then
  echo "SKIPPED: wine is not installed"
  exit $SKIPPED
fi

# The Brotli decoder and libcrypto for Windows, from Debian's source packages
# (once; kept in the build folder).
WINDOWS_LIBRARIES="$WINDOWS_BUILD/libraries"
"$ROOT/scripts/windows_libraries.sh" "$WINDOWS_LIBRARIES" || exit 1

if [[ ! -f "$WINDOWS_BUILD/build.ninja" ]] ||
  ! grep -q "^CALVORA_WINDOWS_PREFIX:.*=$WINDOWS_LIBRARIES/prefix\$" "$WINDOWS_BUILD/CMakeCache.txt"; then
  cmake -S "$ROOT" -B "$WINDOWS_BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCALVORA_WINDOWS_PREFIX="$WINDOWS_LIBRARIES/prefix" \
    -DCALVORA_EMBED_TOOL="$NATIVE_BUILD/tools/calvora-embed" -DCALVORA_PAGE_DIST="$NATIVE_BUILD/page-dist" ||
    exit 1
fi
ninja -C "$WINDOWS_BUILD" -j "$(nproc)" || exit 1
# One wine prefix for both: the unit tests' and the executable's start.
export CALVORA_WINEPREFIX="${CALVORA_WINEPREFIX:-$WINDOWS_BUILD/tests/windows/wineprefix}"
"$ROOT/tests/windows/run_under_wine.sh" "$WINDOWS_BUILD/tests/windows/shell_windows_tests.exe" --gtest_brief=1
units=$?
"$ROOT/tests/windows/start_without_runtime.sh" "$WINDOWS_BUILD/shell/calvora-reseller.exe"
start=$?
((units == 0 && start == 0))
