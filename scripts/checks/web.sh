#!/usr/bin/env bash
# The browser edition: builds the page and the WebAssembly core
# (scripts/build-web.sh, into <build>/web, where the main build puts it too),
# then runs under node the WebAssembly platform layer's own checks and the
# parity test of the core against the native one, and in a real headless
# Chromium the page as a person uses it. Screenshots go to <build>/web/.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
build=${TAVELKOR_BUILD_DIR:-build}
web="$build/web"

start=$(date +%s)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target tavelkor-report
scripts/build-web.sh "$web"
built=$(date +%s)

node=(node --no-experimental-fetch)
echo "-- the WebAssembly platform layer"
"${node[@]}" "$web/src/web/wasm-platform-test.js"
echo "-- the core in WebAssembly against the native one"
/usr/bin/python3 tests/web/parity_test.py "$build/src/cli/tavelkor-report" "$web/src/cli/tavelkor-report.js"
parity=$(date +%s)
echo "-- the page in headless Chromium"
/usr/bin/python3 tests/web/page_test.py "$web/tavelkor.html" "$build/src/cli/tavelkor-report" "$web"
echo "-- the planner and the Bayesian choice in headless Chromium"
/usr/bin/python3 tests/web/more_page_test.py "$web/tavelkor.html" "$build/src/cli/tavelkor-report" "$web"
end=$(date +%s)
echo "web: build $((built - start)) s, node $((parity - built)) s, Chromium $((end - parity)) s"
