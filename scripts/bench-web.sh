#!/usr/bin/env bash
# The browser edition's speed: one full analysis timed natively and in
# WebAssembly (node) in one run, each input's median, as a ratio. Builds what
# is missing (the main build's analysis-timing, and <build>/web).
#
#   scripts/bench-web.sh [SECONDS_PER_INPUT]
# The page's own time for the heavy input, with the page's responsiveness
# while it runs, is printed by the Chromium test (scripts/checks/web.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-2}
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
