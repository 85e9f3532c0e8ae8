#!/usr/bin/env bash
# The whole test suite once more, built with clang's AddressSanitizer and
# UndefinedBehaviorSanitizer (float-cast-overflow included), stopping at the
# first report. Qt 6.4's own leaks are suppressed one by one in
# lsan-qt6.4.supp; nothing of ours is.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${TAVELKOR_ASAN_BUILD:-$root/build-asan}"

flags="-fsanitize=address,undefined -fsanitize=float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Qt has no frame pointers: without the slow unwinder a leak's stack ends at the
# first Qt frame and the suppressions could not tell Qt's leaks apart.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0:malloc_context_size=30:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/scripts/checks/lsan-qt6.4.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen
# Function names in the reports (and so in the suppressions) need the symbolizer.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ]; then
  for s in llvm-symbolizer-14 llvm-symbolizer; do
    if command -v "$s" >/dev/null; then export ASAN_SYMBOLIZER_PATH="$(command -v "$s")"; break; fi
  done
fi
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ]; then
  echo "sanitizers: llvm-symbolizer not found (package llvm-14)" >&2
  exit 1
fi

start=$(date +%s)
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 \
  "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
  -DTAVELKOR_BUILD_BENCH=OFF -DTAVELKOR_WEB_PAGE=OFF
cmake --build "$build"
built=$(date +%s)

cd "$build"
# The numerical "long" tests (references in 50 digits, a million draws) run in
# the main suite; under the sanitizers they would take most of the run.
ctest -j2 -LE long --output-on-failure --timeout 900
end=$(date +%s)
echo "sanitizers: build $((built - start)) s, tests $((end - built)) s"
