#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (the "fuzz" preset) and runs each
# over its checked-in seed corpus for a bounded time. A crash, a hang or a
# broken invariant fails the run and leaves the input in build-fuzz/artifacts.
# Usage: scripts/fuzz.sh [total seconds, default 60]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
total=${1:-60}
build="$root/build-fuzz"

bash "$root/scripts/setup.sh"
(cd "$root" && cmake --preset fuzz >/dev/null)

# Every fuzz/<Module>/CMakeLists.txt names its targets with kelvo_add_fuzzer.
mapfile -t entries < <(cd "$root/fuzz" && grep -ho 'kelvo_add_fuzzer([a-z_0-9]*' */CMakeLists.txt \
  | sed 's/kelvo_add_fuzzer(//' | while read -r t; do
      echo "$(grep -l "kelvo_add_fuzzer($t" */CMakeLists.txt | xargs dirname) $t"; done)
[ ${#entries[@]} -gt 0 ] || { echo "no fuzz targets"; exit 0; }
targets=()
for entry in "${entries[@]}"; do targets+=("${entry#* }"); done
cmake --build "$build" --parallel "${KELVO_JOBS:-$(nproc)}" --target "${targets[@]}"

seconds=$(( total / ${#entries[@]} ))
[ "$seconds" -ge 1 ] || seconds=1
mkdir -p "$build/artifacts"
for entry in "${entries[@]}"; do
  module=${entry%% *}
  target=${entry#* }
  seeds="$root/fuzz/$module/corpus"
  work="$build/corpus/$target"
  mkdir -p "$work"
  dict=()
  for d in "$root/fuzz/$module"/*.dict; do [ -f "$d" ] && dict=("-dict=$d"); done
  echo "fuzzing $target for ${seconds}s"
  # Qt and fontconfig keep process-wide caches that LeakSanitizer would report.
  ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen \
    "$build/fuzz/$module/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=16384 -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 \
      "${dict[@]}" "$work" "$seeds"
done
