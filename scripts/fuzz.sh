#!/usr/bin/env bash
# Builds the libFuzzer targets (the "sanitize" preset: clang, AddressSanitizer
# and UBSan, folder build-sanitize) and runs each over its checked-in seed
# corpus, the total time shared among them. A crash, a hang or a broken
# invariant fails the run and leaves the input in build-sanitize/artifacts.
# Usage: scripts/fuzz.sh [total seconds, default 60] [target name regex]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
total=${1:-60}
filter=${2:-.}
build="$root/build-sanitize"

bash "$root/scripts/setup.sh"
(cd "$root" && cmake --preset sanitize >/dev/null)

# Every fuzz/<Module>/CMakeLists.txt names its targets with kelvo_add_fuzzer.
entries=()
for list in "$root"/fuzz/*/CMakeLists.txt; do
  module=$(basename "$(dirname "$list")")
  while read -r target; do
    if [[ "$target" =~ $filter ]]; then entries+=("$module $target"); fi
  done < <(sed -n 's/^ *kelvo_add_fuzzer(\([a-z_0-9]*\).*/\1/p' "$list")
done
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
  seeds="$root/fuzz/$module/corpus/$target"
  work="$build/corpus/$target"
  mkdir -p "$work"
  dict=()
  if [ -f "$root/fuzz/$module/$target.dict" ]; then dict=("-dict=$root/fuzz/$module/$target.dict"); fi
  echo "fuzzing $target for ${seconds}s"
  # Qt and fontconfig keep process-wide caches that LeakSanitizer would report.
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 QT_QPA_PLATFORM=offscreen \
    "$build/fuzz/$module/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=16384 -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 \
      "${dict[@]}" "$work" "$seeds"
done
