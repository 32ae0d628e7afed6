#!/usr/bin/env bash
# Builds the libFuzzer targets (build/fuzz, clang, ASan+UBSan) and runs one
# target, or every target in turn, for the given seconds each (default 600).
#   scripts/fuzz.sh                 every target, 10 minutes each
#   scripts/fuzz.sh dcl_explode 60  one target for a minute
# The working corpus grows in build/fuzz/corpus/<target>; the seeds are
# fuzz/corpus/<target> and those the target builds in code. A crash, hang
# (over 5 s) or memory over 512 MB is saved under fuzz/findings/<target>/ and
# stops the run with a failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VORN_FUZZ_BUILD:-$root/build/fuzz}
seconds=${2:-600}

"$root/scripts/install-deps.sh" --fuzz
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Fuzz -DVORN_FUZZ=ON >/dev/null
fi

if [ $# -ge 1 ] && [ -n "$1" ] && [ "$1" != all ]; then
  targets=("$1")
else
  targets=()
  for f in "$root"/fuzz/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
# A target that does not build is reported and the others still run.
built=0
cmake --build "$build" -j"${VORN_FUZZ_BUILD_JOBS:-4}" --target "${targets[@]/#/fuzz_}" -- -k 0 || built=1

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cat "$root/tests/lsan.supp" "$root/fuzz/lsan.supp" >"$build/lsan.supp"
export LSAN_OPTIONS=suppressions=$build/lsan.supp
export QT_QPA_PLATFORM=offscreen

rc=0
for t in "${targets[@]}"; do
  bin=$build/fuzz/fuzz_$t
  if [ $built -ne 0 ] && ! ninja -C "$build" -n "fuzz/fuzz_$t" 2>/dev/null | grep -q "no work to do"; then
    echo "fuzz.sh: $t did not build"
    rc=1
    continue
  fi
  work=$build/corpus/$t
  seeds=$build/seeds/$t
  findings=$root/fuzz/findings/$t
  mkdir -p "$work" "$seeds" "$findings"
  [ -d "$root/fuzz/corpus/$t" ] && cp -n "$root/fuzz/corpus/$t"/* "$seeds"/ 2>/dev/null || true
  VORN_FUZZ_WRITE_SEEDS=$seeds "$bin" -runs=0 -artifact_prefix="$build/" >/dev/null 2>&1 || true
  echo "fuzz.sh: $t for ${seconds}s"
  start=$(date +%s)
  if ! "$bin" -max_total_time="$seconds" -rss_limit_mb=512 -timeout=5 -print_final_stats=1 \
      -artifact_prefix="$findings/" "$work" "$seeds" >"$build/$t.log" 2>&1; then
    echo "fuzz.sh: $t found a fault after $(( $(date +%s) - start ))s (log: $build/$t.log, input under $findings/)"
    rc=1
  else
    echo "fuzz.sh: $t ran $(( $(date +%s) - start ))s, nothing found ($(grep -c . <(ls "$work")) inputs in the corpus)"
  fi
done
exit $rc
