#!/usr/bin/env bash
# Builds Kelvo with its tests and benchmarks, then runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVO_BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh" "$@"
cd "$build"
ctest --output-on-failure --parallel "${KELVO_JOBS:-$(nproc)}" --timeout 900
