#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb, no window manager) with Qt's X
# platform, for the widget tests that need what the offscreen platform lacks,
# such as the primary selection that the middle button pastes.
#
#   under_xvfb.sh COMMAND [ARGUMENT...]
#
# Exits with the command's status, 1 when the server does not start, 77 when Xvfb
# is missing (1 under CI=true). The server is ended on exit.
set -uo pipefail

[ $# -gt 0 ] || { echo "usage: under_xvfb.sh COMMAND [ARGUMENT...]" >&2; exit 2; }
. "$(dirname "$0")/../../support/skip_unless_ci.sh"
command -v Xvfb >/dev/null 2>&1 || skip_unless_ci "Xvfb is not installed"

work=$(mktemp -d "${TMPDIR:-/tmp}/tavelkor-xvfb.XXXXXX")
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 150); do
  grep -q '[0-9]' "$work/display" 2>/dev/null && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '[0-9]' "$work/display" 2>/dev/null; then
  echo "FAIL: Xvfb did not start"
  cat "$work/xvfb.log"
  exit 1
fi

export DISPLAY=":$(tr -dc '0-9' <"$work/display")" QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$@"
