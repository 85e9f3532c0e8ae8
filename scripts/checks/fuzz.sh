#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer) in a folder of their own and runs each for a short
# while from the seed corpus in fuzz/corpus. A crash, a sanitizer report or a
# broken promise fails the pass; the input that did it is kept in
# build-fuzz/artifacts.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${TAVELKOR_FUZZ_BUILD:-$root/build-fuzz}"
seconds="${TAVELKOR_FUZZ_SECONDS:-30}"
targets=(entry_checks data_file analysis table figures)

flags="-fsanitize=fuzzer-no-link,address,undefined -fsanitize=float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

start=$(date +%s)
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 \
  "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DTAVELKOR_BUILD_TESTS=OFF -DTAVELKOR_BUILD_BENCH=OFF -DTAVELKOR_BUILD_FUZZ=ON -DTAVELKOR_WEB_PAGE=OFF
cmake --build "$build" --target "${targets[@]/#/fuzz_}"
built=$(date +%s)

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
mkdir -p "$build/artifacts"
status=0
for t in "${targets[@]}"; do
  # New inputs go to a scratch folder, not into the repository's seeds.
  work="$(mktemp -d)"
  echo "== fuzz_$t for ${seconds} s"
  if ! "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -artifact_prefix="$build/artifacts/$t-" -print_final_stats=1 \
      "$work" "$root/fuzz/corpus/$t"; then
    echo "fuzz_$t FAILED (input kept in $build/artifacts)" >&2
    status=1
  fi
  rm -rf "$work"
done
end=$(date +%s)
echo "fuzz: build $((built - start)) s, runs $((end - built)) s"
exit $status
