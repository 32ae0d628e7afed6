#!/usr/bin/env bash
# The project's REST server beside what a user could pick instead, in one run
# on loopback: a Go net/http peer (bench/peers/go) answering getSistemas with
# the same statement through database/sql + lib/pq and byte-identical JSON,
# and nginx serving a 50-byte file. wrk drives each with keep-alive clients
# at every connection count, the peers interleaved so that all see the same
# machine; one table at the end with calls/s, p50/p99, errors, the server's
# resident memory, the load average, and the ratios of the goal.
#
#   bench/peers/run.sh [BUILD_DIR]          (default build/release)
#
# Needs a release build of http_peer_server and vorn_db_template:
#   cmake --build build/release --target http_peer_server vorn_db_template
# and wrk. Go (golang-go, golang-github-lib-pq-dev) and nginx are optional:
# a peer that is missing is left out of the table. Not part of CI.
#
# Environment: SECONDS_EACH (default 10), CONNECTIONS (default "1 8 32 128"),
# ROUNDS (default 1: the whole set measured that many times at each count, the
# peers again side by side each round; the table gives every round and then
# the median of the rounds' ratios, which the machine's swings move least),
# WRK_THREADS (default 4), VORN_TEST_PG (an existing database fixture; by
# default a throwaway one is made and removed), VARIANTS: more builds of the
# project's server in the same run, as "label=folder ..." where the folder
# is another whole build folder (its bench/http_peer_server runs, e.g. the
# tree before a change), or holds another build of the shared libraries
# alone, put first on LD_LIBRARY_PATH.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/release}
seconds=${SECONDS_EACH:-10}
connections=${CONNECTIONS:-1 8 32 128}
wrk_threads=${WRK_THREADS:-4}
rounds=${ROUNDS:-1}

. "$root/bench/servidor-http.sh" peers
command -v wrk >/dev/null || { echo "wrk is needed (apt-get install wrk)" >&2; exit 2; }

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# The project (and its variants), each on a database copy of its own.
projects=()
start_project() {
  local label=$1 libs=$2 out=$work/$1.out
  if [ -n "$libs" ] && [ -x "$libs/bench/http_peer_server" ]; then
    # A whole other build folder: its own program and libraries.
    "$libs/bench/http_peer_server" >"$out" 2>"$work/$label.err" &
  else
    LD_LIBRARY_PATH=$libs${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} "$server_bin" >"$out" 2>"$work/$label.err" &
  fi
  local pid=$!
  pids+=("$pid")
  projects+=("$label $pid $(wait_for "$out" port) $(wait_for "$out" pragma)")
}
start_project project ""
database=$(wait_for "$work/project.out" database)
pragma=$(wait_for "$work/project.out" pragma)
for v in ${VARIANTS:-}; do start_project "project[${v%%=*}]" "${v#*=}"; done

# The Go peer, on the same database.
go_pid=
if command -v go >/dev/null && [ -d /usr/share/gocode/src/github.com/lib/pq ]; then
  (cd "$here/go" && GO111MODULE=off GOPATH=/usr/share/gocode GOFLAGS= GOCACHE="$work/gocache" \
     go build -o "$work/peer" main.go)
  conn=$VORN_TEST_PG/connection.conf
  dsn="host=$(sed -n 's/^host=//p' "$conn") port=$(sed -n 's/^port=//p' "$conn") user=$(sed -n 's/^user=//p' "$conn")"
  dsn="$dsn password=$(sed -n 's/^postgres_password=//p' "$VORN_TEST_PG/secrets.conf") dbname=$database sslmode=disable"
  "$work/peer" -addr 127.0.0.1:0 -dsn "$dsn" >"$work/go.out" 2>"$work/go.err" &
  go_pid=$!
  pids+=("$go_pid")
  go_port=$(wait_for "$work/go.out" port)
else
  echo "(no go or lib/pq: the Go peer is left out)" >&2
fi

# nginx, with a configuration of its own on a loopback port.
nginx_pid=
if command -v nginx >/dev/null || [ -x /usr/sbin/nginx ]; then
  nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
  nginx_port=$(free_port)
  mkdir -p "$work/nginx/html"
  chmod -R a+rX "$work/nginx"
  printf '%049d\n' 0 >"$work/nginx/html/arquivo.txt"
  cat >"$work/nginx/nginx.conf" <<EOF
worker_processes auto;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_requests 1000;
  client_body_temp_path $work/nginx/tmp;
  proxy_temp_path $work/nginx/tmp;
  fastcgi_temp_path $work/nginx/tmp;
  uwsgi_temp_path $work/nginx/tmp;
  scgi_temp_path $work/nginx/tmp;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/nginx/html;
  }
}
EOF
  "$nginx_bin" -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" &
  nginx_pid=$!
  pids+=("$nginx_pid")
  for _ in $(seq 1 50); do
    curl -sf "http://127.0.0.1:$nginx_port/arquivo.txt" >/dev/null 2>&1 && break
    sleep 0.1
  done
else
  echo "(no nginx: left out)" >&2
fi

# What `reader` prints for a process, summed over it and its children
# (nginx's workers).
sum_family() {
  local reader=$2 total=0 p v
  for p in $1 $(pgrep -P "$1" 2>/dev/null || true); do
    v=$("$reader" "$p")
    total=$((total + ${v:-0}))
  done
  echo "$total"
}
rss_kb_of() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
# User + system processor time so far, in clock ticks.
cpu_ticks_of() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }

# Resident memory in MB and processor time in ticks, children included.
rss_mb() { awk -v k="$(sum_family "$1" rss_kb_of)" 'BEGIN { printf "%.0f", k / 1024 }'; }
cpu_ticks() { sum_family "$1" cpu_ticks_of; }
tick_us=$((1000000 / $(getconf CLK_TCK)))

# wrk's latency ("269.00us", "14.58ms", "1.20s") in milliseconds.
to_ms() {
  awk -v v="$1" 'BEGIN {
    n = v + 0
    if (v ~ /us$/) n /= 1000; else if (v ~ /ms$/) n += 0; else if (v ~ /m$/) n *= 60000; else if (v ~ /s$/) n *= 1000
    printf "%.2f", n }'
}

results=$work/results
: >"$results"
# One wrk run: name, connections, pid, url[, Pragma]. Appends a line to the
# results.
measure() {
  local name=$1 c=$2 pid=$3 url=$4 session=${5:-$pragma} t out rps p50 p99 errors load cpu0 cpu1 calls cpu
  t=$((c < wrk_threads ? c : wrk_threads))
  load=$(cut -d' ' -f1 /proc/loadavg)
  cpu0=$(cpu_ticks "$pid")
  out=$(wrk -t"$t" -c"$c" -d"${seconds}s" --latency -H "Pragma: $session" "$url")
  cpu1=$(cpu_ticks "$pid")
  calls=$(printf '%s\n' "$out" | awk '/requests in/ {print $1}')
  # The server's processor time per call: what the machine's load does not
  # change much, unlike calls per second.
  cpu=$(awk -v d=$((cpu1 - cpu0)) -v u="$tick_us" -v n="${calls:-0}" 'BEGIN { printf "%.1f", (n > 0 ? d * u / n : 0) }')
  rps=$(printf '%s\n' "$out" | awk '/^Requests\/sec:/ {print $2}')
  p50=$(to_ms "$(printf '%s\n' "$out" | awk '$1 == "50%" {print $2}')")
  p99=$(to_ms "$(printf '%s\n' "$out" | awk '$1 == "99%" {print $2}')")
  errors=$(printf '%s\n' "$out" | awk '
    /Socket errors:/ { gsub(",", ""); e += $4 + $6 + $8 + $10 }
    /Non-2xx or 3xx responses:/ { e += $5 }
    END { print e + 0 }')
  # What the errors were (refused or reset connections, timeouts, statuses).
  [ "$errors" -gt 0 ] && printf '%s\n' "$out" | grep -E 'Socket errors|Non-2xx' | sed "s/^/  $name c=$c: /" >&2
  printf '%s %s %s %s %s %s %s %s %s %s\n' "$round" "$c" "$name" "$rps" "$p50" "$p99" "$errors" "$(rss_mb "$pid")" "$load" "$cpu" >>"$results"
  printf '  %-22s c=%-4s %10s calls/s  p50 %8s ms  p99 %8s ms  errors %s  cpu %s us/call\n' "$name" "$c" "$rps" "$p50" "$p99" "$errors" "$cpu" >&2
}

go_url=${go_port:+http://127.0.0.1:$go_port/datasnap/rest}
nginx_url=${nginx_port:+http://127.0.0.1:$nginx_port/arquivo.txt}

for c in $connections; do
  for round in $(seq 1 "$rounds"); do
    echo "connections $c, round $round" >&2
    for p in "${projects[@]}"; do
      read -r label pid port session <<<"$p"
      measure "$label:getSistemas" "$c" "$pid" "http://127.0.0.1:$port/datasnap/rest/TCadastroMetodos/getSistemas" "$session"
    done
    [ -n "$go_pid" ] && measure go:getSistemas "$c" "$go_pid" "$go_url/TCadastroMetodos/getSistemas"
    for p in "${projects[@]}"; do
      read -r label pid port session <<<"$p"
      measure "$label:handShake" "$c" "$pid" "http://127.0.0.1:$port/datasnap/rest/TLogMetodos/handShake" "$session"
    done
    [ -n "$nginx_pid" ] && measure nginx:file "$c" "$nginx_pid" "$nginx_url"
    [ -n "$go_pid" ] && measure go:handShake "$c" "$go_pid" "$go_url/TLogMetodos/handShake"
  done
done

echo
echo "$(nproc) cores; $seconds s per run; wrk -t$wrk_threads (fewer for fewer connections)"
awk '
  { r[NR] = $1; c[NR] = $2; n[NR] = $3; key = $1 " " $2 " " $3; rps[key] = $4; p50[key] = $5; p99[key] = $6
    err[key] = $7; rss[key] = $8; load[key] = $9; cpu[key] = $10 }
  function median(list, k,   m, i, j, t, v) {
    m = split(list, v, " ")
    for (i = 2; i <= m; ++i) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return m % 2 ? v[(m + 1) / 2] : (v[m / 2] + v[m / 2 + 1]) / 2
  }
  END {
    printf "%-5s %-5s %-28s %11s %9s %9s %7s %7s %7s %6s  %s\n", "round", "conn", "server", "calls/s", "p50 ms", "p99 ms", "CPU us", "errors", "RSS MB", "load", "ratio (goal)"
    for (i = 1; i <= NR; ++i) {
      k = r[i] " " c[i] " " n[i]; at = r[i] " " c[i]; ratio = ""
      if (n[i] ~ /^project.*:getSistemas$/ && ((at " go:getSistemas") in rps)) {
        q = rps[k] / rps[at " go:getSistemas"]; ratio = sprintf("%.2f of Go (>= 1.20)", q)
        ofgo[c[i] " " n[i]] = ofgo[c[i] " " n[i]] " " q
      }
      if (n[i] ~ /^project.*:handShake$/) {
        if ((at " nginx:file") in rps) {
          q = rps[k] / rps[at " nginx:file"]; ratio = sprintf("%.2f of nginx (>= 0.80)", q)
          ofnginx[c[i] " " n[i]] = ofnginx[c[i] " " n[i]] " " q
        }
        if ((at " go:handShake") in rps) ratio = ratio sprintf("%s%.2f of Go", ratio == "" ? "" : ", ", rps[k] / rps[at " go:handShake"])
      }
      if (n[i] ~ /^project.*:getSistemas$/ && c[i] == 128 && ((at " go:getSistemas") in p99))
        ratio = ratio sprintf(", p99 %.2f of Go (<= 1)", p99[k] / p99[at " go:getSistemas"])
      printf "%-5s %-5s %-28s %11.0f %9.2f %9.2f %7.1f %7d %7d %6s  %s\n", r[i], c[i], n[i], rps[k], p50[k], p99[k], cpu[k], err[k], rss[k], load[k], ratio
    }
    print ""
    print "median of the rounds'"'"' ratios"
    for (k in ofgo) { split(k, w, " "); printf "%-5s %-28s %.2f of Go (>= 1.20)  [%s ]\n", w[1], w[2], median(ofgo[k]), ofgo[k] }
    for (k in ofnginx) { split(k, w, " "); printf "%-5s %-28s %.2f of nginx (>= 0.80)  [%s ]\n", w[1], w[2], median(ofnginx[k]), ofnginx[k] }
  }' "$results"
