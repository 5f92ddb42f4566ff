#!/usr/bin/env bash
# Builds Kelvo's tests with clang, AddressSanitizer and UBSan (the "sanitize"
# preset, folder build-sanitize) and runs them. A memory error or undefined
# behaviour fails the test that hit it.
# Usage: scripts/sanitize.sh [--no-widgets] [ctest regex]
#   no argument: every test; a regex: the matching tests; --no-widgets: only
#   the tests that need no widgets (CTest label "widgets" left out), as CI.
# Only the programs of the chosen tests are built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-sanitize"
select=()
if [ "${1:-}" = "--no-widgets" ]; then
  select+=(-LE widgets)
  shift
fi
if [ -n "${1:-}" ]; then select+=(-R "$1"); fi

bash "$root/scripts/setup.sh"
(cd "$root" && cmake --preset sanitize >/dev/null)

# Test names are their programs' target names.
mapfile -t targets < <(ctest --test-dir "$build" -N "${select[@]}" | sed -n 's/^ *Test *#[0-9]*: *//p')
[ ${#targets[@]} -gt 0 ] || { echo "no test matches ${select[*]}"; exit 1; }
cmake --build "$build" --parallel "${KELVO_JOBS:-$(nproc)}" --target "${targets[@]}"

# Qt and fontconfig keep process-wide caches that LeakSanitizer would report.
export ASAN_OPTIONS=detect_leaks=0:detect_stack_use_after_return=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
ctest --output-on-failure --parallel "${KELVO_JOBS:-$(nproc)}" --timeout 900 "${select[@]}"
