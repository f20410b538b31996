#!/usr/bin/env bash
# The keyboard in the real program's web engine, with real key presses (keyboard_dialogs_webkit_test.py):
# the Data Preview file selector stepped with the arrow keys, and Enter with the export's
# success dialog open. Screenshots are kept in $QV_E2E_SHOTS when set.
#   keyboard_dialogs_webkit_test.sh AUTOMATION_PROGRAM
. "$(dirname "$0")/harness.sh"
program=$1
qv_start_display
export HOME="$QV_WORK/home" XDG_CONFIG_HOME="$QV_WORK/home/.config" GTK_USE_PORTAL=0
mkdir -p "$HOME/Desktop" "$QV_WORK/input"
for region in north south west; do
  printf 'Region,Units\n%s,1\n' "${region^^}" >"$QV_WORK/input/$region.csv"
done
printf 'not a workbook\n' >"$QV_WORK/input/broken.xlsx"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
qv_start_program WebKitWebDriver --port="$port"
shots=${QV_E2E_SHOTS:-$QV_WORK/shots}
mkdir -p "$shots"
cd "$(dirname "$0")"
/usr/bin/python3 keyboard_dialogs_webkit_test.py "$port" "$program" "$QV_WORK/input" "$HOME/Desktop/Quorvix_vtrl_Exports" "$shots" ||
  qv_fail "keyboard checks failed"
