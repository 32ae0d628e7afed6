#!/usr/bin/env bash
# Memory the REST server gives back after a burst of large bodies, and what
# giving it back costs in throughput, in one run on loopback: the server as it
# is, beside the same program serving as before it released memory
# (VORN_BENCH_RELEASE=0) and that one again on jemalloc, each over a database copy of its own with a logged-in
# user. For each: resident memory at rest, at the peak of PARALLEL clients
# posting one JSON body of BODY_MB each to a write method (inserirGrupo: the
# body is parsed whole before the call), and every
# second for 10 s after the last answer; then getSistemas through wrk at
# CONNECTIONS keep-alive clients, the two servers taking turns ROUNDS times
# so that both see the same machine. Goal: back under 200 MB within 10 s,
# throughput no lower than before.
#
#   bench/memory/run.sh [BUILD_DIR]          (default build/release)
#
# Needs a release build of http_peer_server and vorn_db_template:
#   cmake --build build/release --target http_peer_server vorn_db_template
# and wrk, curl and python3. Not part of CI.
#
# Environment: PARALLEL (40), BODY_MB (7.4), CONNECTIONS (32), SECONDS_EACH
# (10), ROUNDS (2), WRK_THREADS (4), VORN_TEST_PG (an existing database
# fixture; by default a throwaway one is made and removed), VORN_BENCH_ARENAS
# (the arena bound of the releasing server; default its own), JEMALLOC (a
# third server, as before but on Debian's jemalloc (libjemalloc2) through
# LD_PRELOAD, when the library is there).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/release}
parallel=${PARALLEL:-40}
body_mb=${BODY_MB:-7.4}
connections=${CONNECTIONS:-32}
seconds=${SECONDS_EACH:-10}
rounds=${ROUNDS:-2}
wrk_threads=${WRK_THREADS:-4}

. "$root/bench/servidor-http.sh" memory
for t in wrk curl python3; do command -v $t >/dev/null || { echo "$t is needed" >&2; exit 2; }; done

# A group carrying a long list of small objects under a key the method does
# not read: the parse makes millions of small blocks, as real documents do,
# and the call itself stays cheap (a list of permissions would have each
# call write 160,000 rows, and the run would measure the database).
python3 - "$body_mb" >"$work/body.json" <<'PY'
import sys
target = int(float(sys.argv[1]) * 1024 * 1024)
out = ['{"id":0,"descricao":"bench","permissoes":[],"anexos":[']
size = len(out[0])
i = 0
while size < target - 64:
    item = ('' if i == 0 else ',') + '{"id":%d,"descricao":"permissao %d","ativo":true}' % (i, i)
    out.append(item)
    size += len(item)
    i += 1
out.append(']}')
sys.stdout.write(''.join(out))
PY

# label pid port pragma
servers=()
start_server() {
  local label=$1 release=$2 preload=${3:-} out=$work/$1.out
  LD_PRELOAD=$preload VORN_BENCH_RELEASE=$release "$server_bin" >"$out" 2>"$work/$label.err" &
  local pid=$!
  pids+=("$pid")
  servers+=("$label $pid $(wait_for "$out" port) $(wait_for "$out" pragma)")
}
start_server before 0
start_server after 1
# Debian's jemalloc in place of glibc's allocator, with the server as before.
jemalloc=${JEMALLOC:-/usr/lib/x86_64-linux-gnu/libjemalloc.so.2}
if [ -f "$jemalloc" ]; then start_server jemalloc 0 "$jemalloc"; else echo "(no $jemalloc: left out)" >&2; fi

rss_mb() { awk '/^VmRSS:/ {printf "%.0f", $2 / 1024}' "/proc/$1/status"; }
hwm_mb() { awk '/^VmHWM:/ {printf "%.0f", $2 / 1024}' "/proc/$1/status"; }
load() { cut -d' ' -f1 /proc/loadavg; }

results=$work/results
: >"$results"
for s in "${servers[@]}"; do
  read -r label pid port pragma <<<"$s"
  rest=$(rss_mb "$pid")
  url="http://127.0.0.1:$port/datasnap/rest/TCadastroMetodos/%22inserirGrupo%22"
  start=$(date +%s.%N)
  burst=()
  for _ in $(seq 1 "$parallel"); do
    curl -s -o /dev/null -w '%{http_code}\n' -X POST --data-binary @"$work/body.json" \
      -H "Pragma: $pragma" -H 'Content-Type: application/json' "$url" >>"$work/$label.codes" &
    burst+=($!)
  done
  for p in "${burst[@]}"; do wait "$p" || true; done
  end=$(date +%s.%N)
  # The high-water mark: the peak, wherever it fell during the burst.
  peak=$(hwm_mb "$pid")
  after=()
  for _ in $(seq 1 10); do sleep 1; after+=("$(rss_mb "$pid")"); done
  codes=$(sort "$work/$label.codes" | uniq -c | awk '{printf "%s%s x%s", (NR > 1 ? ", " : ""), $2, $1}')
  printf 'burst %s %s %s %s %.1f %s [%s]\n' "$label" "$rest" "$peak" "${after[9]}" "$(echo "$end - $start" | bc)" "$(load)" \
    "${after[*]}" >>"$results"
  echo "  $label: rest $rest MB, peak $peak MB, after 1..10 s: ${after[*]} MB (answers: $codes)" >&2
done

for r in $(seq 1 "$rounds"); do
  for s in "${servers[@]}"; do
    read -r label pid port pragma <<<"$s"
    l=$(load)
    out=$(wrk -t"$wrk_threads" -c"$connections" -d"${seconds}s" -H "Pragma: $pragma" \
      "http://127.0.0.1:$port/datasnap/rest/TCadastroMetodos/getSistemas")
    rps=$(printf '%s\n' "$out" | awk '/^Requests\/sec:/ {print $2}')
    errors=$(printf '%s\n' "$out" | awk '/Socket errors:/ { gsub(",", ""); e += $4 + $6 + $8 + $10 }
      /Non-2xx or 3xx responses:/ { e += $5 } END { print e + 0 }')
    printf 'wrk %s %s %s %s %s\n' "$label" "$rps" "$errors" "$(rss_mb "$pid")" "$l" >>"$results"
    echo "  round $r $label: $rps calls/s, errors $errors, load $l" >&2
  done
done

echo
echo "$(nproc) cores; $parallel bodies of $(du -m "$work/body.json" | cut -f1) MB; getSistemas at $connections clients, $rounds x $seconds s each"
awk '
  $1 == "burst" {
    printf "%-7s rest %5d MB  peak %6d MB  10 s after %5d MB  (burst %.1f s, load %s)  %s\n", $2, $3, $4, $5, $6, $7, ($5 <= 200 ? "<= 200 MB" : "> 200 MB")
    n = split($0, a, "["); sub("]", "", a[2]); trail[$2] = a[2]
  }
  $1 == "wrk" { sum[$2] += $3; cnt[$2]++; err[$2] += $4; rss[$2] = $5; ld[$2] = ld[$2] " " $6 }
  END {
    for (k in trail) printf "%-7s RSS each second after the burst: %s\n", k, trail[k]
    for (k in sum) printf "%-7s getSistemas %9.0f calls/s (mean), errors %d, RSS after %d MB, load%s\n", k, sum[k] / cnt[k], err[k], rss[k], ld[k]
    if (("before" in sum) && ("after" in sum)) printf "after/before throughput: %.3f (goal >= 1)\n", (sum["after"] / cnt["after"]) / (sum["before"] / cnt["before"])
  }' "$results"
