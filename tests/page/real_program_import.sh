#!/usr/bin/env bash
# The real program under Xvfb, driven as a user would: after the splash the
# main window shows the File Import screen; "Add File" opens the native open
# dialog, where a CSV is chosen by typing its path; the queue then holds it,
# and the session log, saved through the native save dialog, records the import.
#
# Usage: real_program_import.sh PROGRAM SCREENSHOT_DIR
. "$(dirname "$0")/../e2e/harness.sh"
program=$1
shots=$2
mkdir -p "$shots"

fail() {
  qv_screenshot "$shots/failure.png" 2>/dev/null || true
  qv_fail "$* (screenshot: $shots/failure.png)"
}

export HOME="$QV_WORK/home"
mkdir -p "$HOME/Desktop" "$QV_WORK/input"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export GTK_USE_PORTAL=0
csv="$QV_WORK/input/harbour.csv"
printf 'Port,Ships\nBergen,12\nValparaiso,7\n' >"$csv"
log_file="$QV_WORK/session.txt"

# Clicks at a position of the page (x, y inside the main window).
click_page() {
  local ox oy
  read -r ox oy < <(qv_window_origin "$main")
  xdotool mousemove $((ox + $1)) $((oy + $2)) click 1
}

# Waits for a window other than the main window to take the focus (the native
# dialog, transient for the main window).
wait_dialog() {
  local id
  for _ in $(seq 1 150); do
    id=$(xdotool getactivewindow 2>/dev/null || true)
    if [ -n "$id" ] && [ "$id" != "$main" ]; then return 0; fi
    sleep 0.1
  done
  return 1
}

# Types a path into the GTK file dialog that has the focus and confirms it:
# ctrl+L opens the location field of the open dialog (the save dialog's name
# field has the focus already), ctrl+A replaces what it holds.
answer_file_dialog() {
  local path=$1
  wait_dialog || fail "no file dialog took the focus"
  sleep 1
  xdotool key --clearmodifiers ctrl+l
  sleep 1
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 80 "$path"
  sleep 1
  qv_screenshot "$shots/dialog-$(basename "$path").png" || true
  xdotool key --clearmodifiers Return
}

qv_start_display
qv_start_program "$program"

qv_wait_window 480 260 20 >/dev/null || fail "the splash window was never mapped"
sleep 1.5
qv_screenshot "$shots/01-splash.png"
main=$(qv_wait_window 900 600 20) || fail "the main window was never mapped"
sleep 2
qv_screenshot "$shots/02-main-import-screen.png"

# "Add File" in the left panel, then the native open dialog.
click_page 96 116
answer_file_dialog "$csv"
sleep 3
qv_screenshot "$shots/03-file-imported.png"

# "View Logs (…)" in the middle of the footer; the log dialog (70 % of the
# window high, centred) has "Export Logs to File" at the right of its footer.
click_page 450 580
sleep 1
qv_screenshot "$shots/04-session-log.png"
click_page 700 $((300 + 210 - 28))
answer_file_dialog "$log_file"
for _ in $(seq 1 100); do [ -s "$log_file" ] && break; sleep 0.1; done
[ -s "$log_file" ] || fail "the session log was not saved"
qv_screenshot "$shots/05-after-save.png"

echo "saved session log:"
cat "$log_file"
echo
grep -q '\[IMPORT COMPLETED\] File: harbour.csv successfully loaded.' "$log_file" \
  || fail "the saved log does not record the import"
echo "1 passed, 0 failed"
