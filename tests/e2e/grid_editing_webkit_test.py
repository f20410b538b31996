"""Grid editing in the real program (WebKitGTK), with real keyboard and pointer input:
a text with a line break and a TAB pasted from the system clipboard keeps both; Enter ends
a header cell's edit without a line break; typed and pasted spaces stay spaces and a typed or
pasted no-break space stays one, read back from the exported CSV and XLSX files; the context
menu opened near each corner of the window lies wholly inside it, every item reachable.

    grid_editing_webkit_test.py DRIVER_PORT PROGRAM CSV_FILE SCREENSHOT_DIR EXPORT_FOLDER
"""
import csv
import os
import subprocess
import sys
import time

from real_input import CLICK_BY_TEXT, Checks, main_window, screenshot, wait_for_other_window, xdotool
from webdriver import Session

port, program, csv_file, shots, exports = sys.argv[1:6]
check = Checks()


def shot(name):
    screenshot(shots, name)


with Session(port, program) as page:
    page.wait_for("return document.readyState === 'complete' && !!window.__qv")
    window_id, wx, wy = main_window()

    # The file comes in through the native open dialog, its path typed into the location field.
    page.script(CLICK_BY_TEXT, "button", "Add File")
    try:
        wait_for_other_window(window_id, "file dialog")
    except AssertionError:
        shot("no-dialog")
        raise
    time.sleep(0.8)
    xdotool("key", "--clearmodifiers", "ctrl+l")
    xdotool("type", "--delay", "15", csv_file)
    xdotool("key", "Return")
    try:
        page.wait_for("return document.body.innerText.includes('Ready')")
    except AssertionError:
        shot("not-ready")
        raise
    page.script(CLICK_BY_TEXT, "button", "Next")
    page.wait_for("return !!document.querySelector('[data-testid=grid] [data-row=\"0\"][data-col=\"1\"]')")
    page.script(CLICK_BY_TEXT, "[data-testid=edit-switch]", "Enable Edit")
    page.wait_for("return !!document.querySelector('[data-testid=grid] [data-row=\"0\"][data-col=\"1\"] [data-editable]')")
    xdotool("windowactivate", "--sync", window_id)

    def click_cell(row, col, button="1"):
        box = page.script("""
            const r = document.querySelector(`[data-testid=grid] [data-row="${arguments[0]}"][data-col="${arguments[1]}"]`).getBoundingClientRect();
            return [r.x + r.width / 2, r.y + r.height / 2];""", row, col)
        xdotool("mousemove", "--sync", str(int(wx + box[0])), str(int(wy + box[1])))
        xdotool("click", button)

    # A paste of two lines, the second holding a TAB, then Enter.
    owner = subprocess.Popen(["/usr/bin/python3", "clipboard_owner.py", "line1\nline2\tcol2"], stdout=subprocess.PIPE, text=True)
    try:
        owner.stdout.readline()
        click_cell(0, 1)
        xdotool("key", "ctrl+a")
        xdotool("key", "ctrl+v")
        time.sleep(0.5)
        shape = page.script("return document.activeElement.innerHTML")
        print(f"the editor holds {shape!r}")
        shot("paste-editing")
        xdotool("key", "Return")
    finally:
        owner.terminate()
    page.script(CLICK_BY_TEXT, "button", "View Logs (1)") or page.script("""
        [...document.querySelectorAll('button')].find((b) => b.textContent.startsWith('View Logs')).click(); return true;""")
    time.sleep(0.5)
    log = page.script("return document.querySelector('[role=dialog]').textContent")
    check("the pasted line break and TAB are kept", '"Berlin" -> "line1\nline2\tcol2"' in log,
          f"editor held {shape!r}; log {log!r}")
    shot("paste-logged")
    page.script("document.querySelector('[role=dialog] button[aria-label=Close]').click(); return null;")
    time.sleep(0.3)

    # Enter in a header cell ends its edit.
    click_cell(-1, 1)
    xdotool("key", "ctrl+a")
    xdotool("type", "7")
    xdotool("key", "Return")
    time.sleep(0.3)
    header = page.script("""
        const editor = document.querySelector('[data-testid=grid] [data-row="-1"][data-col="1"] [data-editable]');
        return [editor.textContent, document.activeElement === editor];""")
    check("Enter ends the header edit without a line break", header == ["7", False], f"got {header!r}")

    # Spaces typed into cells, and pasted: the engine must not store them as no-break spaces.
    # A no-break space typed (its own key) or pasted from another program stays one.
    def type_into(row, col, *steps):
        click_cell(row, col)
        xdotool("key", "ctrl+a")
        for kind, what in steps:
            xdotool(kind, *(["--delay", "40"] if kind == "type" else []), what)
        time.sleep(0.2)
        held = page.script("return document.activeElement.textContent")
        xdotool("key", "Return")
        return held

    def paste_into(row, col, text):
        owner = subprocess.Popen(["/usr/bin/python3", "clipboard_owner.py", text], stdout=subprocess.PIPE, text=True)
        try:
            owner.stdout.readline()
            click_cell(row, col)
            xdotool("key", "ctrl+a")
            xdotool("key", "ctrl+v")
            time.sleep(0.5)
            held = page.script("return document.activeElement.textContent")
            xdotool("key", "Return")
            return held
        finally:
            owner.terminate()

    NBSP = "\u00a0"
    expected_spaces = {
        (1, 0): "a  b", (1, 1): "end ", (2, 0): " start", (2, 1): "  sp  ",
        (3, 0): "n" + NBSP + "b", (3, 1): "p" + NBSP + "q",
    }
    held = {
        (1, 0): type_into(1, 0, ("type", "a  b")),
        (1, 1): type_into(1, 1, ("type", "end ")),
        (2, 0): type_into(2, 0, ("type", " start")),
        (2, 1): paste_into(2, 1, "  sp  "),
        (3, 0): type_into(3, 0, ("type", "n"), ("key", "nobreakspace"), ("type", "b")),
        (3, 1): paste_into(3, 1, "p" + NBSP + "q"),
    }
    shot("spaces-typed")
    check("the editor holds the spaces as typed and pasted", held == expected_spaces, f"got {held!r}")

    # Exported to CSV and then to XLSX from Export Settings.
    # The footer's "Next" (the pager has one too, before it).
    page.script("[...document.querySelectorAll('button')].filter((b) => b.textContent.trim() === 'Next').pop().click(); return null;")
    page.wait_for("return !!document.querySelector('[data-testid=export-screen]')")
    for fmt in ("csv", "xlsx"):
        page.script("document.querySelector(`[data-format=\"${arguments[0]}\"]`).click(); return null;", fmt)
        time.sleep(0.3)
        page.script(CLICK_BY_TEXT, "button", "Save")
        page.wait_for("return [...document.querySelectorAll('[role=dialog]')].some((d) => d.textContent.includes('Export Successful'))",
                      timeout=60)
        page.script(CLICK_BY_TEXT, "[role=dialog] button", "OK")
        time.sleep(0.3)
    with open(os.path.join(exports, "towns_export.csv"), newline="", encoding="utf-8") as f:
        csv_rows = list(csv.reader(f))
    xlsx_rows = subprocess.run(["/usr/bin/python3", "-c", """
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps([["" if v is None else str(v) for v in r] for r in ws.iter_rows(values_only=True)]))""",
                                os.path.join(exports, "towns_export.xlsx")], capture_output=True, text=True, check=True).stdout
    xlsx_rows = __import__("json").loads(xlsx_rows)
    for name, rows in (("CSV", csv_rows), ("XLSX", xlsx_rows)):
        got = {(r, c): rows[r + 1][c] for (r, c) in expected_spaces}
        check(f"the {name} file holds the spaces as typed and pasted", got == expected_spaces, f"got {got!r}")
    page.script(CLICK_BY_TEXT, "button", "Back")
    page.wait_for("return !!document.querySelector('[data-testid=grid]')")
    time.sleep(0.3)

    # The context menu near each corner of the window.
    size = page.script("return [window.innerWidth, window.innerHeight]")
    grid = page.script("const r = document.querySelector('[data-testid=grid-scroll]').getBoundingClientRect(); return [r.x, r.y, r.width, r.height];")
    corners = {
        "top-left": (grid[0] + 60, grid[1] + 30),
        "top-right": (grid[0] + grid[2] - 8, grid[1] + 30),
        "bottom-left": (grid[0] + 60, grid[1] + grid[3] - 6),
        "bottom-right": (grid[0] + grid[2] - 8, grid[1] + grid[3] - 6),
    }
    for corner, (x, y) in corners.items():
        xdotool("mousemove", "--sync", str(int(wx + x)), str(int(wy + y)))
        xdotool("click", "3")
        time.sleep(0.4)
        placed = page.script("""
            const menu = document.querySelector('[data-testid=context-menu]');
            if (!menu) return null;
            const r = menu.getBoundingClientRect();
            const reachable = [...menu.querySelectorAll('[role=menuitem]')].map((item) => {
              const b = item.getBoundingClientRect();
              return item.contains(document.elementFromPoint(b.x + b.width / 2, b.y + b.height / 2));
            });
            return { box: [r.x, r.y, r.right, r.bottom], reachable };""")
        shot(f"menu-{corner}")
        inside = placed is not None and placed["box"][0] >= 0 and placed["box"][1] >= 0 \
            and placed["box"][2] <= size[0] and placed["box"][3] <= size[1]
        check(f"the menu near the {corner} corner lies inside the window", inside, f"got {placed} in {size}")
        check(f"every item of the menu near the {corner} corner can be reached",
              placed is not None and placed["reachable"] == [True] * 7, f"got {placed}")
        xdotool("key", "Escape")
        page.script("document.body.click(); return null;")
        time.sleep(0.3)

check.finish()
