#!/usr/bin/env bash
# The Debian package: builds it in ./build, checks its control data and contents,
# runs lintian on it (any error or warning fails; accepted tags are in
# packaging/lintian-overrides with their reasons), builds it a second time in a
# folder of its own and compares the two byte for byte, unpacks it into a
# temporary folder (never into the system), runs the unpacked tavelkor-report,
# validates the desktop entry and the AppStream metainfo, and runs the unpacked
# tavelkor as an unprivileged user in a virtual X display: "Berechnen" must work
# and keep the data file in that user's data folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${TAVELKOR_BUILD_DIR:-build}
# The second build for the comparison; TAVELKOR_REPRO_BUILD_DIR names another.
repro=${TAVELKOR_REPRO_BUILD_DIR:-build-repro}
# Every time in the package is the last commit's.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH

fail() { echo "package check: $*" >&2; exit 1; }
step() { echo "-- $*"; }

work=$(mktemp -d /tmp/tavelkor-package.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# ---------------------------------------------------------------------------
step "building the package"
cmake --build "$build" --target package
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
release=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_RELEASE "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$release" ] || fail "no Debian revision in $build/CPackConfig.cmake"
version="$version-$release"
arch=$(dpkg --print-architecture)
deb="$build/tavelkor_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $deb"

step "control data"
dpkg-deb -I "$deb" | tee "$work/info"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tavelkor ] || fail "package name"
[ "$(field Version)" = "$version" ] || fail "version"
[ "$(field Architecture)" = "$arch" ] || fail "architecture"
[ "$(field Section)" = science ] || fail "section"
[[ "$(field Maintainer)" == *"<"*"@"*">" ]] || fail "maintainer"
depends=$(field Depends)
for dep in qt6-translations-l10n qt6-qpa-plugins libqt6widgets6 libqt6printsupport6 libc6 libstdc++6; do
  [[ ", $depends," == *", $dep"[\ ,]* ]] || fail "Depends lacks $dep: $depends"
done
description=$(field Description)
[ "$(printf '%s\n' "$description" | wc -l)" -ge 3 ] || fail "description has no long text"

step "contents"
dpkg-deb -c "$deb" | tee "$work/contents"
awk '{print $NF}' "$work/contents" >"$work/paths"
expected=(
  ./usr/bin/tavelkor
  ./usr/bin/tavelkor-report
  ./usr/share/applications/org.example.Tavelkor.desktop
  ./usr/share/metainfo/org.example.Tavelkor.metainfo.xml
  ./usr/share/icons/hicolor/scalable/apps/tavelkor.svg
  ./usr/share/icons/hicolor/48x48/apps/tavelkor.png
  ./usr/share/icons/hicolor/128x128/apps/tavelkor.png
  ./usr/share/icons/hicolor/256x256/apps/tavelkor.png
  ./usr/share/man/man1/tavelkor.1.gz
  ./usr/share/man/man1/tavelkor-report.1.gz
  ./usr/share/doc/tavelkor/copyright
  ./usr/share/tavelkor/tavelkor.html
  ./usr/share/doc/tavelkor/changelog.Debian.gz
  ./usr/share/lintian/overrides/tavelkor
)
for p in "${expected[@]}"; do
  grep -qxF "$p" "$work/paths" || fail "missing $p"
done
if grep -v '^\./usr/' "$work/paths" | grep -qvx '\./'; then
  fail "files outside /usr"
fi
if grep -q '^\./usr/local/' "$work/paths"; then fail "files under /usr/local"; fi
if awk '$2 != "root/root"' "$work/contents" | grep -q .; then fail "files not owned by root"; fi

step "reproducible"
# Every entry of the archive has the last commit's time.
when=$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')
dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time --utc >"$work/times"
if awk -v when="$when" '($4 " " $5) != when' "$work/times" | grep -q .; then
  fail "entries with another time than $when: $(awk -v when="$when" '($4 " " $5) != when' "$work/times" | head -n 3)"
fi
# A second build of the same commit in a folder of its own, with neither tests
# nor benchmarks, gives the same package byte for byte. It compiles as the
# first did, through ccache or not: ccache with a base_dir hands the compiler
# relative paths, which end up in the debug information and the build id.
# Through ccache it compiles every object anew all the same (CCACHE_RECACHE):
# an object found in the cache would be the first build's own, and the
# comparison would prove nothing of the compiler's output. The browser page's
# build makes only the page, which is all the package takes of it.
start=$(date +%s)
launcher=$(sed -n 's/^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]*=//p' "$build/CMakeCache.txt")
cmake -S . -B "$repro" -G Ninja -DCMAKE_BUILD_TYPE="$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")" \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DTAVELKOR_BUILD_TESTS=OFF -DTAVELKOR_BUILD_BENCH=OFF >"$work/repro.log" 2>&1 ||
  fail "second build: $(tail -n 20 "$work/repro.log")"
CCACHE_RECACHE=1 TAVELKOR_WEB_TARGETS=tavelkor-page cmake --build "$repro" --target package >>"$work/repro.log" 2>&1 ||
  fail "second build: $(tail -n 20 "$work/repro.log")"
second="$repro/$(basename "$deb")"
first_sum=$(sha256sum <"$deb" | cut -d' ' -f1)
second_sum=$(sha256sum <"$second" | cut -d' ' -f1)
echo "first  $first_sum  $deb"
echo "second $second_sum  $second ($(($(date +%s) - start)) s)"
if [ "$first_sum" != "$second_sum" ]; then
  command -v diffoscope >/dev/null && diffoscope "$deb" "$second" | head -n 60
  fail "the two builds of one commit differ"
fi

step "lintian"
# Errors and warnings fail; tags accepted on purpose are overridden, with their
# reasons, in packaging/lintian-overrides (installed with the package).
# The overridden tags are shown (O:) with their reasons; lintian's own exit
# status counts them as well, so the E: and W: lines decide.
lintian --display-info --show-overrides "$deb" >"$work/lintian" 2>"$work/lintian.err" ||
  { cat "$work/lintian" "$work/lintian.err"; [ -s "$work/lintian" ] || fail "lintian did not run"; }
cat "$work/lintian"
if grep -Eq '^[EW]: ' "$work/lintian"; then fail "lintian reports errors or warnings"; fi

step "changelog and manual pages"
changelog_version=$(dpkg-deb --fsys-tarfile "$deb" |
  tar -xO ./usr/share/doc/tavelkor/changelog.Debian.gz | gzip -dc | sed -n '1s/^tavelkor (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$version" ] || fail "the changelog's first entry is $changelog_version, the package $version"

step "unpacking"
root="$work/root"
mkdir "$root"
dpkg-deb -x "$deb" "$root"
# The unprivileged user below must reach the unpacked tree, but not write in it.
chmod 755 "$work"

for size in 48 128 256; do
  file "$root/usr/share/icons/hicolor/${size}x${size}/apps/tavelkor.png" |
    grep -q "PNG image data, $size x $size" || fail "icon of size $size"
done
gzip -dc "$root/usr/share/man/man1/tavelkor-report.1.gz" | grep -q '^\.TH TAVELKOR-REPORT 1' ||
  fail "manual page of tavelkor-report"
gzip -dc "$root/usr/share/man/man1/tavelkor.1.gz" | grep -q '^\.TH TAVELKOR 1' ||
  fail "manual page of tavelkor"
for page in tavelkor tavelkor-report; do
  # man's own check: no warnings from groff.
  warnings=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null) || fail "manual page of $page"
  [ -z "$warnings" ] || fail "manual page of $page: $warnings"
done

# The programs are hardened: PIE, bind-now, relro, _FORTIFY_SOURCE, and no
# .comment section.
for program in tavelkor tavelkor-report; do
  elf="$root/usr/bin/$program"
  readelf -h "$elf" | grep -q 'Type:.*DYN' || fail "$program is no PIE"
  readelf -d "$elf" | grep -q 'FLAGS.*BIND_NOW' || fail "$program is not bound at start"
  readelf -lW "$elf" | grep -q 'GNU_RELRO' || fail "$program has no relro"
  if readelf -SW "$elf" | grep -q '\.comment'; then fail "$program has a .comment section"; fi
done
# _FORTIFY_SOURCE leaves no mark where no call has a size known at compile time,
# so its flag is checked in the build's compile commands.
commands="$build/compile_commands.json"
compiles=$(grep -c '"command"' "$commands")
fortified=$(grep '"command"' "$commands" | grep -c -- '-D_FORTIFY_SOURCE=2')
[ "$compiles" -gt 0 ] && [ "$fortified" -eq "$compiles" ] ||
  fail "$fortified of $compiles compile commands have -D_FORTIFY_SOURCE=2"

step "tavelkor-report"
report=$("$root/usr/bin/tavelkor-report" 100 15 20 70)
printf '%s\n' "$report"
for text in "t = -1.952" "p  = 0.033" "p  = 0.066" "= 3.29%" "= 0.29%" "= 11.07%"; do
  grep -qF -- "$text" <<<"$report" || fail "report lacks \"$text\""
done

step "browser page"
page="$root/usr/share/tavelkor/tavelkor.html"
grep -q "connect-src 'none'" "$page" || fail "the page's policy allows connections"
grep -q 'id="tavelkor-core"' "$page" || fail "the page lacks its core"
if grep -Eiq '(src|href)="(https?:)?//' "$page"; then fail "the page loads something from elsewhere"; fi

step "desktop entry"
desktop="$root/usr/share/applications/org.example.Tavelkor.desktop"
desktop-file-validate "$desktop" | tee "$work/desktop-validate"
# Errors, warnings and hints (such as two main categories, which list the entry
# twice in some menus) all fail.
if grep -Eq ': (error|warning|hint): ' "$work/desktop-validate"; then fail "desktop entry"; fi
grep -qx 'Terminal=false' "$desktop" || fail "Terminal"
grep -qx 'Icon=tavelkor' "$desktop" || fail "Icon"
# The window's WM_CLASS (checked in the real X session of the tests).
grep -qx 'StartupWMClass=tavelkor' "$desktop" || fail "StartupWMClass"
grep -qx 'Categories=Science;MedicalSoftware;Qt;' "$desktop" || fail "Categories"

step "AppStream metainfo"
# Errors and warnings fail; pedantic notes (an upper-case letter in the id) pass.
appstreamcli validate --no-net "$root/usr/share/metainfo/org.example.Tavelkor.metainfo.xml"
appstreamcli validate-tree --no-net "$root"

# ---------------------------------------------------------------------------
# The installed program run by an ordinary user. Root may write anywhere, so as
# root the program is run as nobody; otherwise as the user running this script,
# with the unpacked bin folder made read-only.
step "tavelkor as an unprivileged user"
home="$work/home"
mkdir "$home"
if [ "$(id -u)" -eq 0 ]; then
  id nobody >/dev/null 2>&1 || fail "no user nobody"
  group=$(id -gn nobody)
  chown nobody:"$group" "$home"
  as_user=(setpriv --reuid=nobody --regid="$group" --clear-groups)
  user=nobody
else
  chmod a-w "$root/usr/bin"
  as_user=()
  user=$(id -un)
fi
if "${as_user[@]}" test -w "$root/usr/bin"; then fail "$user may write the program's folder"; fi
if "${as_user[@]}" test -w "$root"; then fail "$user may write the working folder"; fi

# A display of our own: -displayfd picks a free number.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -ac 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

datafile="$home/.local/share/tavelkor/tavelkor.txt"

# Starts the unpacked tavelkor as the user, from a folder that user cannot write,
# with a fresh HOME and nothing else of this environment, and waits for the
# worksheet. Sets app_pid and window.
start_tavelkor() {
  (cd "$root" && exec timeout -k 5 120 "${as_user[@]}" env -i HOME="$home" DISPLAY="$DISPLAY" \
     PATH=/usr/bin:/bin LANG=C.UTF-8 "$root/usr/bin/tavelkor") >>"$work/tavelkor.log" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^TAVELKOR_DEUTSCHE' | head -n1) ||
    fail "no worksheet window; log: $(cat "$work/tavelkor.log")"
  timeout 10 xdotool windowactivate --sync "$window" || fail "cannot activate the worksheet"
  sleep 0.5
}

stop_tavelkor() {
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
}

# Waits until the data file holds exactly $1.
wait_for_data() {
  local i
  for i in $(seq 150); do
    if [ -f "$datafile" ] && [ "$(cat "$datafile")" = "$1" ]; then return 0; fi
    sleep 0.2
  done
  return 1
}

# Waits for the results window, which "Berechnen" shows after computing.
wait_for_results() {
  timeout 30 xdotool search --sync --onlyvisible --name '^Results viewer' >/dev/null
}

# First start: no data yet, the focus is on the sample's mean. Type the four
# values, Tab past the note to "Berechnen" and press it.
start_tavelkor
xdotool type --delay 60 100
xdotool key --delay 60 Tab
xdotool type --delay 60 15
xdotool key --delay 60 Tab
xdotool type --delay 60 20
xdotool key --delay 60 Tab
xdotool type --delay 60 70
xdotool key --delay 60 Tab Tab space
wait_for_data "100 15 20 70     " ||
  fail "no data file in the user's data folder; log: $(cat "$work/tavelkor.log")"
wait_for_results || fail "no results window after Berechnen"
stop_tavelkor

[ "$(stat -c %U "$home/.local/share/tavelkor")" = "$user" ] || fail "data folder not owned by $user"
[ "$(stat -c %a "$home/.local/share/tavelkor")" = 700 ] || fail "data folder is not private"
[ ! -e "$root/usr/bin/tavelkor.txt" ] || fail "a data file beside the program"

# Second start: the sample comes back from the user's data folder and the focus
# is on the person's score; a new score is computed against it.
start_tavelkor
xdotool type --delay 60 80
xdotool key --delay 60 Tab Tab space
wait_for_data "100 15 20 80     " ||
  fail "the sample did not come back from the data folder; log: $(cat "$work/tavelkor.log")"
wait_for_results || fail "no results window after the second Berechnen"
stop_tavelkor

echo "package check passed: $deb"
