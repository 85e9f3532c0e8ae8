#!/usr/bin/env bash
# The toolkit-free build: the distributions library, the core and
# tavelkor-report with the desktop program switched off and Qt hidden from
# CMake, so that nothing outside the windows can reach for Qt. Builds in its own
# folder and runs every test that does not need a window.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${TAVELKOR_CORE_BUILD:-$root/build-core}"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

start=$(date +%s)
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "${launcher[@]}" \
  -DTAVELKOR_DESKTOP=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON \
  -DTAVELKOR_BUILD_BENCH=OFF -DTAVELKOR_WEB_PAGE=OFF
cmake --build "$build"
built=$(date +%s)

cd "$build"
# The numerical "long" tests run in the main suite; the same code runs here.
ctest -j2 -LE long --output-on-failure --timeout 600
end=$(date +%s)
echo "core-only: build $((built - start)) s, tests $((end - built)) s"
