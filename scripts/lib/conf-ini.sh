# Sourced by run.sh (and by the test of the zone it announces): what the
# programs will read from an installation's conf.ini.

# The value of KEY in section [VORN] of FILE as the programs' INI reading
# gives it: section and key without regard to case, the first one that
# matches wins, blanks around dropped, CR LF or LF lines.
vorn_key() {
  tr -d '\r' <"$2" | awk -v key="$(tr '[:upper:]' '[:lower:]' <<<"$1")" '
    /^[ \t]*\[/ { s = tolower($0); gsub(/[ \t\[\]]/, "", s); insec = (s == "vorn"); next }
    insec && index($0, "=") > 0 {
      k = tolower(substr($0, 1, index($0, "=") - 1)); gsub(/[ \t]/, "", k)
      if (k == key && !done) { v = substr($0, index($0, "=") + 1); gsub(/[ \t]/, "", v); print v; done = 1 }
    }'
}

# The time zone the programs of the installation of FILE keep their times in,
# chosen as they choose it at start: [VORN] FusoHorario when it names a zone
# of the system's zone database, else TZ, else the office's zone.
vorn_zone() {
  local zone=""
  if [ -f "$1" ]; then zone=$(vorn_key FusoHorario "$1"); fi
  if [ -n "$zone" ]; then
    if [ ${#zone} -gt 64 ] || [[ $zone == /* || $zone == *..* || $zone =~ [^A-Za-z0-9/_+-] ]] ||
       [ ! -f "/usr/share/zoneinfo/$zone" ]; then
      zone=""
    fi
  fi
  echo "${zone:-${TZ:-America/Sao_Paulo}}"
}
