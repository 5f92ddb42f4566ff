#!/usr/bin/env bash
# Installs what is missing, configures (once) and builds Kelvo with Ninja.
# Usage: scripts/build.sh [extra cmake -D options...]
# KELVO_TARGET limits the build to one target; KELVO_BUILD_DIR picks the folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVO_BUILD_DIR:-$root/build}

bash "$root/scripts/setup.sh"

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
elif [ $# -gt 0 ]; then
  cmake -S "$root" -B "$build" "$@"
fi
target_args=()
if [ -n "${KELVO_TARGET:-}" ]; then target_args=(--target "$KELVO_TARGET"); fi
cmake --build "$build" --parallel "${KELVO_JOBS:-$(nproc)}" "${target_args[@]}"
