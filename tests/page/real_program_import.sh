#!/usr/bin/env bash
# The real program under Xvfb, driven as a user would: after the splash the
# main window shows the File Import screen; "Add File" opens the native open
# dialog, where a CSV is chosen by typing its path; the queue then holds it,
# and the session log, saved through the native save dialog, records the import.
#
# Usage: real_program_import.sh PROGRAM SCREENSHOT_DIR
set -euo pipefail

program=$1
shots=$2
mkdir -p "$shots"

work=$(mktemp -d /tmp/qv-real-import-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  import -display "$DISPLAY" -window root "$shots/failure.png" 2>/dev/null || true
  echo "screenshot: $shots/failure.png" >&2
  [ -f "$work/program.log" ] && tail -n 30 "$work/program.log" >&2
  exit 1
}

# A display of our own: Xvfb picks a free number and writes it to the file.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
for _ in $(seq 1 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getdisplaygeometry >/dev/null 2>&1 || fail "Xvfb did not start"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)

export HOME="$work/home"
mkdir -p "$HOME/Desktop" "$work/input"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export GTK_USE_PORTAL=0 NO_AT_BRIDGE=1
export WEBKIT_DISABLE_DMABUF_RENDERER=1 WEBKIT_DISABLE_COMPOSITING_MODE=1
csv="$work/input/harbour.csv"
printf 'Port,Ships\nBergen,12\nValparaiso,7\n' >"$csv"
log_file="$work/session.txt"

# Clicks at a position of the page (x, y inside the main window).
click_page() {
  local x=$1 y=$2
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + x)) $((Y + y)) click 1
}

# Waits for a window other than the main window to take the focus (the native
# dialog, transient for the main window); prints its id.
wait_dialog() {
  local id
  for _ in $(seq 1 150); do
    id=$(xdotool getactivewindow 2>/dev/null || true)
    if [ -n "$id" ] && [ "$id" != "$main" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}

# Types a path into the GTK file dialog that has the focus and confirms it.
answer_file_dialog() {
  local path=$1 dialog
  dialog=$(wait_dialog) || fail "no file dialog took the focus"
  sleep 1
  # The location field: opened by ctrl+L in the open dialog, the name field in the save dialog.
  xdotool key --clearmodifiers ctrl+l
  sleep 1
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 80 "$path"
  sleep 1
  import -display "$DISPLAY" -window root "$shots/dialog-$(basename "$path").png" || true
  xdotool key --clearmodifiers Return
}

"$program" >"$work/program.log" 2>&1 &
pids+=($!)
program_pid=$!

# The splash shows first; after about four seconds the main window replaces it.
sleep 2.5
import -display "$DISPLAY" -window root "$shots/01-splash.png" || true
main=""
for _ in $(seq 1 200); do
  kill -0 "$program_pid" 2>/dev/null || fail "the program exited"
  for id in $(xdotool search --onlyvisible --name '^Quorvix Vantorel$' 2>/dev/null || true); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    if [ "$WIDTH" -ge 800 ]; then main=$id; fi
  done
  [ -n "$main" ] && break
  sleep 0.1
done
[ -n "$main" ] || fail "the main window did not appear"
sleep 2
import -display "$DISPLAY" -window root "$shots/02-main-import-screen.png"

# "Add File" in the left panel, then the native open dialog.
click_page 96 116
answer_file_dialog "$csv"
sleep 3
import -display "$DISPLAY" -window root "$shots/03-file-imported.png"

# "View Logs (…)" in the middle of the footer, then "Export Logs to File" and the save dialog.
eval "$(xdotool getwindowgeometry --shell "$main")"
click_page $((WIDTH / 2)) $((HEIGHT - 20))
sleep 1
import -display "$DISPLAY" -window root "$shots/04-session-log.png"
# The dialog's button sits at the right of its footer, 70 % of the window high and centred.
card_bottom=$((HEIGHT / 2 + HEIGHT * 35 / 100))
click_page $((WIDTH / 2 + 250)) $((card_bottom - 28))
answer_file_dialog "$log_file"
for _ in $(seq 1 100); do [ -s "$log_file" ] && break; sleep 0.1; done
[ -s "$log_file" ] || fail "the session log was not saved"
import -display "$DISPLAY" -window root "$shots/05-after-save.png"

echo "saved session log:"
cat "$log_file"
echo
grep -q '\[IMPORT COMPLETED\] File: harbour.csv successfully loaded.' "$log_file" \
  || fail "the saved log does not record the import"
echo "1 passed, 0 failed"
