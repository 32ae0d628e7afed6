#!/usr/bin/env bash
# Installs what is missing, builds the release build, starts the embedded
# PostgreSQL cluster and runs the server DireruziVorn (on Qt's offscreen
# platform when there is no display). conf.ini and the secrets file beside the
# program are written on the first run and kept afterwards.
#
#   ./run.sh            build, start the database, run the server
#   VORN_RELEASE_BUILD=DIR ./run.sh   build somewhere else than build/release
#
# The server runs in the foreground; Ctrl+C (or a TERM) closes it in order.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"
build=${VORN_RELEASE_BUILD:-$root/build/release}

./scripts/install-deps.sh

export CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# The programs only, not the tests; companion programs are built once they
# exist in the tree.
targets=()
available=$(cmake --build "$build" --target help)
for t in DireruziVorn WebServiceVorn ServicoSat VornMonitor VornBackup VornRestore ExtratorTextoPdf; do
  if grep -q "^$t:" <<<"$available"; then targets+=(--target "$t"); fi
done
cmake --build "$build" "${targets[@]}"

prog=$build/bin
conf=$prog/conf.ini
secrets=$prog/secrets.conf

# A free UDP port for the network guard, on loopback only: this checkout's
# server never announces itself to the office's network.
guard_port() {
  local hash port try
  hash=$(printf '%s' "$root" | sha1sum | cut -c1-4)
  port=$((25000 + 16#$hash % 1000))
  for try in $(seq 0 50); do
    if ! command -v ss >/dev/null || [ -z "$(ss -Huln "sport = :$((port + try))" 2>/dev/null)" ]; then
      echo $((port + try)); return
    fi
  done
  echo "$port"
}

if [ ! -f "$conf" ]; then
  printf '[VORN]\r\nPort=8211\r\nEnderecoEscuta=127.0.0.1\r\nEnderecoBroadcast=127.255.255.255\r\nPortaBroadcast=%s\r\nEnderecoHistoricoVersoes=\r\nEnderecoAnalise=\r\n[POSTGRES]\r\nServer=127.0.0.1\r\nUser=vorn\r\nDatabase=vorn\r\nPort=5433\r\n' \
    "$(guard_port)" >"$conf"
  echo "run.sh: wrote $conf"
fi

# Starts (or finds running) the cluster of this checkout; writes the role's
# password into the secrets file when it has none, and a changed port into
# conf.ini.
./scripts/pg-local.sh start --conf "$conf" --secrets "$secrets"
chmod 600 "$secrets"

export TZ=${TZ:-America/Sao_Paulo}
cd "$prog"
echo "run.sh: starting $prog/DireruziVorn (HTTP on port $(sed -n 's/^Port=\([0-9]*\).*/\1/p' "$conf" | head -1))"
exec ./DireruziVorn
