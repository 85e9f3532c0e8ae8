#!/usr/bin/env bash
# The browser edition's speed: one full analysis timed natively and in
# WebAssembly (node) in one run, each input's median, as a ratio. Builds what
# is missing (the main build's analysis-timing, and <build>/web).
#
#   scripts/bench-web.sh [SECONDS_PER_INPUT [RUNS_IN_BROWSERS]]
#
# Then the heavy input (0, 1, 1001, 989.3) in the page itself, in each browser
# engine (TAVELKOR_WEB_ENGINES, default "chromium firefox webkitgtk";
# WebKitGTK on an X server of its own): the median time from "Berechnen" to
# the report, as a ratio to the native analysis. The machine's load is printed
# with the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-2}
runs=${2:-5}
engines=${TAVELKOR_WEB_ENGINES:-chromium firefox webkitgtk}
build=${TAVELKOR_BUILD_DIR:-build}
cmake --build "$build" --target analysis-timing > /dev/null
scripts/build-web.sh "$build/web" > /dev/null
native=$(mktemp) wasm=$(mktemp)
trap 'rm -f "$native" "$wasm"' EXIT
# Native, WebAssembly, native again: the machine's load shows as two native
# times that differ, and the ratio is taken against their mean.
"$build/bench/analysis-timing" "$seconds" > "$native.1"
node --no-experimental-fetch "$build/web/bench/analysis-timing.js" "$seconds" > "$wasm"
"$build/bench/analysis-timing" "$seconds" > "$native.2"
paste -d' ' "$native.1" "$native.2" "$wasm" | awk '
  BEGIN { printf "%-26s %12s %12s %8s\n", "mean sd n score", "native us", "wasm us", "ratio" }
  { n = ($5 + $11) / 2; printf "%-26s %12.1f %12.1f %7.1fx\n", $1 " " $2 " " $3 " " $4, n, $17, $17 / n }'
rm -f "$native.1" "$native.2"

# The heavy input in the browsers, against the native analysis's time (the
# last line of analysis-timing, in microseconds).
heavy_native=$("$build/bench/analysis-timing" "$seconds" | awk '$1 == 0 && $2 == 1 && $3 == 1001 { print $5 }')
echo
echo "heavy input 0 1 1001 989.3 in the page, median of $runs runs; native ${heavy_native} us; load: $(cut -d' ' -f1-3 /proc/loadavg)"
xvfb_pid="" x_dir=$(mktemp -d)
trap 'rm -f "$native" "$wasm"; source tests/support/x11.sh; stop "$xvfb_pid" || true; rm -rf "$x_dir"' EXIT
for engine in $engines; do
  if [ "$engine" = webkitgtk ] && [ -z "$xvfb_pid" ]; then
    # shellcheck source=tests/support/x11.sh
    source tests/support/x11.sh
    start_xvfb 1280x1024x24 "$x_dir" xvfb_pid
  fi
  ms=$(/usr/bin/python3 tests/web/page_bench.py "$PWD/$build/web/tavelkor.html" "$engine" "$runs" 0 1 1001 989.3 2>/dev/null | tail -n 1)
  awk -v e="$engine" -v ms="$ms" -v n="$heavy_native" 'BEGIN { printf "%-10s %8.0f ms %7.1fx\n", e, ms, ms * 1000 / n }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
