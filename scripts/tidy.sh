#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over the C++ sources under src/
# that a range of commits changed; any finding fails the run.
# Usage: scripts/tidy.sh [build folder with compile_commands.json] [git range]
#        (defaults: build, HEAD~1..HEAD)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
range=${2:-HEAD~1..HEAD}
cd "$root"

if ! git rev-parse -q --verify "${range%%..*}" >/dev/null; then
  echo "tidy: no commit before HEAD; nothing to compare"
  exit 0
fi
mapfile -t files < <(git diff --name-only --diff-filter=d "$range" -- 'src/*.cpp')
if [ ${#files[@]} -eq 0 ]; then
  echo "tidy: no C++ source under src/ changed in $range"
  exit 0
fi
echo "tidy: ${#files[@]} file(s) changed in $range"
# A build with shared precompiled headers (KELVO_PCH) names them in its
# compile commands; clang-tidy would load GCC's precompiled header as its own.
# The sources include what they use, so the checks read them without it.
database=$(mktemp -d)
trap 'rm -rf "$database"' EXIT
sed -e 's# -Winvalid-pch##g' -e 's# -include [^ ]*/cmake_pch\.hxx##g' \
  -e 's# -Xclang -include-pch -Xclang [^ ]*\.pch##g' \
  "$build/compile_commands.json" > "$database/compile_commands.json"
printf '%s\n' "${files[@]}" \
  | xargs -P "${KELVO_JOBS:-$(nproc)}" -n 1 clang-tidy -p "$database" --quiet
