#!/usr/bin/env bash
# The database fixture of the tests: a throwaway cluster under /tmp for one
# ctest run, started before its database tests and removed after them.
#
#   pg-test-fixture.sh setup STATE_ROOT [TEMPLATE_PROGRAM]
#   pg-test-fixture.sh cleanup STATE_ROOT
#
# A run is the ctest process that starts this script (our parent), named
# "<pid>-<start time>" so a later process that gets the same pid is another
# run. Each run has its own cluster, /tmp/vorn-pg-<run>, on a free port, and
# its own state folder, STATE_ROOT/run-<run>, holding
#   connection.conf  host=, port=, user=, template=, pg_local= (one per line)
#   secrets.conf     postgres_password= (mode 0600)
#   ready            written once the template database is complete
# so two ctest runs in one build folder, or in two, never share or stop each
# other's cluster. A test finds its run's folder by looking for its nearest
# ancestor's name under STATE_ROOT (platform/db/testing).
#
# setup first removes the clusters and state folders of runs that ended
# without their cleanup (a ctest killed half-way), then starts the cluster and
# creates the template database "vorn_template" that every test copies: with
# TEMPLATE_PROGRAM (run with VORN_TEST_PG=<the run's state folder>) it is the
# program's job, otherwise the template is an empty database. A second setup
# in the same run (ctest --repeat) finds the cluster ready and keeps it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cmd=${1:?setup or cleanup}
root=${2:?state folder}
template_program=${3:-}
# shellcheck source=lib/ctest-run.sh
. "$here/lib/ctest-run.sh"

remove_cluster() {
  local cluster=$1
  if [ -d "$cluster" ]; then
    "$here/pg-local.sh" stop --dir "$cluster" --mode immediate >/dev/null 2>&1 || true
    rm -rf "$cluster" 2>/dev/null || true
  fi
}

# Clusters and state folders of runs that are over: their ctest was killed,
# or they are the earlier layout's single state of this build folder.
remove_stale() {
  local path name run
  for path in /tmp/vorn-pg-*; do
    name=${path#/tmp/vorn-pg-}
    [[ $name =~ ^[0-9]+-[0-9]+$ ]] || continue
    run_alive "$name" || remove_cluster "$path"
  done
  for path in "$root"/run-*; do
    name=${path#"$root"/run-}
    [[ $name =~ ^[0-9]+-[0-9]+$ ]] || continue
    run_alive "$name" || rm -rf "$path" 2>/dev/null || true
  done
  rm -f "$root/connection.conf" "$root/secrets.conf"
}

run="$PPID-$(start_time "$PPID")"
[[ $run =~ ^[0-9]+-[0-9]+$ ]] || { echo "pg-test-fixture: cannot tell the ctest run" >&2; exit 2; }
state=$root/run-$run
cluster=/tmp/vorn-pg-$run

case "$cmd" in
  setup)
    mkdir -p "$root"
    remove_stale
    if [ -f "$state/ready" ] && "$here/pg-local.sh" status --dir "$cluster" >/dev/null 2>&1; then
      echo "database fixture already ready ($cluster)"
      exit 0
    fi
    remove_cluster "$cluster"
    rm -rf "$state"
    mkdir -p "$state"
    chmod 700 "$state"
    out=$("$here/pg-local.sh" start --test --dir "$cluster" --secrets "$state/secrets.conf")
    port=$(printf '%s\n' "$out" | sed -n 's/^port=//p')
    role=$(printf '%s\n' "$out" | sed -n 's/^role=//p')
    {
      echo "host=127.0.0.1"
      echo "port=$port"
      echo "user=$role"
      echo "template=vorn_template"
      echo "pg_local=$here/pg-local.sh"
    } >"$state/connection.conf"
    if [ -n "$template_program" ]; then
      VORN_TEST_PG=$state "$template_program"
    else
      pw=$(sed -n 's/^postgres_password=//p' "$state/secrets.conf")
      PGPASSWORD=$pw psql -X -q -h 127.0.0.1 -p "$port" -U "$role" -d postgres \
        -c "CREATE DATABASE vorn_template" >/dev/null
    fi
    : >"$state/ready"
    echo "database fixture ready on port $port ($cluster)"
    ;;
  cleanup)
    remove_cluster "$cluster"
    rm -rf "$state"
    ;;
  *) echo "usage: pg-test-fixture.sh setup|cleanup STATE_ROOT [TEMPLATE_PROGRAM]" >&2; exit 2 ;;
esac
