#!/usr/bin/env bash
# Builds Kelvo's tests with clang, AddressSanitizer and UBSan (the "sanitize"
# preset, folder build-sanitize) and runs them. A memory error or undefined
# behaviour fails the test that hit it.
# Usage: scripts/sanitize.sh [--no-widgets] [ctest regex]
#   no argument: every test (as CI runs them, see .ci/run); a regex: the
#   matching tests; --no-widgets: only the tests whose programs do not load
#   the widget library (CTest label "widgets" left out).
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

# The programs of the chosen tests: most tests are named after their program's
# target; a test that runs another test's program with other arguments names
# that program in its command.
mapfile -t tests < <(ctest --test-dir "$build" -N "${select[@]}" | sed -n 's/^ *Test *#[0-9]*: *//p')
[ ${#tests[@]} -gt 0 ] || { echo "no test matches ${select[*]}"; exit 1; }
known=$(ninja -C "$build" -t targets all | sed -n 's/^\([^/: ]*\): phony$/\1/p')
mapfile -t targets < <(
  for test in "${tests[@]}"; do
    if grep -qxF "$test" <<<"$known"; then echo "$test"; fi
  done
  ctest --test-dir "$build" -N -V "${select[@]}" | sed -n 's/^[0-9]*: Test command: //p' \
    | grep -o "\"$build/[^\"]*\"" | tr -d '"' | xargs -r -n 1 basename | grep -xF "$known" || true
)
mapfile -t targets < <(printf '%s\n' "${targets[@]}" | sort -u)
cmake --build "$build" --parallel "${KELVO_JOBS:-$(nproc)}" --target "${targets[@]}"

# The tests carry the sanitizers' settings (CTest environment, see
# cmake/KelvoTargets.cmake).
cd "$build"
ctest --output-on-failure --parallel "${KELVO_JOBS:-$(nproc)}" --timeout 900 "${select[@]}"
