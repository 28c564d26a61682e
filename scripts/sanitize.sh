#!/usr/bin/env bash
# The C++ test suites (backend and shell units) under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build folder of their own (build/sanitize),
# building only those suites. Any sanitizer report fails the run.
#   ./test --sanitize [ctest arguments]
source "$(dirname "${BASH_SOURCE[0]}")/bootstrap.sh"
install_debian_packages
install_npm_packages
SANITIZE_DIR="${CALVORA_SANITIZE_BUILD_DIR:-$BUILD_DIR/sanitize}"
FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
if [[ ! -f "$SANITIZE_DIR/build.ninja" ]]; then
  cmake -S "$ROOT" -B "$SANITIZE_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$FLAGS" -DCMAKE_C_FLAGS="$FLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
fi
ninja -C "$SANITIZE_DIR" -j "${CALVORA_SANITIZE_JOBS:-$(nproc)}" backend_unit_tests shell_core_tests
# Leaks count as failures; GTK and fontconfig keep caches for the life of the process.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/sanitize.supp:print_suppressions=0"
status=0
for suite in backend/backend_unit_tests tests/shell_core_tests; do
  echo "== $suite under ASan+UBSan"
  "$SANITIZE_DIR/$suite" --gtest_brief=1 "$@" || status=1
done
# The PostgreSQL driver's tests skip above without a server: again beside a scratch cluster
# (skipped, 77, where PostgreSQL's server is not installed).
echo "== backend/backend_unit_tests (PostgreSQL) under ASan+UBSan"
pg_status=0
"$ROOT/scripts/postgres_scratch.sh" "$SANITIZE_DIR/backend/backend_unit_tests" --gtest_filter='Postgres*' --gtest_brief=1 \
  || pg_status=$?
((pg_status == 0 || pg_status == 77)) || status=1
exit "$status"
