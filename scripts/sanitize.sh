#!/usr/bin/env bash
# Builds Kelvo and its tests with AddressSanitizer and UBSan (the "sanitize"
# preset) and runs the tests. A memory error or undefined behaviour fails the
# test that hit it.
# Usage: scripts/sanitize.sh [ctest regex]   (default: every test)
# With a regex only the matching test programs are built and run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-sanitize"
filter=${1:-}

bash "$root/scripts/setup.sh"
(cd "$root" && cmake --preset sanitize >/dev/null)

targets=()
if [ -n "$filter" ]; then
  # Test names are their programs' target names.
  mapfile -t targets < <(ctest --test-dir "$build" -N -R "$filter" | sed -n 's/^ *Test *#[0-9]*: *//p')
  [ ${#targets[@]} -gt 0 ] || { echo "no test matches $filter"; exit 1; }
  cmake --build "$build" --parallel "${KELVO_JOBS:-$(nproc)}" --target "${targets[@]}"
else
  cmake --build "$build" --parallel "${KELVO_JOBS:-$(nproc)}"
fi

# Qt and fontconfig keep process-wide caches that LeakSanitizer would report.
export ASAN_OPTIONS=detect_leaks=0:detect_stack_use_after_return=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
ctest_args=(--output-on-failure --parallel "${KELVO_JOBS:-$(nproc)}" --timeout 900)
if [ -n "$filter" ]; then ctest_args+=(-R "$filter"); fi
ctest "${ctest_args[@]}"
