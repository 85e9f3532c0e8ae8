# Sourced by the scripts that drive the calculator in an X session of their
# own: ending processes, bounded waits, and finding windows with xdotool.

# Ends a process (TERM, after 5 s KILL) and reaps it; nothing for an empty pid.
stop() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

# Runs the command every 0.1 s until it succeeds or the seconds run out.
wait_until() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

xdo() { timeout 10 xdotool "$@"; }

# The one visible window whose name matches the pattern.
window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window_named "$1")" ]; }
no_window() { [ -z "$(window_named "$1")" ]; }
