#!/usr/bin/env bash
# Runs a command beside a throw-away PostgreSQL cluster of its own: Debian's
# initdb and pg_ctl, a temporary data folder, a socket in that folder (no TCP
# port), stopped and removed when the command ends. The command finds the
# server in CALVORA_TEST_POSTGRES_HOST (the socket folder) and
# CALVORA_TEST_POSTGRES_URL (its "postgres" database, as a libpq URL). With
# CALVORA_SCRATCH_POSTGRES_PORT set, the server also listens on that loopback
# TCP port, and the URL names it.
#
# Without PostgreSQL's server binaries the command is not run: the script says
# why and exits with 77, which ctest reports as skipped.
set -euo pipefail

readonly SKIPPED=77
readonly ROLE=calvora
# The server refuses to run as root; then it runs as this account instead.
readonly UNPRIVILEGED_ACCOUNTS=(postgres nobody)

if (($# == 0)); then
  echo "usage: $0 COMMAND [ARG...]" >&2
  exit 2
fi

bin=""
for candidate in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
  if [[ -x "$candidate/initdb" && -x "$candidate/pg_ctl" ]]; then
    bin="$candidate"
    break
  fi
done
if [[ -z "$bin" ]]; then
  echo "skipped: PostgreSQL's server binaries (initdb, pg_ctl under /usr/lib/postgresql/*/bin) are not installed;" \
    "install Debian's postgresql package to run these tests" >&2
  exit "$SKIPPED"
fi

folder="$(mktemp -d "${TMPDIR:-/tmp}/calvora-pg-XXXXXX")"
as_owner=()
if [[ $(id -u) -eq 0 ]]; then
  for account in "${UNPRIVILEGED_ACCOUNTS[@]}"; do
    if id -u "$account" >/dev/null 2>&1; then
      as_owner=(setpriv --reuid="$account" --regid="$(id -g "$account")" --clear-groups --)
      chown "$account" "$folder"
      break
    fi
  done
  if ((${#as_owner[@]} == 0)); then
    echo "skipped: running as root and no unprivileged account (${UNPRIVILEGED_ACCOUNTS[*]}) to run PostgreSQL" >&2
    rm -rf "$folder"
    exit "$SKIPPED"
  fi
fi
chmod 0755 "$folder"

stop_cluster() {
  "${as_owner[@]}" "$bin/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$folder"
}
trap stop_cluster EXIT
trap 'exit 130' INT TERM
# A runner that kills this script outright (a test time limit's SIGKILL) skips
# the trap: a watcher in a session of its own stops the cluster once the
# script is gone.
readonly SCRIPT_PID=$$
setsid bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done
  if [[ -d "$2/data" ]]; then shift 2; "$@" -D "$0/data" -m immediate -w stop >/dev/null 2>&1; rm -rf "$0"; fi' \
  "$folder" "$SCRIPT_PID" "$folder" "${as_owner[@]}" "$bin/pg_ctl" </dev/null >/dev/null 2>&1 &

"${as_owner[@]}" "$bin/initdb" -D "$folder/data" -A trust -U "$ROLE" -E UTF8 --locale=C --no-sync >"$folder/initdb.log" 2>&1 ||
  { cat "$folder/initdb.log" >&2; exit 1; }
# Durability does not matter for a cluster that is thrown away.
tcp="listen_addresses=''"
if [[ -n "${CALVORA_SCRATCH_POSTGRES_PORT:-}" ]]; then
  tcp="listen_addresses=127.0.0.1 -p $CALVORA_SCRATCH_POSTGRES_PORT"
fi
"${as_owner[@]}" "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
  -o "-k $folder -c $tcp -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300" \
  start >/dev/null || { cat "$folder/server.log" >&2; exit 1; }

export CALVORA_TEST_POSTGRES_HOST="$folder"
export CALVORA_TEST_POSTGRES_URL="postgresql://$ROLE@/postgres?host=$folder"
if [[ -n "${CALVORA_SCRATCH_POSTGRES_PORT:-}" ]]; then
  export CALVORA_TEST_POSTGRES_URL="postgresql://$ROLE@127.0.0.1:$CALVORA_SCRATCH_POSTGRES_PORT/postgres"
fi
set +e
"$@"
status=$?
set -e
exit "$status"
