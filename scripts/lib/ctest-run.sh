# Sourced by the test fixtures: a "run" is the ctest process that starts a
# fixture script, named "<pid>-<start time>" so that a later process that gets
# the same pid is another run.

# The start time of a process in clock ticks since boot (field 22 of its
# stat line, counted after the command name, which may hold spaces), or
# nothing when it is gone.
start_time() {
  local stat rest
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  rest=${stat##*) }
  # shellcheck disable=SC2086
  set -- $rest
  echo "${20}"
}

# Whether the run named "<pid>-<start>" still goes on.
run_alive() {
  local pid=${1%%-*} start=${1#*-}
  [ "$(start_time "$pid")" = "$start" ]
}
