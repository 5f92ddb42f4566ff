#!/usr/bin/env bash
# Runs the program built with AddressSanitizer and UBSan (the "sanitize"
# preset, folder build-sanitize) through a short session on a private X
# server, driven with real key presses and pointer moves (xdotool): start,
# add tasks, open a note, open a search hit from the palette while the pointer
# rests on a task row, link a folder, open a tag's page and click a note's row
# and a file's row on it, open and close the settings, quit. Any sanitizer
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
# A folder of Markdown files to link; its file carries the tag the note gets.
quarry="$HOME/Quarry"
mkdir -p "$quarry"
printf '# Quarry log\nStones from the #quarry\n' >"$quarry/Quarry log.md"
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
# The selection the program shows, as its settings file says once it has
# shown it (the file is written a turn after the selection changed).
shown() {
  python3 -c 'import glob, json, sys
for path in glob.glob(sys.argv[1] + "/**/settings.json", recursive=True):
    print(json.load(open(path)).get("workspace.lastSelection", {}).get("text", ""))' "$XDG_CONFIG_HOME" \
    2>/dev/null || true
}
# Polls (every 0.1 s, at most `$3` tenths, 300 by default) until the program
# shows a selection that matches the pattern `$2`; true when it does. A
# sanitizer report or the program's end fails the run at once.
showsWithin() {
  for _ in $(seq "${3:-300}"); do
    if reported; then fail "a sanitizer report during: $1"; fi
    kill -0 "$app" 2>/dev/null || fail "the program ended during: $1"
    # shellcheck disable=SC2254 # $2 is a pattern
    case "$(shown)" in $2) return 0 ;; esac
    sleep 0.1
  done
  return 1
}
shows() {
  showsWithin "$1" "$2" || fail "$1: the program did not show $2 within 30 s (it shows '$(shown)')"
  echo "session: $1"
}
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
x type --delay 30 -- "Gravel from the #quarry"
x key Return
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

# Links the folder through the palette's command and the folder dialog.
palette "Link Folder"
dialog=$(timeout 60 xdotool search --sync --onlyvisible --name '^Find Directory$' | head -n 1) \
  || fail "the folder dialog did not open"
x windowactivate --sync "$dialog"
x type --delay 10 "$quarry"
# Return chooses the folder typed (a first one may only close the list of
# completions the typing opened).
dialogShown() { xdotool search --onlyvisible --name '^Find Directory$' >/dev/null; }
for _ in 1 2 3; do
  x key Return
  for _ in $(seq 30); do dialogShown || break; sleep 0.1; done
  dialogShown || break
done
dialogShown && fail "the folder dialog did not close"
step "linked a folder" 0
x windowactivate --sync "$window"

# The tag's page, from the sidebar by keys (End reaches the Tags section, the
# last; the tag is there once the note's text is stored and indexed). A click
# on a row of the page opens the note or the file from inside the board's
# own mouse handler, which must not take the board down under it.
tagPage() {
  for _ in $(seq 30); do
    myDay
    x key End Return
    if showsWithin "opened the tag's page" 'tasks:tag:quarry' 10; then
      echo "session: opened the tag's page"
      return
    fi
  done
  fail "the tag's page did not open (the program shows '$(shown)')"
}
# Rows of the page: the title, the filter chips, "Notes", the note, the file.
noteRow() { point 705 223; }
fileRow() { point 705 280; }
tagPage
noteRow
x click 1
shows "clicked the note's row on the tag's page" 'note:*'
tagPage
# The page lists the file once its search of the folder is done.
for _ in $(seq 60); do
  fileRow
  x click 1
  showsWithin "clicked the file's row on the tag's page" 'file:*' 5 && break
done
shows "clicked the file's row on the tag's page" "file:$quarry/Quarry log.md"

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
