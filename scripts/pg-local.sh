#!/usr/bin/env bash
# A private PostgreSQL 15 cluster for the server and for the tests.
#
#   pg-local.sh start|stop|status [options]
#
#   --dir DIR        cluster folder (data in DIR/data, sockets and server.log in
#                    DIR); default /var/lib/vorn/pg-<hash of the checkout> when
#                    run as root, else ~/.local/share/vorn/pg-<hash>
#   --port N         port to use; default the Port of [POSTGRES] in --conf,
#                    else 5433 (a free one is picked when it is taken)
#   --conf FILE      conf.ini whose [POSTGRES] Port is read and, when another
#                    port had to be picked, written back
#   --secrets FILE   secrets file holding postgres_password, the password of the
#                    server's role; a new random one is written when missing.
#                    Default: the secrets.conf of this checkout's installation
#                    (run.sh's), when it exists. Without a secrets file the
#                    role's password is left as it is: a start never changes
#                    it behind the server's back.
#   --role NAME      the server's role (default vorn): it may log in and create
#                    databases, and is no superuser
#   --test           throwaway cluster: no durability, 200 connections, a
#                    random free port unless --port is given
#   --mode MODE      stop mode: fast (default) or immediate
#
# Debian's packaged cluster is never touched. The socket lives in the cluster
# folder, which only its owner may enter, so local connections are trusted;
# TCP connections (127.0.0.1 only) need the role's password.
#
# start prints "port=N", "host=127.0.0.1", "socket=DIR" and "role=NAME"; stop
# says which cluster it stopped (or that it was not running).
set -euo pipefail

bin=/usr/lib/postgresql/15/bin
here=$(cd "$(dirname "$0")" && pwd)
checkout=$(cd "$here/.." && pwd)

cmd=${1:-}
[ $# -gt 0 ] && shift
dir="" port="" conf="" secrets="${VORN_SECRETS_FILE:-}" role=vorn test=0 mode=fast
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --conf) conf=$2; shift 2 ;;
    --secrets) secrets=$2; shift 2 ;;
    --role) role=$2; shift 2 ;;
    --test) test=1; shift ;;
    --mode) mode=$2; shift 2 ;;
    *) echo "pg-local: unknown option $1" >&2; exit 2 ;;
  esac
done

case "$role" in
  *[!a-z0-9_]*|"") echo "pg-local: role must be lower-case letters, digits or _" >&2; exit 2 ;;
esac

is_root=0
[ "$(id -u)" -eq 0 ] && is_root=1

# The installation run.sh made for this checkout keeps the role's password.
if [ -z "$secrets" ] && [ -z "$dir" ] && ((!test)); then
  hash=$(printf '%s' "$checkout" | sha1sum | cut -c1-12)
  if ((is_root)); then
    installed=/var/lib/vorn/servidor-$hash/secrets.conf
  else
    installed=${XDG_DATA_HOME:-$HOME/.local/share}/vorn/servidor-$hash/secrets.conf
  fi
  [ -f "$installed" ] && secrets=$installed
fi
if [ -z "$dir" ]; then
  hash=$(printf '%s' "$checkout" | sha1sum | cut -c1-12)
  if ((is_root)); then
    dir=/var/lib/vorn/pg-$hash
  else
    dir=${XDG_DATA_HOME:-$HOME/.local/share}/vorn/pg-$hash
  fi
fi
case "$dir" in /*) ;; *) dir=$(pwd)/$dir ;; esac
data=$dir/data

# Runs a PostgreSQL program as the cluster's owner, from / so that a folder
# the owner may not enter is never its working directory.
as_owner() {
  if ((is_root)); then
    (cd / && /usr/sbin/runuser -u postgres -- "$@")
  else
    (cd / && "$@")
  fi
}

running() {
  [ -f "$data/PG_VERSION" ] && as_owner "$bin/pg_ctl" status -D "$data" >/dev/null 2>&1
}

current_port() {
  sed -n 4p "$data/postmaster.pid" 2>/dev/null || true
}

# Reads [POSTGRES] Port of an INI file (case-insensitive names, CR LF or LF).
ini_port() {
  [ -f "$1" ] || return 0
  tr -d '\r' <"$1" | awk '
    /^[ \t]*\[/ { s = tolower($0); gsub(/[ \t\[\]]/, "", s); insec = (s == "postgres"); next }
    insec {
      split($0, kv, "="); k = tolower(kv[1]); gsub(/[ \t]/, "", k)
      if (k == "port" && !done) { v = substr($0, index($0, "=") + 1); gsub(/[ \t]/, "", v); print v; done = 1 }
    }'
}

# Writes [POSTGRES] Port=N into an INI file, keeping every other line and the
# file's line ends.
ini_set_port() {
  local file=$1 value=$2 tmp
  tmp=$(mktemp "$file.XXXXXX")
  awk -v val="$value" '
    BEGIN { crlf = 0 }
    { line = $0; if (sub(/\r$/, "", line)) crlf = 1; lines[NR] = line }
    END {
      eol = crlf ? "\r" : ""
      insec = 0; done = 0; sec = 0
      for (i = 1; i <= NR; i++) {
        l = lines[i]
        if (l ~ /^[ \t]*\[/) {
          if (insec && !done) { print "Port=" val eol; done = 1 }
          s = tolower(l); gsub(/[ \t\[\]]/, "", s); insec = (s == "postgres"); if (insec) sec = 1
          print l eol; continue
        }
        if (insec && !done) {
          split(l, kv, "="); k = tolower(kv[1]); gsub(/[ \t]/, "", k)
          if (k == "port") { print "Port=" val eol; done = 1; continue }
        }
        print l eol
      }
      if (insec && !done) { print "Port=" val eol; done = 1 }
      if (!sec) { print "[POSTGRES]" eol; print "Port=" val eol }
    }' "$file" >"$tmp"
  chmod --reference="$file" "$tmp" 2>/dev/null || true
  mv "$tmp" "$file"
}

port_busy() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

random_port() {
  echo $((20000 + (RANDOM * 32768 + RANDOM) % 40000))
}

secret_value() {
  [ -n "$secrets" ] && [ -f "$secrets" ] || return 0
  awk -F= 'tolower($1) ~ /^[ \t]*postgres_password[ \t]*$/ && !done { sub(/^[^=]*=/, ""); sub(/\r$/, ""); print; done = 1 }' "$secrets"
}

role_password() {
  local pw
  pw=$(secret_value)
  if [ -z "$pw" ]; then
    pw=$(LC_ALL=C tr -dc 'A-Za-z0-9' </dev/urandom | head -c 16)
    if [ -n "$secrets" ]; then
      (umask 077
       if [ -s "$secrets" ] && [ "$(tail -c1 "$secrets" | od -An -c | tr -d ' ')" != '\n' ]; then
         echo >>"$secrets"
       fi
       echo "postgres_password=$pw" >>"$secrets")
      chmod 600 "$secrets"
    fi
  fi
  printf '%s' "$pw"
}

init_cluster() {
  mkdir -p "$dir"
  if ((is_root)); then chown postgres:postgres "$dir"; fi
  chmod 700 "$dir"
  as_owner "$bin/initdb" -D "$data" -E UTF8 --locale=C.UTF-8 -U postgres \
    --auth-local=trust --auth-host=scram-sha-256 >"$dir/initdb.log" 2>&1 || {
      cat "$dir/initdb.log" >&2; exit 1; }
  {
    echo "# Added by pg-local.sh"
    echo "listen_addresses = '127.0.0.1'"
    echo "unix_socket_directories = '$dir'"
    echo "include_if_exists = 'vorn-port.conf'"
    if ((test)); then
      echo "fsync = off"
      echo "full_page_writes = off"
      echo "synchronous_commit = off"
      echo "max_connections = 200"
    fi
  } >>"$data/postgresql.conf"
}

write_port() {
  echo "port = $1" >"$data/vorn-port.conf"
  if ((is_root)); then chown postgres:postgres "$data/vorn-port.conf"; fi
}

start() {
  if running; then
    port=$(current_port)
  else
    [ -f "$data/PG_VERSION" ] || init_cluster
    local want=$port fromconf=""
    if [ -z "$want" ] && [ -n "$conf" ]; then fromconf=$(ini_port "$conf"); want=$fromconf; fi
    if [ -z "$want" ]; then
      if ((test)); then want=$(random_port); else want=5433; fi
    fi
    local try=0 ok=0
    port=$want
    while ((try < 20)); do
      if ! port_busy "$port"; then
        write_port "$port"
        : >"$dir/server.log" 2>/dev/null || true
        if ((is_root)); then chown postgres:postgres "$dir/server.log"; fi
        if as_owner "$bin/pg_ctl" start -w -t 60 -D "$data" -l "$dir/server.log" >/dev/null 2>&1; then
          ok=1; break
        fi
        # Another program may have taken the port between the check and the
        # start; anything else is a real failure.
        if ! grep -q -i "could not bind\|address already in use\|could not create any TCP" "$dir/server.log" 2>/dev/null; then
          cat "$dir/server.log" >&2 || true
          echo "pg-local: the cluster in $dir did not start" >&2
          exit 1
        fi
      fi
      try=$((try + 1))
      if ((test)); then port=$(random_port); else port=$((want + try)); fi
    done
    if ((!ok)); then echo "pg-local: no free port found" >&2; exit 1; fi
    if [ -n "$conf" ] && [ -f "$conf" ] && [ "$port" != "$fromconf" ]; then ini_set_port "$conf" "$port"; fi
  fi

  # The server's role: may log in and create databases, never a superuser.
  # Its password is the secrets file's; without a secrets file it is left as
  # it is (a new role then has none, and logs in only through the socket).
  local pw="" setpw=""
  if [ -n "$secrets" ]; then
    pw=$(role_password)
    pw=${pw//\'/\'\'}
    setpw="PASSWORD '$pw'"
  fi
  as_owner "$bin/psql" -X -q -h "$dir" -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 >/dev/null <<SQL
DO \$\$ BEGIN
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '$role') THEN
    CREATE ROLE $role LOGIN CREATEDB NOSUPERUSER;
  END IF;
END \$\$;
ALTER ROLE $role LOGIN CREATEDB NOSUPERUSER $setpw;
SQL
  echo "port=$port"
  echo "host=127.0.0.1"
  echo "socket=$dir"
  echo "role=$role"
}

stop() {
  if running; then
    local was
    was=$(current_port)
    as_owner "$bin/pg_ctl" stop -w -t 60 -D "$data" -m "$mode" >/dev/null
    echo "stopped the cluster in $dir (port $was)"
  else
    echo "not running: the cluster in $dir"
  fi
}

status() {
  if running; then
    echo "running port=$(current_port) dir=$dir"
  else
    echo "stopped dir=$dir"
    exit 3
  fi
}

case "$cmd" in
  start) start ;;
  stop) stop ;;
  status) status ;;
  *) echo "usage: pg-local.sh start|stop|status [--dir DIR] [--port N] [--conf FILE] [--secrets FILE] [--role NAME] [--test] [--mode fast|immediate]" >&2; exit 2 ;;
esac
