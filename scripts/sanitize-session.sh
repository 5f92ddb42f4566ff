#!/usr/bin/env bash
# Runs the program built with AddressSanitizer and UBSan (the "sanitize"
# preset, folder build-sanitize) through a short session on a private X
# server, driven with real key presses and pointer moves (xdotool): start,
# add tasks, open a note, open a search hit from the palette while the pointer
# rests on a task row, open and close the settings, quit. Any sanitizer
# report, a crash, or a step the program does not finish in time fails the
# run; the program's output is shown then.
# Usage: scripts/sanitize-session.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-sanitize"

bash "$root/scripts/setup.sh"
(cd "$root" && cmake --preset sanitize >/dev/null)
cmake --build "$build" --parallel "${KELVO_JOBS:-$(nproc)}" --target kelvo

work=$(mktemp -d)
pids=()
finish() {
  local status=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ "$status" -ne 0 ]; then
    echo "--- the program's output"
    cat "$work/app.log" 2>/dev/null || true
    cat "$work"/sanitizer.* 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT
fail() { echo "session: $*" >&2; exit 1; }

# A home of its own: an empty store and settings, no other instance.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8

# Xvfb picks a free display and writes its number to fd 3.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")
# A window manager, as on a desktop: it places and focuses the windows and
# closes the focused one on Alt+F4.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)

# A report ends the program (UBSan too) and lands in sanitizer.<pid>.
export ASAN_OPTIONS="detect_leaks=0:detect_stack_use_after_return=1:log_path=$work/sanitizer"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$work/sanitizer"
"$build/src/KelvoMac/kelvo" >"$work/app.log" 2>&1 &
app=$!
pids+=("$app")

reported() { compgen -G "$work/sanitizer.*" >/dev/null; }
# Waits for the program to settle after a step, then checks that it lives
# and reported nothing.
step() {
  echo "session: $1"
  sleep "${2:-2}"
  if reported; then fail "a sanitizer report during: $1"; fi
  kill -0 "$app" 2>/dev/null || fail "the program ended during: $1"
}
x() { xdotool "$@"; }
# Positions inside the main window (its client area, 1180×780 at start).
point() { x mousemove --window "$window" "$1" "$2"; }
myDay() { point 80 80; x click 1; }
firstTaskRow() { point 705 245; }
palette() {
  x key --clearmodifiers ctrl+k
  sleep 1
  x type --delay 30 "$1"
  sleep 1
  x key Return
}

window=$(timeout 180 xdotool search --sync --onlyvisible --name '^Kelvo$' | head -n 1) \
  || fail "no window within 180 s"
x windowactivate --sync "$window"
step "started" 3

x key --clearmodifiers ctrl+n
x type --delay 30 "Buy milk"
x key Return
sleep 1
x type --delay 30 "Call Anna about the milk"
x key Return Escape
step "added two tasks"

x key --clearmodifiers ctrl+alt+n
sleep 2
x type --delay 30 "Shopping list"
point 600 300
x click 1
sleep 1
x type --delay 30 -- "- [ ] Cheese"
step "wrote a new note"

myDay
sleep 1
firstTaskRow
step "the pointer on a task row of My Day"
palette "Shopping"
step "opened the note from the palette"
myDay
sleep 1
firstTaskRow
sleep 1
palette "Call Anna"
step "opened a task from the palette"

x key --clearmodifiers ctrl+comma
settings=$(timeout 60 xdotool search --sync --onlyvisible --name '^Settings$' | head -n 1) \
  || fail "the settings did not open"
step "opened the settings"
x windowactivate --sync "$settings"
x key --clearmodifiers alt+F4
for _ in $(seq 100); do xdotool search --onlyvisible --name '^Settings$' >/dev/null || break; sleep 0.1; done
xdotool search --onlyvisible --name '^Settings$' >/dev/null && fail "the settings did not close"
step "closed the settings"

x windowactivate --sync "$window"
x key --clearmodifiers ctrl+q
for _ in $(seq 600); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not quit within 60 s"
status=0
wait "$app" || status=$?
if reported; then fail "a sanitizer report"; fi
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "session: quit cleanly, no sanitizer report"
