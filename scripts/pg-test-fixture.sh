#!/usr/bin/env bash
# The database fixture of the tests: a throwaway cluster under /tmp, started
# once before the database tests and removed after them.
#
#   pg-test-fixture.sh setup STATE_DIR CLUSTER_DIR [TEMPLATE_PROGRAM]
#   pg-test-fixture.sh cleanup STATE_DIR CLUSTER_DIR
#
# setup starts the cluster (a leftover of an interrupted run is removed first)
# and writes into STATE_DIR:
#   connection.conf  host=, port=, user=, template=, pg_local= (one per line)
#   secrets.conf     postgres_password= (mode 0600)
# then creates the template database "vorn_template" that every test copies:
# with TEMPLATE_PROGRAM (run with VORN_TEST_PG=STATE_DIR) it is the program's
# job, otherwise the template is an empty database.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cmd=${1:?setup or cleanup}
state=${2:?state folder}
cluster=${3:?cluster folder}
template_program=${4:-}

case "$cluster" in /tmp/*) ;; *) echo "pg-test-fixture: test clusters live under /tmp" >&2; exit 2 ;; esac

remove_cluster() {
  if [ -d "$cluster" ]; then
    "$here/pg-local.sh" stop --dir "$cluster" --mode immediate >/dev/null 2>&1 || true
    rm -rf "$cluster"
  fi
}

case "$cmd" in
  setup)
    remove_cluster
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
    echo "database fixture ready on port $port ($cluster)"
    ;;
  cleanup)
    remove_cluster
    rm -rf "$state"
    ;;
  *) echo "usage: pg-test-fixture.sh setup|cleanup STATE_DIR CLUSTER_DIR [TEMPLATE_PROGRAM]" >&2; exit 2 ;;
esac
