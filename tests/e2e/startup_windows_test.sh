#!/usr/bin/env bash
# The real program under Xvfb: the splash window first, alone, 480x260 and above
# other windows; about four seconds later the splash is gone and the 900x600 main
# window is shown, focused and showing the page.
#   startup_windows_test.sh PROGRAM
. "$(dirname "$0")/harness.sh"
program=$1

qv_start_display
qv_start_program "$program"

splash=$(qv_wait_window 480 260 20) || qv_fail "the splash window was never mapped"
shown_at=$SECONDS
windows=$(qv_program_windows)
[ "$(echo "$windows" | wc -l)" = 1 ] || qv_fail "more than the splash is mapped: $windows"
xprop -id "$splash" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || qv_fail "the splash is not above other windows"
hints=$(xprop -id "$splash" WM_NORMAL_HINTS)
echo "$hints" | grep -q "program specified minimum size: 480 by 260" &&
  echo "$hints" | grep -q "program specified maximum size: 480 by 260" || qv_fail "the splash can be resized: $hints"

read -r sx sy < <(qv_window_origin "$splash")
# The splash paints its picture before it goes: light background, blue band at the bottom.
painted=0
while [ -z "$(qv_program_windows | awk '$2 == 900')" ]; do
  qv_screenshot "$QV_WORK/splash.png"
  if [ "$(qv_pixel "$QV_WORK/splash.png" $((sx + 20)) $((sy + 20)))" = "239 253 255" ]; then painted=1; break; fi
  sleep 0.1
done
[ $painted = 1 ] || qv_fail "the splash picture was not shown before the main window came"
painted_after=$((SECONDS - shown_at))
[ "$(qv_pixel "$QV_WORK/splash.png" $((sx + 240)) $((sy + 250)))" = "12 56 143" ] || qv_fail "no blue band at the bottom of the splash"
# The picture starts at the window's corner: its one-pixel frame is the window's first column and row.
[ "$(qv_pixel "$QV_WORK/splash.png" "$sx" $((sy + 130)))" = "12 56 143" ] &&
  [ "$(qv_pixel "$QV_WORK/splash.png" $((sx + 240)) "$sy")" = "12 56 143" ] ||
  qv_fail "margin around the splash picture: $(qv_pixel "$QV_WORK/splash.png" "$sx" $((sy + 130)))"

main=$(qv_wait_window 900 600 20) || qv_fail "the main window was never mapped"
elapsed=$((SECONDS - shown_at))
[ $elapsed -ge 3 ] || qv_fail "the main window came after ${elapsed}s, not about 4s"
sleep 0.5
[ -z "$(qv_program_windows | awk '$2 == 480')" ] || qv_fail "the splash is still mapped"
[ "$(xdotool getactivewindow)" = "$main" ] || qv_fail "the main window does not have the focus"
xprop -id "$main" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE && qv_fail "the main window is always on top"

# The page renders: hardly any of the window is left in the toolkit's grey.
read -r mx my < <(qv_window_origin "$main")
grey=1
end=$((SECONDS + 30))
while [ $SECONDS -lt $end ]; do
  qv_screenshot "$QV_WORK/main.png"
  grey=$(qv_share "$QV_WORK/main.png" "$mx" "$my" 900 600 246 245 244)
  awk -v g="$grey" 'BEGIN{exit !(g < 0.02)}' && break
  sleep 0.2
done
awk -v g="$grey" 'BEGIN{exit !(g < 0.02)}' || qv_fail "the main page did not render (grey share $grey)"
kill -0 "$QV_PROGRAM_PID" 2>/dev/null || qv_fail "the program ended"
echo "startup windows: ok (splash painted after ${painted_after}s, main after ${elapsed}s)"
