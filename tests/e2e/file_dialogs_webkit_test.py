"""The dialog plugin in the real program, with real key presses.

Every shell plugin answers an argument of the wrong kind with a failed reply, before
any dialog opens, and the program goes on answering. "Add File" and "Add Folder" open
dialogs that say what they ask for, start in the home folder, and take a path typed
with Ctrl+L and Enter: the files it names join the import queue.

    file_dialogs_webkit_test.py DRIVER_PORT PROGRAM WORK_DIR   (HOME is WORK_DIR/home)
"""
import os
import subprocess
import sys
import time

from real_input import CLICK_BY_TEXT, Checks, main_window, screenshot, xdotool
from webdriver import Session

port, program, work = sys.argv[1:4]
home = os.path.join(work, "home")
shots = os.environ.get("QV_E2E_SHOTS") or os.path.join(work, "shots")
os.makedirs(shots, exist_ok=True)
check = Checks()

picks = os.path.join(home, "picks")
regions = os.path.join(work, "outside", "regions")
# Two folders inside regions: with a lone one, the chooser's completion of the typed
# folder would run on into it.
region_files = [os.path.join(regions, "east.csv"), os.path.join(regions, "north", "north.csv"),
                os.path.join(regions, "south", "south.csv")]
for path in [os.path.join(picks, "one.csv")] + region_files:
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write("Region,Units\n" + os.path.basename(path)[:-4].upper() + ",1\n")

# Each call holds one argument of the wrong kind; the key that the failure names comes
# last. No dialog may open for any of them.
OPEN, SAVE, MESSAGE = "plugin:dialog|open", "plugin:dialog|save", "plugin:dialog|message"
FILTER = {"name": "Sheets", "extensions": ["csv"]}
WRONG = [
    (MESSAGE, {"message": 5}, "message"),
    (MESSAGE, {}, "message"),
    (MESSAGE, {"message": "m", "title": 5}, "title"),
    (MESSAGE, {"message": "m", "kind": 5}, "kind"),
    (MESSAGE, {"message": "m", "kind": "loud"}, "kind"),
    (OPEN, {"options": 5}, "options"),
    (OPEN, {"options": {"title": 5}}, "title"),
    (OPEN, {"options": {"multiple": "yes"}}, "multiple"),
    (OPEN, {"options": {"directory": 1}}, "directory"),
    (OPEN, {"options": {"defaultPath": 7}}, "defaultPath"),
    (OPEN, {"options": {"defaultPath": home + "\u0000x"}}, "defaultPath"),
    (OPEN, {"options": {"filters": {"name": "x"}}}, "filters"),
    (OPEN, {"options": {"filters": [5]}}, "filters"),
    (OPEN, {"options": {"filters": [{"name": 7, "extensions": ["csv"]}]}}, "filters"),
    (OPEN, {"options": {"filters": [FILTER, {"name": "x", "extensions": "csv"}]}}, "filters"),
    (OPEN, {"options": {"filters": [{"name": "x", "extensions": ["csv", 1]}]}}, "filters"),
    (OPEN, {"options": {"filters": [{"extensions": ["csv"]}]}}, "filters"),
    (SAVE, {"options": {"title": []}}, "title"),
    (SAVE, {"options": {"defaultPath": {}}}, "defaultPath"),
    (SAVE, {"options": {"filters": [{"name": 7, "extensions": ["log"]}]}}, "filters"),
    ("plugin:fs|write_text_file", {"path": 5, "contents": "x"}, "path"),
    ("plugin:fs|write_text_file", {"path": os.path.join(home, "x.txt"), "contents": 5}, "contents"),
    ("plugin:fs|stat", {"path": True}, "path"),
    ("plugin:path|join", {"paths": "/a"}, "paths"),
    ("plugin:path|join", {"paths": ["/a", 5]}, "paths"),
    ("plugin:path|resolve_directory", {"directory": 5}, "directory"),
    ("plugin:opener|open_url", {"url": 5}, "url"),
    ("plugin:opener|reveal_item_in_dir", {"path": None}, "path"),
    ("plugin:window|minimize", {"label": 5}, "label"),
    ("plugin:event|listen", {"event": 5}, "event"),
    ("plugin:event|unlisten", {"event": "x", "eventId": "1"}, "eventId"),
]


def visible_windows():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], capture_output=True, text=True)
    return set(found.stdout.split())


def wait_for_window(title, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                               capture_output=True, text=True).stdout.split()
        if found:
            return found[0]
        time.sleep(0.2)
    return None


def wait_for_closed(title, timeout):
    """True once no visible window bears `title`, within `timeout` seconds."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if wait_for_window(title, timeout=0.2) is None:
            return True
        time.sleep(0.2)
    return False


def window_title(window_id):
    """The title as the window manager shows it (the window's own _NET_WM_NAME)."""
    out = subprocess.run(["xprop", "-id", window_id, "_NET_WM_NAME"], capture_output=True, text=True).stdout
    return out.split("=", 1)[1].strip().strip('"') if "=" in out else None


def queued_paths(page):
    return page.script("return [...document.querySelectorAll('[data-testid=queue-row] [title]')]"
                       ".map((e) => e.getAttribute('title')).filter((t) => t.startsWith('/'));")


def pick_by_typing(page, button, title, typed, want, name):
    """Presses `button`, reads the dialog's title, types `typed` after Ctrl+L and presses
    Enter; the queue must then hold `want`."""
    page.script(CLICK_BY_TEXT, "button", button)
    dialog = wait_for_window(title)
    check(f"{button} opens a dialog titled {title!r}", dialog is not None and window_title(dialog) == title,
          f"windows now: {[window_title(w) for w in visible_windows()]}")
    if dialog is None:
        screenshot(shots, f"{name}-no-dialog")
        return
    time.sleep(1)
    xdotool("windowactivate", "--sync", dialog)
    screenshot(shots, f"{name}-opened")
    xdotool("key", "ctrl+l")
    xdotool("type", "--delay", "40", typed)
    time.sleep(0.8)
    screenshot(shots, f"{name}-typed")
    xdotool("key", "Return")
    # The chooser may have shown its completions of the typed folder (its subfolders) by
    # then; that first Enter only closes them, as for a user, who presses Enter again.
    if not wait_for_closed(title, timeout=3):
        screenshot(shots, f"{name}-completions")
        xdotool("windowactivate", "--sync", dialog)
        xdotool("key", "Return")
    try:
        page.wait_for("return [...document.querySelectorAll('[data-testid=queue-row] [title]')]"
                      f".filter((e) => {want!r}.includes(e.getAttribute('title'))).length === {len(want)};",
                      timeout=20)
    except AssertionError:
        pass  # the check below says what the queue holds
    screenshot(shots, f"{name}-taken")
    queued = queued_paths(page)
    check(f"{button}: the typed {typed!r} queues {[os.path.basename(p) for p in want]}",
          all(p in queued for p in want), f"queue holds {queued}")
    check(f"{button}: the dialog closed", wait_for_window(title, timeout=1) is None)


with Session(port, program) as page:
    page.wait_for("return document.readyState === 'complete' && !!window.__qv")
    window_id, _, _ = main_window()
    before = visible_windows()
    for command, args, key in WRONG:
        answer = page.call(command, args)
        want = f"invalid args `{key}` for command `{command}`: "
        ok = answer[0] is False and isinstance(answer[1], str) and answer[1].startswith(want)
        check(f"{command} {args} fails naming `{key}`", ok, f"got {answer}")
        # The program's own windows (the main one, which may map again) are no dialogs.
        opened = {w for w in visible_windows() - before if window_title(w) != "Quorvix Vantorel"}
        if opened:
            screenshot(shots, "wrong-type-opened-a-window")
            for extra in opened:
                subprocess.run(["xdotool", "windowclose", extra])
        check(f"{command} {args} opens no window", not opened, f"opened {[window_title(w) for w in opened]}")
    joined = page.call("plugin:path|join", {"paths": ["/a", "b"]})
    check("the program still answers after every wrong call", joined == (True, "/a/b"), f"got {joined}")

    # Add File: a name typed relative to the home folder, where the dialog starts.
    pick_by_typing(page, "Add File", "Select Files", "picks/one.csv", [os.path.join(picks, "one.csv")], "add-file")
    # Add Folder: a folder outside the home folder, typed in full; all its files are queued.
    # Without the closing slash, the first Enter takes the chooser's completion of it (the
    # slash) and a second one opens it, as in every chooser of the platform.
    pick_by_typing(page, "Add Folder", "Select Folder", regions + "/", region_files, "add-folder")

    # A folder whose name is not UTF-8 text, picked from the list (the last row, after the
    # others by its shown name): the page cannot be given its path, so the call fails naming
    # it and the page says so in a message box
    # (look at odd-refused.png).
    os.makedirs(os.fsencode(home) + b"/\xff-odd")
    page.script(CLICK_BY_TEXT, "button", "Add Folder")
    dialog = wait_for_window("Select Folder")
    check("Add Folder opens again", dialog is not None)
    if dialog:
        time.sleep(1)
        xdotool("windowactivate", "--sync", dialog)
        xdotool("key", "End")
        time.sleep(0.5)
        screenshot(shots, "odd-selected")
        xdotool("key", "alt+o")
        box = wait_for_window("Folder Import Error")
        time.sleep(0.5)
        screenshot(shots, "odd-refused")
        check("a picked name that is not text is refused in a message box", box is not None)
        if box:
            xdotool("windowactivate", "--sync", box)
            xdotool("key", "Return")
    joined = page.call("plugin:path|join", {"paths": ["/a", "c"]})
    check("the program still answers after the refused pick", joined == (True, "/a/c"), f"got {joined}")
    check("the main window is still there", main_window()[0] == window_id)

check.finish()
