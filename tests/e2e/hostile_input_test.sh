#!/usr/bin/env bash
# Hostile page calls to the real program through WebKitWebDriver (hostile_input_test.py).
#   hostile_input_test.sh AUTOMATION_PROGRAM
. "$(dirname "$0")/harness.sh"
program=$1
qv_start_display
mkdir -p "$QV_WORK/home/Desktop" "$QV_WORK/home/data/sub" "$QV_WORK/outside"
printf 'a,b\n1,2\n' >"$QV_WORK/home/data/table.csv"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export HOME="$QV_WORK/home" XDG_CONFIG_HOME="$QV_WORK/home/.config"
qv_start_program WebKitWebDriver --port="$port"
cd "$(dirname "$0")"
/usr/bin/python3 hostile_input_test.py "$port" "$program" "$QV_WORK" || qv_fail "hostile input checks failed"
