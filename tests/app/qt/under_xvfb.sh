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

. "$(dirname "$0")/../../support/x11.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/tavelkor-xvfb.XXXXXX")
xvfb_pid=""
cleanup() {
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

if ! start_xvfb 1280x1024x24 "$work" xvfb_pid; then
  echo "FAIL: Xvfb did not start"
  cat "$work/xvfb.log"
  exit 1
fi
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$@"
