# Harness for tests of the real program under Xvfb with a window manager.
#
# Source it from a bash test script, then:
#   qv_start_display                 start Xvfb on a free display and openbox on it (exports DISPLAY)
#   qv_start_program BINARY [ARGS]   start the program (stderr and stdout to $QV_WORK/program.log)
#   qv_wait_window W H [TIMEOUT]     wait until a window of the program of W x H is mapped; prints its id
#   qv_program_windows               lists "id width height" of every mapped window of the program
#   qv_screenshot FILE               screenshot of the whole screen (PNG), to look at and to test pixels
#   qv_pixel FILE X Y                prints "R G B" of one pixel of a screenshot
#   qv_share FILE X Y W H R G B      prints the share (0..1) of pixels of one colour in a rectangle
#   qv_window_origin ID              prints "X Y" of a window's top-left corner on the screen
#   qv_fail MESSAGE                  prints the message and the program's log, exits 1
# To drive the page itself, start WebKitWebDriver instead of the program and let
# it launch the test build quorvix-vantorel-automation (see page_bridge_test.sh
# and webdriver.py: Session(port, program).script/call/click).
# Everything started here is stopped when the script exits. $QV_WORK is a fresh
# folder for the test's files (kept when QV_KEEP_WORK=1, e.g. to look at screenshots).
# WebKit runs without GPU and dmabuf under Xvfb; a private session bus keeps it
# from waiting for one.

set -euo pipefail

QV_WORK=$(mktemp -d /tmp/qv-e2e-XXXXXX)
QV_PIDS=()
QV_TITLE="Quorvix Vantorel"

qv_cleanup() {
  local pid
  for ((i = ${#QV_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${QV_PIDS[i]}
    kill "$pid" 2>/dev/null || true
  done
  sleep 0.3
  for pid in "${QV_PIDS[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  if [ "${QV_KEEP_WORK:-0}" = 1 ]; then echo "test files kept in $QV_WORK"; else rm -rf "$QV_WORK"; fi
}
trap qv_cleanup EXIT

qv_fail() {
  echo "FAIL: $*" >&2
  [ -f "$QV_WORK/program.log" ] && { echo "--- program log" >&2; tail -n 40 "$QV_WORK/program.log" >&2; }
  exit 1
}

qv_start_display() {
  local n
  for n in $(seq 90 189); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >"$QV_WORK/xvfb.log" 2>&1 &
    QV_PIDS+=($!)
    export DISPLAY=":$n"
    for _ in $(seq 50); do
      xdpyinfo >/dev/null 2>&1 && break
      sleep 0.1
    done
    xdpyinfo >/dev/null 2>&1 || qv_fail "Xvfb did not start on :$n"
    openbox >"$QV_WORK/openbox.log" 2>&1 &
    QV_PIDS+=($!)
    sleep 0.5
    return 0
  done
  qv_fail "no free display"
}

qv_start_program() {
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-daemon >/dev/null; then
    local bus
    bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null) || bus=""
    if [ -n "$bus" ]; then
      export DBUS_SESSION_BUS_ADDRESS=$(echo "$bus" | sed -n 1p)
      QV_PIDS+=($(echo "$bus" | sed -n 2p))
    fi
  fi
  WEBKIT_DISABLE_DMABUF_RENDERER=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 \
    "$@" >"$QV_WORK/program.log" 2>&1 &
  QV_PIDS+=($!)
  QV_PROGRAM_PID=$!
}

qv_program_windows() {
  local id
  for id in $(xdotool search --onlyvisible --name "^${QV_TITLE}\$" 2>/dev/null); do
    local geometry
    geometry=$(xwininfo -id "$id" 2>/dev/null | awk '/Width:/{w=$2} /Height:/{h=$2} /Map State:/{m=$3} END{if (m=="IsViewable") print w, h}')
    [ -n "$geometry" ] && echo "$id $geometry"
  done
  return 0
}

qv_wait_window() {
  local width=$1 height=$2 timeout=${3:-15} line
  local end=$((SECONDS + timeout))
  while [ $SECONDS -lt $end ]; do
    while read -r line; do
      set -- $line
      if [ "$2" = "$width" ] && [ "$3" = "$height" ]; then
        echo "$1"
        return 0
      fi
    done < <(qv_program_windows)
    sleep 0.1
  done
  return 1
}

qv_screenshot() { import -window root "$1"; }

qv_pixel() {
  /usr/bin/python3 - "$1" "$2" "$3" <<'PY'
import sys, cairo
s = cairo.ImageSurface.create_from_png(sys.argv[1])
x, y = int(sys.argv[2]), int(sys.argv[3])
d, st = s.get_data(), s.get_stride()
b, g, r, a = d[y * st + 4 * x:y * st + 4 * x + 4]
print(r, g, b)
PY
}

qv_share() {
  /usr/bin/python3 - "$@" <<'PY'
import sys, cairo
s = cairo.ImageSurface.create_from_png(sys.argv[1])
x0, y0, w, h, r, g, b = (int(v) for v in sys.argv[2:9])
d, st = s.get_data(), s.get_stride()
hits = 0
for y in range(y0, y0 + h):
    row = y * st
    for x in range(x0, x0 + w):
        pb, pg, pr = d[row + 4 * x], d[row + 4 * x + 1], d[row + 4 * x + 2]
        hits += (pr, pg, pb) == (r, g, b)
print(f"{hits / (w * h):.3f}")
PY
}

qv_window_origin() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}'
}
