#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
start_deps=$SECONDS
scripts/install-deps.sh
deps_time=$((SECONDS - start_deps))

# Every build of this command compiles through one ccache: the main build, the
# toolkit-free one, the sanitizers', the fuzz targets' and the package's second
# build share what they compile alike. Paths under the sources are handed to
# the compiler relative to the build folder (base_dir) and the build folder is
# left out of the hash (hash_dir), so that the same source compiled with the
# same flags in another folder is found again; the build's
# -ffile-prefix-map keeps those folders out of the objects.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$root"
  export CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  ccache --zero-stats >/dev/null
fi

# Each pass's wall time, for the table at the end.
passes=("install-deps")
times=("$deps_time")
timed() {  # name, command...
  local name="$1" start=$SECONDS status=0
  shift
  "$@" || status=$?
  passes+=("$name")
  times+=($((SECONDS - start)))
  return $status
}
table() {
  local i total=0
  echo "== wall time of each pass"
  for i in "${!passes[@]}"; do
    printf '  %-28s %4d:%02d\n' "${passes[$i]}" $((times[i] / 60)) $((times[i] % 60))
    total=$((total + times[i]))
  done
  printf '  %-28s %4d:%02d\n' "total" $((total / 60)) $((total % 60))
  if command -v ccache >/dev/null; then
    ccache --show-stats 2>/dev/null | grep -Ei '^ *(hits|misses|cacheable calls)' | sed 's/^ */  ccache: /' || true
  fi
}
# A pass that fails still shows the times so far.
trap 'status=$?; [ $status -eq 0 ] || table; exit $status' EXIT

configure_main() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
  cmake --build build
}
timed "main build" configure_main

# Further passes, each a script of its own: sanitizers, fuzzing, the package,
# the real X session. They run before the main suite, whose summary ends the run.
for check in scripts/checks/*.sh; do
  [ -e "$check" ] || continue
  echo "== $check"
  timed "$(basename "$check" .sh)" bash "$check"
done

# The main suite. Its summary closes the run: the table of times goes before a
# copy of ctest's own closing lines.
log="$(mktemp)"
suite() {
  (cd build && QT_QPA_PLATFORM=offscreen ctest -j2 --output-on-failure --timeout 600) 2>&1 | tee "$log"
  return "${PIPESTATUS[0]}"
}
status=0
timed "main ctest" suite || status=$?
trap - EXIT
table
echo "== the main suite, once more its summary"
sed -n '/tests passed, /,$p' "$log"
rm -f "$log"
exit $status
