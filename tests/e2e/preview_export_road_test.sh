#!/usr/bin/env bash
# The real program under Xvfb, driven as a user would: add a styled XLSX and three CSV files
# through the native file dialog, look at the Data Preview grid, then export the files to CSV
# and to PDF from Export Settings and check the written files: the page's PDF draws emoji and
# a mark for a character no typeface has, and hands a file with right-to-left text to the back
# end's writer. Screenshots of every screen are
# kept in $QV_WORK (QV_KEEP_WORK=1) or, with QV_E2E_SHOTS set, copied there.
#   preview_export_road_test.sh PROGRAM
. "$(dirname "$0")/harness.sh"
program=$1

export HOME=$QV_WORK/home
mkdir -p "$HOME/Desktop"
exports=$HOME/Desktop/Quorvix_vtrl_Exports
/usr/bin/python3 - "$QV_WORK/staff.xlsx" <<'PY'
import sys
from openpyxl import Workbook
from openpyxl.styles import Font, PatternFill
wb = Workbook()
ws = wb.active
ws.title = "Staff"
for row in [["Name", "City", "Score"], ["Борис", "Αθήνα", 10], ["alice", "Berlin", 9]]:
    ws.append(row)
for c in ws[1]:
    c.font = Font(bold=True)
    c.fill = PatternFill("solid", fgColor="FFFF00")
wb.save(sys.argv[1])
PY
printf 'Name,Age\nZoe,30\nÉmile,41\n' >"$QV_WORK/people.csv"
printf 'Text\nZürich 🎉 👨‍👩‍👧 1️⃣ 👍🏽\nab\xf4\x8f\xbf\xbdcd ሰላም\n' >"$QV_WORK/emoji.csv"
printf 'Text\nשלום 2024 abc\n' >"$QV_WORK/hebrew.csv"

shot() {
  qv_screenshot "$QV_WORK/$1.png"
  if [ -n "${QV_E2E_SHOTS:-}" ]; then mkdir -p "$QV_E2E_SHOTS" && cp "$QV_WORK/$1.png" "$QV_E2E_SHOTS/"; fi
}
# Positions inside the 900 x 600 main window.
click() { xdotool mousemove --sync $((mx + $1)) $((my + $2)) click 1; sleep "${3:-0.6}"; }
window_count() { xdotool search --onlyvisible --name '.' 2>/dev/null | wc -l; }

# Picks one file in the native open dialog: its location field takes the typed path.
add_file() {
  local before
  before=$(window_count)
  click 97 116 0.2
  for _ in $(seq 50); do [ "$(window_count)" -gt "$before" ] && break; sleep 0.1; done
  [ "$(window_count)" -gt "$before" ] || qv_fail "no file dialog after Add File"
  sleep 0.5
  xdotool key --clearmodifiers ctrl+l
  sleep 0.3
  xdotool type --delay 15 "$1"
  sleep 0.3
  xdotool key Return
  for _ in $(seq 50); do [ "$(window_count)" -le "$before" ] && break; sleep 0.1; done
  sleep 1.5
}

# The success dialog's green OK button is at (623, 373) of the window.
ok_shown() {
  local r g b
  read -r r g b < <(qv_pixel "$1" $((mx + 623)) $((my + 373)))
  [ "$g" -gt $((r + 60)) ] && [ "$g" -gt $((b + 40)) ]
}

# Waits up to $2 tenths of a second (10 s by default) for a written file.
wait_file() {
  for _ in $(seq "${2:-100}"); do [ -s "$1" ] && return 0; sleep 0.1; done
  qv_fail "not written: $1"
}

qv_start_display
qv_start_program "$program"
main=$(qv_wait_window 900 600 30) || qv_fail "the main window was never mapped"
read -r mx my < <(xwininfo -id "$main" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}')
# Wait until the page has drawn the File Import screen (its sidebar is white, not the
# web view's empty grey).
for _ in $(seq 100); do
  qv_screenshot "$QV_WORK/start.png"
  [ "$(qv_pixel "$QV_WORK/start.png" $((mx + 97)) $((my + 300)))" = "255 255 255" ] && break
  sleep 0.2
done
sleep 0.5

add_file "$QV_WORK/staff.xlsx"
add_file "$QV_WORK/people.csv"
add_file "$QV_WORK/emoji.csv"
add_file "$QV_WORK/hebrew.csv"
shot import
click 852 580 1.5            # Next: Data Preview
shot preview
# The grid's header cell is drawn with the workbook's yellow fill.
qv_pixel "$QV_WORK/preview.png" $((mx + 150)) $((my + 170)) | grep -q '^255 255 0$' || qv_fail "no yellow header in the grid"

click 852 580 1.5            # Next: Export Settings
shot export-settings
# Unticked checkboxes ("Skip Duplicates") are drawn as in other web views in both themes:
# a light box inside a grey border.
click 649 20 1               # Switch theme: dark
shot export-settings-dark
for theme in export-settings export-settings-dark; do
  [ "$(qv_pixel "$QV_WORK/$theme.png" $((mx + 38)) $((my + 360)))" = "118 118 118" ] ||
    qv_fail "$theme: the unticked box has no grey border"
  [ "$(qv_pixel "$QV_WORK/$theme.png" $((mx + 44)) $((my + 360)))" = "255 255 255" ] ||
    qv_fail "$theme: the unticked box is not light inside"
done
click 649 20 1               # Switch theme: light again
click 522 118                # the CSV card
click 851 580 3              # Save
wait_file "$exports/staff_export_1.csv"
wait_file "$exports/people_export_2.csv"
shot export-done-csv
ok_shown "$QV_WORK/export-done-csv.png" || qv_fail "no success dialog after the CSV export"
grep -qx 'Борис,Αθήνα,10' "$exports/staff_export_1.csv" || qv_fail "CSV content: $(cat "$exports/staff_export_1.csv")"
grep -qx 'Émile,41' "$exports/people_export_2.csv" || qv_fail "CSV content: $(cat "$exports/people_export_2.csv")"
click 623 373 1              # OK of the success dialog

click 89 118                 # the PDF card
click 851 580 4              # Save
wait_file "$exports/staff_export_1.pdf"
wait_file "$exports/people_export_2.pdf"
# The page loads its fallback typefaces for the emoji file: give a busy machine time.
wait_file "$exports/emoji_export_3.pdf" 600
wait_file "$exports/hebrew_export_4.pdf" 300
shot export-done-pdf
ok_shown "$QV_WORK/export-done-pdf.png" || qv_fail "no success dialog after the PDF export"
text=$(pdftotext "$exports/staff_export_1.pdf" - 2>&1)
for word in 'Sheet: Staff' 'Борис' 'Αθήνα' 'alice'; do
  grep -qF "$word" <<<"$text" || qv_fail "PDF text lacks $word: $text"
done
grep -q 'Syntax Error' <<<"$text" && qv_fail "pdftotext complains: $text"
pdftoppm -r 50 -png -f 1 -l 1 "$exports/staff_export_1.pdf" "$QV_WORK/pdf-page"

# The page's PDF of emoji: every cell's text comes back, each word has ink under it, Symbola is
# embedded as a subset, and the character no typeface has (U+10FFFD) is drawn as the mark while
# the document's text keeps the character itself.
emoji_pdf=$exports/emoji_export_3.pdf
text=$(pdftotext -layout "$emoji_pdf" - 2>&1)
for cell in 'Zürich 🎉 👨‍👩‍👧 1️⃣ 👍🏽' $'ab\xf4\x8f\xbf\xbdcd ሰላም'; do
  grep -qF "$cell" <<<"$text" || qv_fail "the emoji PDF lacks $cell: $text"
done
pdfinfo "$emoji_pdf" | grep -q 'Producer:.*jsPDF' || qv_fail "the page did not write the emoji PDF"
pdffonts "$emoji_pdf" | grep -Eq '^[A-Z]{6}\+Symbola +CID TrueType +Identity-H +yes +yes' ||
  qv_fail "no Symbola subset in the emoji PDF: $(pdffonts "$emoji_pdf")"
bare=$(node --input-type=module -e "
  import { inkedWords } from '$(dirname "$0")/../../ui/tests/pdf-pages.mjs';
  console.log(inkedWords(process.argv[1], 1).filter((w) => w.ink <= 4).map((w) => w.text).join(' '));
" "$emoji_pdf") || qv_fail "could not read the emoji PDF's ink"
[ -z "$bare" ] || qv_fail "words without ink in the emoji PDF: $bare"
pdftoppm -r 80 -png -f 1 -l 1 "$emoji_pdf" "$QV_WORK/pdf-emoji"
# The file with Hebrew goes to the back end's writer, which keeps every character.
pdfinfo "$exports/hebrew_export_4.pdf" | grep -q 'Producer:.*jsPDF' && qv_fail "the page wrote the Hebrew PDF itself"
hebrew=$(pdftotext "$exports/hebrew_export_4.pdf" - 2>&1)
for part in ש ל ו ם 2024 abc; do
  grep -qF "$part" <<<"$hebrew" || qv_fail "the Hebrew PDF lacks $part: $hebrew"
done
[ -n "${QV_E2E_SHOTS:-}" ] && cp "$QV_WORK"/pdf-page*.png "$QV_WORK"/pdf-emoji*.png "$QV_E2E_SHOTS/"
kill -0 "$QV_PROGRAM_PID" 2>/dev/null || qv_fail "the program ended"
echo "preview and export road: ok"
