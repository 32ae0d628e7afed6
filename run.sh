#!/usr/bin/env bash
# Installs what is missing, builds the release build, starts the embedded
# PostgreSQL cluster and runs the server DireruziVorn (on Qt's offscreen
# platform when there is no display). conf.ini and the secrets file beside the
# program are written on the first run and kept afterwards; the desktop
# programs' drive C lives in this checkout's data folder, beside (not inside)
# its database cluster.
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

# This checkout's own data, outside the source tree: the folders of drive C
# and a private runtime folder for Qt. Named as scripts/pg-local.sh names the
# cluster.
hash=$(printf '%s' "$root" | sha1sum | cut -c1-12)
if [ "$(id -u)" -eq 0 ]; then
  data=/var/lib/vorn/dados-$hash
else
  data=${XDG_DATA_HOME:-$HOME/.local/share}/vorn/dados-$hash
fi
mkdir -p "$data/c" "$data/runtime"
chmod 700 "$data/runtime"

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
  printf '[VORN]\r\nPort=8211\r\nEnderecoEscuta=127.0.0.1\r\nEnderecoBroadcast=127.255.255.255\r\nPortaBroadcast=%s\r\nUnidades=C=%s\r\nEnderecoHistoricoVersoes=\r\nEnderecoAnalise=\r\n[POSTGRES]\r\nServer=127.0.0.1\r\nUser=vorn\r\nDatabase=vorn\r\nPort=5433\r\n' \
    "$(guard_port)" "$data/c" >"$conf"
  echo "run.sh: wrote $conf"
elif ! tr -d '\r' <"$conf" | grep -qi '^[[:space:]]*Unidades[[:space:]]*='; then
  # A conf.ini of an earlier run.sh: without the drive the server logs an
  # unmapped drive C at every start.
  sed -i "0,/^\[VORN\]/I s|^\[VORN\]\(\r\?\)\$|&\nUnidades=C=$data/c\1|I" "$conf"
  echo "run.sh: added Unidades=C=$data/c to $conf"
fi

# The built-in users' first passwords and the password of the certificate
# files exported for the desktop programs, random for this installation. The
# database takes the users' ones when it creates the users (the first start);
# later changes are made through the client, never here.
if [ ! -f "$secrets" ]; then
  (umask 077
   for k in senha_inicial_admin senha_inicial_vorn senha_inicial_geral senha_certificado; do
     echo "$k=$(head -c 32 /dev/urandom | sha256sum | cut -c1-12)"
   done >"$secrets")
  echo "run.sh: wrote $secrets"
fi

# Starts (or finds running) the cluster of this checkout; writes the role's
# password into the secrets file when it has none, and a changed port into
# conf.ini.
pg=$(./scripts/pg-local.sh start --conf "$conf" --secrets "$secrets")
echo "$pg"
chmod 600 "$secrets"
socket=$(sed -n 's/^socket=//p' <<<"$pg")
pgport=$(sed -n 's/^port=//p' <<<"$pg")

export TZ=${TZ:-America/Sao_Paulo}
export XDG_RUNTIME_DIR=$data/runtime
http=$(tr -d '\r' <"$conf" | sed -n 's/^Port=\([0-9]*\).*/\1/p' | head -1)
url=http://127.0.0.1:$http/datasnap/rest
cat <<EOF
run.sh: starting $prog/DireruziVorn
  REST   $url/TLogMetodos/handShake (README: "Talking to the server")
  users  admin, vorn, geral; first passwords: senha_inicial_* in $secrets
  log    table tb_log: psql -h $socket -p $pgport -U vorn vorn -c 'SELECT data_hora, tipo_log, mensagem FROM tb_log ORDER BY id_log DESC LIMIT 20'
         database server: $socket/server.log; a server restarted by VornMonitor: $prog/DireruziVorn.log
  times  in $TZ
  stop   Ctrl+C stops the server; ./scripts/pg-local.sh stop stops the database (it keeps running)
EOF
cd "$prog"
exec ./DireruziVorn
