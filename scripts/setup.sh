#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Kelvo need.
# Idempotent: packages that are already installed are skipped, and nothing is
# installed when everything is present.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build ccache pkg-config clang clang-tidy libclang-rt-14-dev
  # Qt and friends
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev qt6-httpserver-dev
  qt6-l10n-tools qt6-tools-dev-tools libgl-dev libxkbcommon-dev
  qcoro-qt6-dev qtkeychain-qt6-dev
  # qtkeychain reaches the Secret Service through libsecret, which it loads at run time
  libsecret-1-0
  # storage, Markdown, locale date patterns (ICU)
  libsqlite3-dev libsqlitecpp-dev libicu-dev libcmark-gfm-dev libcmark-gfm-extensions-dev
  # voice capture
  libpocketsphinx-dev pocketsphinx-en-us libsoxr-dev
  # tests and benchmarks
  libbenchmark-dev xvfb xauth dbus dbus-x11 gnome-keyring espeak-ng
  # recordings of human speech with known texts (3.4 MB), for the recogniser's test
  pocketsphinx-testdata
  fonts-dejavu-core fonts-noto-color-emoji tzdata
  # the check that no source folder includes a folder above it
  python3-minimal
  # the scripted session of the program under the sanitizers
  xdotool openbox
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq || true
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
