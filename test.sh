#!/usr/bin/env bash
# Installs what is missing, builds the sanitized test build and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"
build=${VORN_TEST_BUILD:-$root/build/test}

t0=$(date +%s)
./scripts/install-deps.sh

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
export CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1
# The compiler's messages follow LANG, and ccache keys on it by default: under
# pt_BR.UTF-8 and C.UTF-8 the same sources would never share an object. The
# messages are not what the tests check; what is already set is kept.
if command -v ccache >/dev/null; then
  sloppiness=$(ccache -k sloppiness 2>/dev/null | tr -s ', ' ',,' || true)
  case ",$sloppiness," in
    *,locale,*) ;;
    *) sloppiness=${sloppiness:+$sloppiness,}locale ;;
  esac
  export CCACHE_SLOPPINESS=$sloppiness
fi

t1=$(date +%s)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Test >/dev/null
t2=$(date +%s)
cmake --build "$build"
t3=$(date +%s)
rc=0
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" || rc=$?
t4=$(date +%s)

echo "test.sh: deps $((t1 - t0))s, configure $((t2 - t1))s, build $((t3 - t2))s, tests $((t4 - t3))s, $(nproc) cores"
exit $rc
