#!/usr/bin/env bash
# Installs what is missing, builds the release build, installs the programs
# into this checkout's installation folder, starts the embedded PostgreSQL
# cluster and runs the server DireruziVorn from there (on Qt's offscreen
# platform when there is no display). conf.ini and the secrets file beside the
# installed programs are written on the first run and kept afterwards: a new
# build is installed over the programs and never touches them, and the build
# folder may be deleted at any time. The installation, the desktop programs'
# drive C and the database cluster sit side by side in /var/lib/vorn (as root)
# or ~/.local/share/vorn.
#
#   ./run.sh            build, install, start the database, run the server
#   VORN_RELEASE_BUILD=DIR ./run.sh   build somewhere else than build/release
#
# The server runs in the foreground; Ctrl+C (or a TERM) closes it in order.
# The exit status is the server's (README: "Exit status"); 3 when a server
# already runs from this checkout's installation, 8 when the HTTP port is
# taken before the server starts.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cd "$root"
build=${VORN_RELEASE_BUILD:-$root/build/release}

./scripts/install-deps.sh

# This checkout's own installation and data, outside the source tree: the
# programs with their settings and run files, the folders of drive C and a
# private runtime folder for Qt. Named as scripts/pg-local.sh names the
# cluster.
hash=$(printf '%s' "$root" | sha1sum | cut -c1-12)
if [ "$(id -u)" -eq 0 ]; then
  base=/var/lib/vorn
else
  base=${XDG_DATA_HOME:-$HOME/.local/share}/vorn
fi
prog=$base/servidor-$hash
data=$base/dados-$hash
conf=$prog/conf.ini
secrets=$prog/secrets.conf
# A server running from the installation keeps its programs and its port:
# say so before anything is built or started (the server would refuse the
# second start itself, README: "Exit status").
for p in $(pgrep -x DireruziVorn 2>/dev/null || true); do
  if [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$prog/DireruziVorn" ]; then
    echo "run.sh: a server already runs from $prog (pid $p): stop it first (Ctrl+C in its terminal, or kill $p)" >&2
    exit 3
  fi
done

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

mkdir -p "$prog" "$data/c" "$data/runtime"
chmod 700 "$data/runtime"

# An installation of an earlier run.sh lived in the build folder: its
# settings, secrets and the markers of the database's one-time fixes move to
# the installation folder once.
old=$build/bin
if [ ! -f "$conf" ] && [ -f "$old/conf.ini" ]; then
  for f in "$old"/conf.ini "$old"/secrets.conf "$old"/*.QD; do
    if [ -f "$f" ]; then mv "$f" "$prog/"; fi
  done
  echo "run.sh: moved conf.ini, secrets.conf and the marker files from $old to $prog"
fi

cmake --install "$build" --prefix "$prog" >/dev/null
echo "run.sh: installed the programs into $prog"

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
# Named by the server when the database does not answer.
export VORN_PG_CLUSTER=$socket
# [VORN] Port and EnderecoEscuta, the HTTP server's address, and the zone
# the programs keep their times in ([VORN] FusoHorario over TZ).
. "$root/scripts/lib/conf-ini.sh"
http=$(vorn_key Port "$conf")
listen=$(vorn_key EnderecoEscuta "$conf")
zone=$(vorn_zone "$conf")

# The HTTP port, checked before the server spends its start on it.
if command -v ss >/dev/null; then
  holder=$(ss -Htlnp "sport = :$http" 2>/dev/null | head -1)
  if [ -n "$holder" ]; then
    who=$(grep -o 'users:(("[^"]*"' <<<"$holder" | sed 's/users:(("//; s/"$//' || true)
    echo "run.sh: the HTTP port $http is in use${who:+ by $who}: set another one in [VORN] Port of $conf (or stop that program)" >&2
    exit 8
  fi
fi

host=127.0.0.1
case "$listen" in ""|0.0.0.0|127.0.0.1) ;; *) host=$listen ;; esac
url=http://$host:$http/datasnap/rest
cat <<EOF
run.sh: starting $prog/DireruziVorn
  REST   $url/TLogMetodos/handShake (README: "Talking to the server")
  users  admin, vorn, geral; first passwords: senha_inicial_* in $secrets
  log    table tb_log without its debug rows (tipo_log 10999; leave the WHERE out to see them):
         psql -h $socket -p $pgport -U vorn vorn -c 'SELECT data_hora, tipo_log, mensagem FROM tb_log WHERE tipo_log <> 10999 ORDER BY id_log DESC LIMIT 20'
         database server: $socket/server.log; a server restarted by VornMonitor or VornRestore: $prog/DireruziVorn.log
  files  the programs, conf.ini, secrets.conf and what the server writes: $prog
  times  in $zone
  stop   Ctrl+C stops the server; ./scripts/pg-local.sh stop stops the database (it keeps running)
EOF
cd "$prog"
exec ./DireruziVorn
