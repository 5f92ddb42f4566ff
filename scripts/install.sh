#!/usr/bin/env bash
# Builds Kelvo for installation and installs it: a release build without tests,
# benchmarks or test endpoints (no KELVO_*_TEST_SERVER, no KELVO_VOICE_INPUT_WAV),
# in its own folder build-install (the "install" preset), installed stripped.
# Usage: scripts/install.sh [prefix]   (default: ~/.local)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-$HOME/.local}

bash "$root/scripts/setup.sh"

cd "$root"
cmake --preset install >/dev/null
cmake --build --preset install --parallel "${KELVO_JOBS:-$(nproc)}"
cmake --install build-install --prefix "$prefix" --strip
