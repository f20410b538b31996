#!/usr/bin/env bash
# Drives the real program's main page through WebKitWebDriver (page_bridge_test.py).
#   page_bridge_test.sh AUTOMATION_PROGRAM
. "$(dirname "$0")/harness.sh"
program=$1
qv_start_display
mkdir -p "$QV_WORK/home/Desktop" "$QV_WORK/home/data" "$QV_WORK/outside"
printf 'a,b\n1,2\n' >"$QV_WORK/home/data/table.csv"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export HOME="$QV_WORK/home" XDG_CONFIG_HOME="$QV_WORK/home/.config"
qv_start_program WebKitWebDriver --port="$port"
cd "$(dirname "$0")"
/usr/bin/python3 page_bridge_test.py "$port" "$program" "$QV_WORK" || qv_fail "page bridge checks failed"
