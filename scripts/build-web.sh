#!/bin/bash
# Builds the browser edition with Debian's emscripten: build-web/tavelkor.html,
# one self-contained page (the WebAssembly inlined), and build-web's
# tavelkor-report.js, the same core for node (used by the parity test).
#
#   scripts/build-web.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-web}
# Debian's emscripten finds Debian's acorn only through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
launcher=()
if command -v ccache > /dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
mkdir -p "$build"
# Configured once; later runs only build what changed.
[ -f "$build/build.ninja" ] ||
emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTAVELKOR_DESKTOP=OFF -DTAVELKOR_BUILD_TESTS=OFF -DTAVELKOR_BUILD_BENCH=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON "${launcher[@]}" > "$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
# The page, and for the checks the core for node, its timing and the platform
# layer's test; TAVELKOR_WEB_TARGETS names fewer (the package needs the page alone).
read -r -a targets <<<"${TAVELKOR_WEB_TARGETS:-tavelkor-page tavelkor-report analysis-timing wasm-platform-test}"
cmake --build "$build" --target "${targets[@]}"
cp "$build/src/web/tavelkor.html" "$build/tavelkor.html"
echo "$build/tavelkor.html"
