#!/usr/bin/env bash
# The browser edition: builds the page and the WebAssembly core
# (scripts/build-web.sh, into <build>/web, where the main build puts it too),
# then runs under node the WebAssembly platform layer's own checks, the page's
# rules for pasted text (its core taken from the built page) and the
# parity test of the core against the native one, and the page as a person
# uses it in each browser engine (tests/web/page_test.py): headless Chromium,
# headless Firefox ESR, and WebKitGTK on an X server of its own. Screenshots
# and the printed PDFs go to <build>/web/.
#
# TAVELKOR_WEB_ENGINES chooses the engines (default: "chromium firefox webkitgtk").
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
build=${TAVELKOR_BUILD_DIR:-build}
web="$build/web"
engines=${TAVELKOR_WEB_ENGINES:-chromium firefox webkitgtk}

start=$(date +%s)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target tavelkor-report
scripts/build-web.sh "$web"
# The audit's axe-core, exactly as the lock file has it.
if ! (cd tests/web && npm ls --depth=0 axe-core > /dev/null 2>&1); then
  (cd tests/web && npm ci --no-audit --no-fund --ignore-scripts)
fi
built=$(date +%s)

node=(node --no-experimental-fetch)
echo "-- the WebAssembly platform layer"
"${node[@]}" "$web/src/web/wasm-platform-test.js"
echo "-- the page's rules for pasted text, its core under node"
"${node[@]}" tests/web/paste_rules_test.js "$web/tavelkor.html"
echo "-- the core in WebAssembly against the native one"
/usr/bin/python3 tests/web/parity_test.py "$build/src/cli/tavelkor-report" "$web/src/cli/tavelkor-report.js"
parity=$(date +%s)

# WebKitGTK's MiniBrowser needs an X server: one of its own, ended on exit.
xvfb_pid=""
x_dir=$(mktemp -d)
trap 'source tests/support/x11.sh; stop "$xvfb_pid" || true; rm -rf "$x_dir"' EXIT
status=0
times=""
for engine in $engines; do
  echo "-- the page in $engine"
  before=$(date +%s)
  if [ "$engine" = webkitgtk ] && [ -z "$xvfb_pid" ]; then
    # shellcheck source=tests/support/x11.sh
    source tests/support/x11.sh
    start_xvfb 1280x1024x24 "$x_dir" xvfb_pid
  fi
  /usr/bin/python3 tests/web/page_test.py "$web/tavelkor.html" "$build/src/cli/tavelkor-report" "$web" \
    --engine="$engine" || status=1
  times="$times, $engine $(($(date +%s) - before)) s"
done
echo "-- the planner and the Bayesian choice in headless Chromium"
/usr/bin/python3 tests/web/more_page_test.py "$web/tavelkor.html" "$build/src/cli/tavelkor-report" "$web" || status=1
end=$(date +%s)
echo "web: build $((built - start)) s, node $((parity - built)) s$times (pages $((end - parity)) s)"
exit $status
