#!/usr/bin/env bash
# Builds Kelvo and starts it with its local store.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVO_BUILD_DIR:-$root/build}
KELVO_TARGET=kelvo bash "$root/scripts/build.sh"
exec "$build/src/KelvoMac/kelvo" "$@"
