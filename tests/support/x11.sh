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

wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }

# Starts an X server with one screen of SIZE (WIDTHxHEIGHTxDEPTH) and points
# DISPLAY at it. Its pid goes into the variable named PID_VAR as soon as it
# starts, for the caller's cleanup; its log into DIR/xvfb.log. Returns 1 with
# the reason on standard error when it does not come up.
#
#   start_xvfb SIZE DIR PID_VAR
start_xvfb() {
  local size=$1 dir=$2 display_file
  display_file=$(mktemp "$dir/display.XXXXXX")
  # Xvfb picks a free display itself and writes its number to descriptor 3; it
  # must not reset when the first short-lived client (xprop) disconnects.
  Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp -noreset 3>"$display_file" >"$dir/xvfb.log" 2>&1 &
  printf -v "$3" %s $!
  wait_until 15 grep -q '[0-9]' "$display_file" || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(tr -dc '0-9' <"$display_file")"
}

# start_xvfb, and the openbox window manager on that server, its pid into the
# variable named WM_PID_VAR and its log into DIR/wm.log.
#
#   start_x_session SIZE DIR XVFB_PID_VAR WM_PID_VAR
start_x_session() {
  start_xvfb "$1" "$2" "$3" || return 1
  wait_until 10 xprop -root WM_NAME || { echo "the X server on $DISPLAY does not answer" >&2; return 1; }
  openbox --sm-disable >"$2/wm.log" 2>&1 &
  printf -v "$4" %s $!
  wait_until 15 wm_running || { echo "openbox did not start on $DISPLAY" >&2; return 1; }
}
