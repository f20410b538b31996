#!/usr/bin/env bash
# Drives the real program's main page through WebKitWebDriver with a check
# script (page_bridge_test.py unless another is named), given a home folder
# with data/table.csv and a folder "outside" beside it.
#   page_bridge_test.sh AUTOMATION_PROGRAM [CHECK_SCRIPT]
. "$(dirname "$0")/harness.sh"
program=$1
checks=${2:-page_bridge_test.py}
qv_start_display
mkdir -p "$QV_WORK/home/Desktop" "$QV_WORK/home/data" "$QV_WORK/outside"
printf 'a,b\n1,2\n' >"$QV_WORK/home/data/table.csv"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export HOME="$QV_WORK/home" XDG_CONFIG_HOME="$QV_WORK/home/.config"
qv_start_program WebKitWebDriver --port="$port"
cd "$(dirname "$0")"
/usr/bin/python3 "$checks" "$port" "$program" "$QV_WORK" || qv_fail "$checks failed"
