#!/usr/bin/env bash
# The page's export of a long sheet in the real program under Xvfb, driven
# through WebKitWebDriver (page_export_program.py): the page loads the
# workbook with "read_excel" and sends its sheet back in pieces and then
# "export_preview_data" EXPORTS times, as the Save button does; the
# program's resident memory is read after each export.
#   run_page_export_program.sh AUTOMATION_PROGRAM WORKBOOK [FORMAT] [EXPORTS]
# AUTOMATION_PROGRAM is build/tests/e2e/quorvix-vantorel-automation; make the
# workbook with make_wide_workbook.py.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/e2e/harness.sh"
program=$1 workbook=$2 format=${3:-csv} exports=${4:-10}
qv_start_display
mkdir -p "$QV_WORK/home/Desktop"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export HOME="$QV_WORK/home" XDG_CONFIG_HOME="$QV_WORK/home/.config"
qv_start_program WebKitWebDriver --port="$port"
/usr/bin/python3 "$here/page_export_program.py" "$port" "$program" "$workbook" "$format" "$exports" "$QV_WORK/home/Desktop" ||
  qv_fail "the page export benchmark failed"
