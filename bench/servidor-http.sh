# Sourced by the benchmarks that drive the REST server over loopback: checks
# the release build's programs, makes a work folder removed at exit (with the
# processes the script put in `pids`), a database fixture of its own unless
# VORN_TEST_PG names one, and wait_for.
#
# Expects `root` (the repository) and `build` (the release build); sets
# server_bin, template_bin, work and pids. $1 names the work folder.

server_bin=$build/bench/http_peer_server
template_bin=$build/server/persistence/vorn_db_template
for f in "$server_bin" "$template_bin"; do
  [ -x "$f" ] || { echo "missing $f: cmake --build $build --target http_peer_server vorn_db_template" >&2; exit 2; }
done

work=$(mktemp -d "/tmp/vorn-$1.XXXXXX")
chmod 755 "$work"
pids=()
own_fixture=
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  if [ -n "$own_fixture" ]; then "$root/scripts/pg-test-fixture.sh" cleanup "$work/estado" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${VORN_TEST_PG:-}" ]; then
  own_fixture=1
  "$root/scripts/pg-test-fixture.sh" setup "$work/estado" "$template_bin" >/dev/null
  # The fixture keeps one state folder per run (the script is the run); a
  # folder holding connection.conf is used as it is.
  VORN_TEST_PG=$(dirname "$(ls "$work"/estado/run-*/connection.conf)")
  export VORN_TEST_PG
fi

# Waits for a "key=value" line in a file; prints the value.
wait_for() {
  local file=$1 key=$2
  for _ in $(seq 1 300); do
    if grep -q "^$key=" "$file" 2>/dev/null; then sed -n "s/^$key=//p" "$file" | head -1; return 0; fi
    sleep 0.1
  done
  echo "no $key in $file:" >&2
  cat "$file" >&2
  return 1
}
