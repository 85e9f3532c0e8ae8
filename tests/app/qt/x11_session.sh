#!/usr/bin/env bash
# The calculator in a real X session: its own Xvfb server with the openbox window
# manager, driven by xdotool as a person would. Checks what the offscreen widget
# tests cannot show:
#   - the middle button pastes the primary selection into an entry field under
#     the typing rules (a refused character keeps all of it out, an over-long
#     text is cut to 6 characters after the warning);
#   - Return presses the focused button, and the last score is selected when the
#     worksheet comes back, so that the next person's score replaces it;
#   - the results window's title-bar hints as the window manager takes them, and
#     that it stays on screen when the window manager minimises or closes it;
#   - the results window, grown by the picture's panel, lies wholly on the
#     screen as the window manager placed it;
#   - the window's WM_CLASS is the menu entry's StartupWMClass, and the window
#     has an icon (_NET_WM_ICON);
#   - on a screen too small for it (1024x768 at QT_SCALE_FACTOR=2) the worksheet
#     opens with its frame, title bar included, on the screen.
#
#   x11_session.sh PATH/TO/tavelkor
#
# Exits 0 when all holds, 1 on a failure, 77 when a tool is missing (1 under
# CI=true). Every wait is bounded; the X server, the window manager and the
# program are ended on exit.
set -uo pipefail

program=${1:?usage: x11_session.sh PATH/TO/tavelkor}
. "$(dirname "$0")/../../support/skip_unless_ci.sh"
. "$(dirname "$0")/../../support/x11.sh"
for tool in Xvfb openbox xdotool xprop xwininfo xclip; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    skip_unless_ci "$tool is not installed"
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tavelkor-x11.XXXXXX")
xvfb_pid="" wm_pid="" app_pid="" clip_pid=""
small_xvfb_pid="" small_wm_pid="" small_app_pid=""
desktop_entry="$(cd "$(dirname "$0")/../../.." && pwd)/packaging/org.example.Tavelkor.desktop"

cleanup() {
  stop "$small_app_pid"
  stop "$small_wm_pid"
  stop "$small_xvfb_pid"
  stop "$clip_pid"
  stop "$app_pid"
  stop "$wm_pid"
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- display ${DISPLAY:-none}"
  echo "--- windows:"
  xdotool search --onlyvisible --name '.' 2>/dev/null | while read -r w; do
    echo "$w $(xdotool getwindowname "$w" 2>/dev/null)"
  done
  for log in app wm xvfb; do
    [ -s "$work/$log.log" ] && { echo "--- $log.log:"; tail -n 20 "$work/$log.log"; }
  done
  exit 1
}

# --- X server and window manager
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
start_x_session 1280x1024x24 "$work" xvfb_pid wm_pid || fail "no X session"

# --- the program, alone in a folder, so that its data file is its own
mkdir -p "$work/bin"
cp "$program" "$work/bin/tavelkor"
data="$work/bin/tavelkor.txt"
QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 "$work/bin/tavelkor" >"$work/app.log" 2>&1 &
app_pid=$!
wait_until 20 has_window '^TAVELKOR_DEUTSCHE' || fail "the worksheet did not appear"
worksheet=$(window_named '^TAVELKOR_DEUTSCHE')
xdo windowactivate --sync "$worksheet" || fail "the worksheet cannot be activated"

# --- the desktop's view of the window: its class ties it to the menu entry
wm_class=$(xprop -id "$worksheet" WM_CLASS)
echo "worksheet: $wm_class"
class=$(sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p' <<<"$wm_class")
startup_class=$(sed -n 's/^StartupWMClass=//p' "$desktop_entry")
[ -n "$class" ] && [ "$class" = "$startup_class" ] ||
  fail "WM_CLASS class \"$class\" is not the desktop entry's StartupWMClass \"$startup_class\""
has_icon() { xprop -id "$worksheet" _NET_WM_ICON | grep -q 'Icon ([0-9]* x [0-9]*)'; }
wait_until 10 has_icon || fail "the window has no icon"

# Puts text on the primary selection, owned by xclip until it is replaced.
select_primary() {
  stop "$clip_pid"
  printf '%s' "$1" | xclip -selection primary -quiet >/dev/null 2>&1 &
  clip_pid=$!
  wait_until 5 primary_is "$1" || fail "xclip did not take the primary selection"
}
primary_is() { [ "$(timeout 2 xclip -o -selection primary 2>/dev/null)" = "$1" ]; }

# Presses Return in the box of that title and waits until it has gone.
answer_box() {
  wait_until 10 has_window "^$1\$" || fail "no \"$1\" box: $2"
  xdo windowactivate --sync "$(window_named "^$1\$")"
  xdo key Return
  wait_until 10 no_window "^$1\$" || fail "the \"$1\" box did not close"
}

data_is() { [ "$(cat "$data" 2>/dev/null)" = "$1" ]; }

# --- the sample by keyboard; the score by the middle button
xdo type --delay 40 '100'
xdo key Tab
xdo type --delay 40 '15'
xdo key Tab
xdo type --delay 40 '20'
xdo key Tab

# The score field: panel at 12,143, field 4 at 608,144 within it, 56 x 24.
middle_click_score() { xdo mousemove --window "$worksheet" 648 299 click 2; }

select_primary '7a'
middle_click_score
answer_box Warning "a pasted letter is refused with a warning"
select_primary '70.0000'
middle_click_score
answer_box Warning "a pasted text of 7 characters is cut with a warning"

# Tab to the note, Tab to "Berechnen", Return presses it.
xdo key Tab Tab Return
wait_until 20 has_window '^Results viewer: ' || fail "Return on \"Berechnen\" did not compute"
results=$(window_named '^Results viewer: ')
wait_until 5 data_is '100 15 20 70.000     ' ||
  fail "the data file holds \"$(cat "$data" 2>/dev/null)\", not the cut score"

# --- the results window with the picture beside the text, on the screen whole
geometry=$(xdotool getwindowgeometry --shell "$results")
echo "results window: $(echo $geometry)"
eval "$geometry"
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1280 ] && [ $((Y + HEIGHT)) -le 1024 ] ||
  fail "the results window reaches beyond the screen: $WIDTH x $HEIGHT at $X,$Y"
[ "$WIDTH" -gt 1000 ] || fail "the results window did not grow for the picture: $WIDTH wide"

# --- the results window's title bar
hints=$(xprop -id "$results" _MOTIF_WM_HINTS)
echo "results window: $hints"
read -r mwm_flags mwm_functions _ <<<"$(echo "${hints#*=}" | tr ',' ' ')"
[ $((mwm_flags & 1)) -eq 1 ] || fail "no Motif function hints"
# MWM_FUNC_ALL 1, MINIMIZE 8, MAXIMIZE 16, CLOSE 32
[ $((mwm_functions & (1 | 8 | 16 | 32))) -eq 0 ] || fail "the Motif hints allow minimise, maximise or close"
actions=$(xprop -id "$results" _NET_WM_ALLOWED_ACTIONS)
echo "results window: $actions"
for action in _NET_WM_ACTION_MAXIMIZE_HORZ _NET_WM_ACTION_MAXIMIZE_VERT _NET_WM_ACTION_RESIZE; do
  case "$actions" in *"$action"*) fail "the window manager allows $action" ;; esac
done

# openbox keeps its minimise and close boxes whatever the hints say; the window
# must stay on screen all the same, since the worksheet is hidden.
on_screen() {
  xprop -id "$results" WM_STATE | grep -q 'window state: Normal' &&
    ! xprop -id "$results" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN
}
xdo windowminimize "$results"
sleep 1
wait_until 10 on_screen || fail "the minimised results window did not come back"
xdo windowactivate --sync "$results"
xdo key alt+F4
sleep 1
on_screen || fail "the results window was closed by the window manager"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"

# --- back to the worksheet by Return; the next score replaces the last one
xdo windowactivate --sync "$results"
xdo key Return
wait_until 10 has_window '^TAVELKOR_DEUTSCHE' || fail "Return on \"Zurück zum Arbeitsblatt\" did nothing"
sleep 0.5
xdo type --delay 40 '85'
xdo key Tab Tab Return
wait_until 10 has_window '^Results viewer: ' || fail "the second computation did not run"
wait_until 5 data_is '100 15 20 85     ' ||
  fail "the data file holds \"$(cat "$data" 2>/dev/null)\" after the next score"

# --- "Ende" by Tab and Return, confirmed with Return
xdo windowactivate --sync "$results"
xdo key Tab Return
answer_box Confirm "\"Ende\" asks first"
wait_until 10 bash -c "! kill -0 $app_pid" || fail "the program did not end"
wait "$app_pid"
status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"

# --- a screen too small for the worksheet: 1024x768 at scale 2 is 512x384 for
# the program. The frame, title bar included, must lie on the screen.
start_x_session 1024x768x24 "$work" small_xvfb_pid small_wm_pid || fail "no X session on the small screen"
QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 LC_ALL=C.UTF-8 "$work/bin/tavelkor" >"$work/app.log" 2>&1 &
small_app_pid=$!
wait_until 20 has_window '^TAVELKOR_DEUTSCHE' || fail "the worksheet did not appear on the small screen"
small=$(window_named '^TAVELKOR_DEUTSCHE')
framed() { xprop -id "$small" _NET_FRAME_EXTENTS | grep -q '= [0-9]'; }
wait_until 10 framed || fail "openbox gave the worksheet no frame"
sleep 0.5
read -r left right top bottom <<<"$(xprop -id "$small" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,/ /g')"
# The client's place on the root window (xwininfo; xdotool counts the frame twice).
info=$(xwininfo -id "$small")
X=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
Y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info")
HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
echo "small screen: client ${WIDTH}x${HEIGHT}+${X}+${Y}, frame $left $right $top $bottom"
[ $((X - left)) -ge 0 ] && [ $((Y - top)) -ge 0 ] ||
  fail "the worksheet's frame starts off the screen at $((X - left)),$((Y - top))"
[ $((X + WIDTH + right)) -le 1024 ] && [ $((Y + HEIGHT + bottom)) -le 768 ] ||
  fail "the worksheet's frame ends off the screen at $((X + WIDTH + right)),$((Y + HEIGHT + bottom))"
# The keyboard works there as well: from the score, four Tabs reach "Ende".
xdo windowactivate --sync "$small"
xdo key Tab Tab Tab Tab Return
answer_box Confirm "\"Ende\" asks first on the small screen"
wait_until 10 bash -c "! kill -0 $small_app_pid" || fail "the program did not end on the small screen"
wait "$small_app_pid"
status=$?
small_app_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status on the small screen"
echo "PASS"
