"""The keyboard in the real program (WebKitGTK), with real key presses: the Data Preview
file selector steps through the three loaded files with the arrow keys (passing over a
workbook that failed to load) and always names the file the grid shows; with the export's success dialog open, the focus is in the dialog, so
Enter closes it and does not run the export again.

    keyboard_dialogs_webkit_test.py DRIVER_PORT PROGRAM INPUT_DIR EXPORT_DIR SCREENSHOT_DIR
"""
import os
import sys
import time

from real_input import CLICK_BY_TEXT, Checks, main_window, screenshot, wait_for_other_window, xdotool
from webdriver import Session

port, program, inputs, exports, shots = sys.argv[1:6]
check = Checks()
regions = ["north", "south", "west"]
paths = [os.path.join(inputs, f"{r}.csv") for r in regions]


def shot(name):
    screenshot(shots, name)


SELECTOR_AND_GRID = """
    const select = document.querySelector('[data-testid=file-select]');
    const cell = document.querySelector('[data-testid=grid] [data-row="0"][data-col="0"]');
    return [select.value, select.selectedOptions[0] ? select.selectedOptions[0].textContent : null,
            cell ? cell.textContent : null];"""

LOG_TEXT = """
    [...document.querySelectorAll('button')].find((b) => b.textContent.startsWith('View Logs')).click();
    const text = document.querySelector('[role=dialog][aria-label="Session Activity Logs"]').textContent;
    document.querySelector('[role=dialog][aria-label="Session Activity Logs"] button[aria-label=Close]').click();
    return text;"""

with Session(port, program) as page:
    page.wait_for("return document.readyState === 'complete' && !!window.__qv")
    window_id, wx, wy = main_window()

    # The files come in as a drop on the window would bring them; the broken workbook's
    # message box is closed with Enter.
    # The drop is sent again until the page has heard it (its listener is registered a moment
    # after the page has loaded); a path already queued is not queued again.
    dropped = paths[:2] + [os.path.join(inputs, "broken.xlsx")] + paths[2:]
    for _ in range(20):
        page.script("window.__qv.event('qv://drag-drop', { type: 'drop', paths: arguments[0], position: { x: 300, y: 300 } });"
                    " return null;", dropped)
        try:
            page.wait_for("return !!document.querySelector('[data-testid=queue-row]')", timeout=2)
            break
        except AssertionError:
            pass
    try:
        wait_for_other_window(window_id, "message box for the broken workbook")
    except AssertionError:
        shot("no-message-box")
        raise
    time.sleep(0.5)
    xdotool("key", "Return")
    page.wait_for("return document.body.innerText.split('Ready').length - 1 === 3 && document.body.innerText.includes('Error')")
    page.script(CLICK_BY_TEXT, "button", "Next")
    page.wait_for("return !!document.querySelector('[data-testid=grid] [data-row=\"0\"][data-col=\"0\"]')")
    xdotool("windowactivate", "--sync", window_id)
    page.script("document.querySelector('[data-testid=file-select]').focus(); return null;")

    for step, (key, at) in enumerate([("Down", 1), ("Down", 2), ("Up", 1), ("Up", 0)]):
        xdotool("key", key)
        want = [paths[at], f"{regions[at]}.csv", regions[at].upper()]
        try:
            page.wait_for("const c = document.querySelector('[data-testid=grid] [data-row=\"0\"][data-col=\"0\"]');"
                          f" return !!c && c.textContent === {want[2]!r};", timeout=5)
        except AssertionError:
            pass  # the check below says what was shown instead
        got = page.script(SELECTOR_AND_GRID)
        shot(f"selector-{step + 1}-{key.lower()}")
        check(f"{key} #{step + 1} shows {regions[at]}.csv in the selector and the grid", got == want, f"got {got}")

    # Export every file to CSV, pressing Save with a real click (which gives it the focus).
    page.script(CLICK_BY_TEXT, "footer button", "Next")
    page.wait_for("return !!document.querySelector('[data-testid=export-screen]')")
    page.script("document.querySelector('[data-format=\"csv\"]').click(); return null;")
    save = page.script("""
        const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === 'Save');
        const r = b.getBoundingClientRect();
        return [r.x + r.width / 2, r.y + r.height / 2];""")
    xdotool("mousemove", "--sync", str(int(wx + save[0])), str(int(wy + save[1])))
    xdotool("click", "1")
    page.wait_for("return !!document.querySelector('[role=dialog][aria-label=\"Export Successful\"]')", timeout=60)
    time.sleep(0.5)
    xdotool("windowactivate", "--sync", window_id)
    focus = page.script("""
        const el = document.activeElement;
        const dialog = el && el.closest('[role=dialog]');
        return [dialog ? dialog.getAttribute('aria-label') : null, el ? el.textContent.trim() : null];""")
    check("the success dialog holds the focus", focus == ["Export Successful", "OK"], f"focus on {focus}")
    shot("success-dialog")
    xdotool("key", "Return")
    time.sleep(2)
    open_now = page.script("return !!document.querySelector('[role=dialog][aria-label=\"Export Successful\"]')")
    check("Enter closes the success dialog", not open_now)
    log = page.script(LOG_TEXT)
    started = log.count("Export Started")
    check("Enter did not run the export again", started == 3, f"{started} files started: {log}")
    written = sorted(os.listdir(exports)) if os.path.isdir(exports) else []
    check("each loaded file was written", written == ["north_export_1.csv", "south_export_2.csv", "west_export_4.csv"],
          f"got {written}")
    shot("after-enter")

check.finish()
