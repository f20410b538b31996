#!/usr/bin/env bash
# The Data Preview grid's editing in the real program's web engine, driven with real input
# (grid_editing_webkit_test.py): a multi-line paste, Enter in a header cell, spaces typed and
# pasted (read back from the exported CSV and XLSX), and the context menu near each corner of
# the window. Screenshots are kept in $QV_E2E_SHOTS when set.
#   grid_editing_webkit_test.sh AUTOMATION_PROGRAM
. "$(dirname "$0")/harness.sh"
program=$1
qv_start_display
export HOME="$QV_WORK/home" XDG_CONFIG_HOME="$QV_WORK/home/.config" GTK_USE_PORTAL=0
mkdir -p "$HOME/Desktop" "$QV_WORK/input"
printf 'Name,City\nalice,Berlin\nbob,Oslo\ncarl,Rome\ndora,Nice\n' >"$QV_WORK/input/towns.csv"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
qv_start_program WebKitWebDriver --port="$port"
shots=${QV_E2E_SHOTS:-$QV_WORK/shots}
mkdir -p "$shots"
cd "$(dirname "$0")"
/usr/bin/python3 grid_editing_webkit_test.py "$port" "$program" "$QV_WORK/input/towns.csv" "$shots" \
  "$HOME/Desktop/Quorvix_vtrl_Exports" || qv_fail "grid editing checks failed"
