#!/usr/bin/env bash
# Printing for real: the calculator in a virtual X display prints through the
# system's print dialog to a CUPS queue of the cups-pdf printer driver, which
# writes each job as a PDF file. A scheduler of its own (cupsd with its folders
# and socket in a temporary folder, never the system's) holds that queue as the
# default printer. Checks that
#   - "Alles drucken" opens the dialog with the default printer chosen: Return
#     alone prints the report there, one page with text on it;
#   - Cancel (Escape) in the dialog prints nothing.
#
# cups-pdf runs as root and writes into the home folder of the job's owner, so
# the check needs root; others skip it. Runs of it on one machine take turns.
#
#   print-cups.sh [PATH/TO/tavelkor]      (default build/src/app/qt/tavelkor)
set -uo pipefail
cd "$(dirname "$0")/../.."
program=${1:-${TAVELKOR_BUILD_DIR:-build}/src/app/qt/tavelkor}

. tests/support/x11.sh

# A check that cannot run here is skipped, but fails under CI=true, whose
# machine scripts/install-deps.sh gives every tool it needs.
skip() {
  if [ "${CI:-}" = true ]; then
    echo "print check: CI=true, and it cannot run: $*" >&2
    exit 1
  fi
  echo "print check skipped: $*"
  exit 0
}
[ "$(id -u)" -eq 0 ] || skip "cups-pdf needs root"
for tool in cupsd lpadmin lpstat Xvfb openbox xdotool pdfinfo pdftoppm; do
  command -v "$tool" >/dev/null 2>&1 || [ -x "/usr/sbin/$tool" ] || skip "$tool is not installed"
done
[ -x /usr/lib/cups/backend/cups-pdf ] || skip "the cups-pdf driver is not installed"
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
[ -f "$ppd" ] || skip "no $ppd"
[ -x "$program" ] || { echo "print check: no program $program" >&2; exit 1; }

exec 9>/tmp/tavelkor-print-cups.lock
flock -w 300 9 || { echo "print check: another run holds the lock" >&2; exit 1; }

work=$(mktemp -d /tmp/tavelkor-print.XXXXXX)
chmod 755 "$work"
cupsd_pid="" xvfb_pid="" wm_pid="" app_pid="" pdf=""
pdf_dir="$(getent passwd root | cut -d: -f6)/PDF"
made_pdf_dir=false
[ -d "$pdf_dir" ] || made_pdf_dir=true
cleanup() {
  stop "$app_pid"
  stop "$wm_pid"
  stop "$xvfb_pid"
  stop "$cupsd_pid"
  [ -z "$pdf" ] || rm -f "$pdf"
  $made_pdf_dir && rmdir "$pdf_dir" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "print check: $*" >&2
  for log in cups/log/error_log app.log; do
    [ -s "$work/$log" ] && { echo "--- $log:" >&2; tail -n 30 "$work/$log" >&2; }
  done
  exit 1
}

# --- the scheduler and its queue
start=$(date +%s)
cups="$work/cups"
mkdir -p "$cups"/{etc,spool,cache,state,log,tmp}
chgrp lp "$cups/spool" "$cups/cache" && chmod 0770 "$cups/spool" "$cups/cache"
chmod 1777 "$cups/tmp"
cat >"$cups/etc/cupsd.conf" <<EOF
Listen $cups/cups.sock
LogLevel warn
WebInterface No
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
cat >"$cups/etc/cups-files.conf" <<EOF
ServerRoot $cups/etc
RequestRoot $cups/spool
CacheDir $cups/cache
StateDir $cups/state
TempDir $cups/tmp
AccessLog $cups/log/access_log
ErrorLog $cups/log/error_log
PageLog $cups/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
EOF
export CUPS_SERVER="$cups/cups.sock"
PATH="$PATH:/usr/sbin" cupsd -F -c "$cups/etc/cupsd.conf" -s "$cups/etc/cups-files.conf" >"$cups/log/stdout" 2>&1 &
cupsd_pid=$!
# lpstat -r exits 0 whether or not the scheduler answers: only its words tell.
scheduler_up() { [ "$(lpstat -r 2>/dev/null)" = "scheduler is running" ]; }
wait_until 20 scheduler_up || fail "the scheduler did not start"
PATH="$PATH:/usr/sbin" lpadmin -p TavelkorPDF -v cups-pdf:/ -P "$ppd" -E 2>"$work/lpadmin.log" || fail "lpadmin: $(cat "$work/lpadmin.log")"
PATH="$PATH:/usr/sbin" lpadmin -d TavelkorPDF || fail "lpadmin -d"
lpstat -d | grep -q TavelkorPDF || fail "TavelkorPDF is not the default printer"

# --- the program in a display of its own
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
start_x_session 1280x1024x24 "$work" xvfb_pid wm_pid 2>"$work/session.log" ||
  fail "no X session: $(cat "$work/session.log")"
mkdir "$work/bin"
cp "$program" "$work/bin/tavelkor"
QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 "$work/bin/tavelkor" >"$work/app.log" 2>&1 &
app_pid=$!
wait_until 20 has_window '^TAVELKOR_DEUTSCHE' || fail "the worksheet did not appear"
xdo windowactivate --sync "$(window_named '^TAVELKOR_DEUTSCHE')"
xdo type --delay 40 '100'
xdo key Tab
xdo type --delay 40 '15'
xdo key Tab
xdo type --delay 40 '20'
xdo key Tab
xdo type --delay 40 '70'
xdo key Tab Tab Return
wait_until 20 has_window '^Results viewer: ' || fail "\"Berechnen\" did not compute"
results=$(window_named '^Results viewer: ')

# Opens "Druckeroptionen..." > "Alles drucken" and waits for the print dialog.
print_all() {
  xdo windowactivate --sync "$results"
  xdo mousemove --window "$results" 40 10 click 1
  sleep 0.5
  xdo key Down Return
  wait_until 30 has_window '^Print$' || fail "no print dialog"
  xdo windowactivate --sync "$(window_named '^Print$')"
  sleep 0.5
}

# Cancel prints nothing.
print_all
xdo key Escape
wait_until 10 no_window '^Print$' || fail "the print dialog did not close on Escape"
sleep 2
[ -z "$(lpstat -W all -o TavelkorPDF 2>/dev/null)" ] || fail "Cancel printed: $(lpstat -W all -o)"

# Return prints on the printer the dialog chose: the default one.
print_all
xdo key Return
wait_until 10 no_window '^Print$' || fail "the print dialog did not close on Return"
wait_until 60 bash -c "[ \"\$(lpstat -W completed -o TavelkorPDF | grep -c .)\" -ge 1 ]" ||
  fail "no job completed on the default printer: $(lpstat -W all -o)"
job=$(lpstat -W completed -o TavelkorPDF | awk 'NR == 1 { sub(/.*-/, "", $1); print $1 }')
pdf="$pdf_dir/Results-job_$job.pdf"
wait_until 20 test -s "$pdf" || fail "cups-pdf wrote no $pdf"

pages=$(pdfinfo "$pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
[ "$pages" = 1 ] || fail "the report printed on ${pages:-no} pages, not 1"
# The text comes through as drawn glyphs: count the page's dark pixels.
pdftoppm -gray -r 30 -f 1 -l 1 "$pdf" "$work/page" 2>/dev/null || fail "pdftoppm"
page=$(ls "$work"/page*.pgm | head -n 1)
# pdftoppm writes "P5", the size and the maximum on three lines, then a byte a pixel.
header=$(head -n 3 "$page" | wc -c)
ink=$(tail -c +$((header + 1)) "$page" | od -An -v -tu1 |
  awk '{ for (i = 1; i <= NF; i++) if ($i < 128) n++ } END { print n + 0 }')
[ "${ink:-0}" -gt 200 ] || fail "the printed page is blank (${ink:-0} dark pixels)"
echo "print check passed: job $job, $pages page, $ink dark pixels at 30 dpi, $(($(date +%s) - start)) s"
