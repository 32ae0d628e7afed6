#!/usr/bin/env bash
# Two ctest runs of database tests at once in one build folder, as a developer
# starts a second run beside one that goes on: each must get a cluster of its
# own, pass, and leave no cluster behind.
#
#   two-ctest-runs.sh BUILD_DIR REGEX [CTEST]
#
# Runs `ctest -L db -R REGEX` twice at once in BUILD_DIR (CTEST: the ctest
# program, default the one on PATH); exits 0 when both passed, each on a
# cluster of its own that is gone afterwards, 1 otherwise (with both outputs).
set -uo pipefail
build=${1:?build folder}
regex=${2:?test name pattern}
ctest=${3:-ctest}
out=$(mktemp -d /tmp/two-ctest.XXXXXX)
trap 'rm -rf "$out"' EXIT

# Verbose, for the fixture's line naming the cluster it started.
"$ctest" --test-dir "$build" -L db -R "$regex" -V >"$out/a" 2>&1 &
a=$!
"$ctest" --test-dir "$build" -L db -R "$regex" -V >"$out/b" 2>&1 &
b=$!
wait "$a"; ra=$?
wait "$b"; rb=$?

fail=0
for run in a b; do
  # Each run started its own cluster; its cleanup removed it again.
  cluster=$(sed -n 's/.*database fixture ready on port [0-9]* (\(.*\)).*/\1/p' "$out/$run" | head -n1)
  if [ -z "$cluster" ]; then
    echo "run $run: no cluster of its own was started"; fail=1
  elif [ -e "$cluster" ]; then
    echo "run $run: its cluster $cluster is still there"; fail=1
  fi
done
a_cluster=$(sed -n 's/.*database fixture ready on port [0-9]* (\(.*\)).*/\1/p' "$out/a" | head -n1)
b_cluster=$(sed -n 's/.*database fixture ready on port [0-9]* (\(.*\)).*/\1/p' "$out/b" | head -n1)
if [ -n "$a_cluster" ] && [ "$a_cluster" = "$b_cluster" ]; then echo "both runs used $a_cluster"; fail=1; fi
if [ "$ra" -ne 0 ] || [ "$rb" -ne 0 ]; then fail=1; fi
if [ "$fail" -ne 0 ]; then
  echo "== first run (exit $ra)"; cat "$out/a"
  echo "== second run (exit $rb)"; cat "$out/b"
  exit 1
fi
echo "two runs at once passed, each on its own cluster ($a_cluster, $b_cluster)"
