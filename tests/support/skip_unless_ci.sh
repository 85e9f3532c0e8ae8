# Sourced by the shell tests. `skip_unless_ci REASON` ends a test that cannot
# run on this machine: with 77, which ctest counts as skipped (SKIP_RETURN_CODE),
# or under CI=true, on a machine made to have every tool of
# scripts/install-deps.sh, with 1, so that the test cannot go missing unnoticed.
skip_unless_ci() {
  if [ "${CI:-}" = true ]; then
    echo "FAIL: CI=true, and the test cannot run: $*"
    exit 1
  fi
  echo "SKIP: $*"
  exit 77
}
