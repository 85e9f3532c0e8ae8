#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
# Further passes, each a script of its own: sanitizers, fuzzing, the package,
# the real X session. They run before the main suite, whose summary ends the run.
for check in scripts/checks/*.sh; do
  [ -e "$check" ] || continue
  echo "== $check"
  bash "$check"
done
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600
