#!/usr/bin/env bash
# The backend's suites on PostgreSQL, run by scripts/postgres_scratch.sh: the
# driver's own tests, then the functional suites, each server with a database
# of its own. Left out: the suites about the SQLite file itself (a full disk
# under the data folder, the demo and admin commands reading it), and those of
# the HTTP layer, which store nothing (page files, layout, request parsing,
# function dispatch).
set -euo pipefail
unit_tests="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
readonly LEFT_OUT=(disk_full.test.mjs demo.test.mjs cli.test.mjs
  page.test.mjs layout.test.mjs nesting.test.mjs hostile.test.mjs functions.test.mjs)

"$unit_tests" --gtest_filter='Postgres*' --gtest_brief=1
suites=()
for file in "$here"/*.test.mjs; do
  name="$(basename "$file")"
  skip=0
  for left_out in "${LEFT_OUT[@]}"; do [[ "$name" == "$left_out" ]] && skip=1; done
  ((skip)) || suites+=("$file")
done
node --test --test-concurrency=1 "${suites[@]}"
