#!/usr/bin/env bash
# Peak memory of "save_pdf_file" in the real program under Xvfb, driven
# through WebKitWebDriver (save_pdf_program.py).
#   run_save_pdf_program.sh AUTOMATION_PROGRAM [SIZE_MB] [FORMS]
# AUTOMATION_PROGRAM is build/tests/e2e/quorvix-vantorel-automation.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/e2e/harness.sh"
program=$1 size=${2:-20} forms=${3:-pieces,text}
qv_start_display
mkdir -p "$QV_WORK/home/Desktop" "$QV_WORK/out"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export HOME="$QV_WORK/home" XDG_CONFIG_HOME="$QV_WORK/home/.config"
qv_start_program WebKitWebDriver --port="$port"
/usr/bin/python3 -u "$here/save_pdf_program.py" "$port" "$program" "$QV_WORK/out" "$size" "$forms" ||
  qv_fail "the save_pdf_file benchmark failed"
