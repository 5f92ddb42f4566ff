#!/usr/bin/env bash
# Installs what is missing, configures (once) and builds Kelvo with Ninja.
# Usage: scripts/build.sh [extra cmake -D options...]
# KELVO_TARGET limits the build to one target; KELVO_BUILD_DIR picks the folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVO_BUILD_DIR:-$root/build}

bash "$root/scripts/setup.sh"

# Configure every time: new module folders join the build only at configure.
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
else
  cmake -S "$root" -B "$build" "$@" >/dev/null
fi
target_args=()
if [ -n "${KELVO_TARGET:-}" ]; then target_args=(--target "$KELVO_TARGET"); fi
cmake --build "$build" --parallel "${KELVO_JOBS:-$(nproc)}" "${target_args[@]}"
