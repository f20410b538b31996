"""The page's bridge in the real program: calls reach the plugins and the command
router and are answered; the capability refuses what it does not grant; the view
never leaves the program's own pages.

    page_bridge_test.py DRIVER_PORT PROGRAM WORK_DIR
"""
import os
import subprocess
import sys
import threading
import time

from webdriver import Session

port, program, work = sys.argv[1], sys.argv[2], sys.argv[3]
home = os.path.join(work, "home")
outside = os.path.join(work, "outside")
failures = []


def check(name, condition, detail=""):
    print(("ok   " if condition else "FAIL ") + name + ("" if condition else f": {detail}"))
    if not condition:
        failures.append(name)


with Session(port, program) as page:
    page.wait_for("return document.readyState === 'complete' && !!window.__qv")
    check("main page", page.script("return location.href") == "qv://localhost/index.html", page.script("return location.href"))
    check("window label", page.script("return window.__qvWindowLabel") == "main")

    cases = [
        # (name, cmd, args, expected ok, expected value or None for "any")
        ("unknown command fails", "no_such_command", {}, False, "Command no_such_command not found"),
        ("unknown shell operation fails", "plugin:window|frobnicate", {}, False, None),
        ("operation outside the table is refused", "plugin:window|set_size", {}, False,
         'plugin:window|set_size not allowed on window "main"'),
        ("path join", "plugin:path|join", {"paths": ["/a", "b", "c.txt"]}, True, "/a/b/c.txt"),
        ("desktop folder", "plugin:path|resolve_directory", {"directory": "Desktop"}, True, os.path.join(home, "Desktop")),
        ("write inside the scope", "plugin:fs|write_text_file", {"path": os.path.join(home, "log.txt"), "contents": "hello\n"}, True, None),
        ("write outside the scope is refused", "plugin:fs|write_text_file",
         {"path": os.path.join(outside, "log.txt"), "contents": "x"}, False, None),
        ("write escaping with .. is refused", "plugin:fs|write_text_file",
         {"path": os.path.join(home, "..", "outside", "log.txt"), "contents": "x"}, False, None),
        ("stat inside the scope", "plugin:fs|stat", {"path": os.path.join(home, "data", "table.csv")}, True,
         {"isFile": True, "isDirectory": False, "size": 8}),
        ("stat outside the scope is refused", "plugin:fs|stat", {"path": os.path.join(outside)}, False, None),
        ("file: address is refused", "plugin:opener|open_url", {"url": "file:///etc/passwd"}, False, None),
        ("revealing a missing file fails", "plugin:opener|reveal_item_in_dir", {"path": os.path.join(outside, "none")},
         False, None),
        ("listen answers an id", "plugin:event|listen", {"event": "file-done"}, True, None),
        ("program command through the router", "scan_directory", {"path": os.path.join(home, "data")}, True, None),
    ]
    for name, cmd, args, ok, value in cases:
        answer = page.call(cmd, args)
        good = answer[0] == ok and (value is None or answer[1] == value)
        check(name, good, f"got {answer}")

    check("file written in the scope", open(os.path.join(home, "log.txt")).read() == "hello\n")
    check("nothing written outside", not os.path.exists(os.path.join(outside, "log.txt")))
    found = page.call("scan_directory", {"path": os.path.join(home, "data")})
    check("scan finds the csv file", found[0] and any(str(p).endswith("table.csv") for p in found[1]), f"got {found}")

    # The view never navigates to another origin, and opens no new window.
    page.script("window.location.href = 'https://example.com/'; return null;")
    time.sleep(1.5)
    check("navigation to another origin refused", page.script("return location.href") == "qv://localhost/index.html",
          page.script("return location.href"))
    check("no new window", page.script("return window.open('https://example.com/') === null"))

    # A worker's events reach the page through the application handle, all of
    # them before the answer of the command that caused them.
    page.script("""
        window.__seen = [];
        const earlierEvent = window.__qv.event;
        window.__qv.event = (name, payload) => { window.__seen.push(name); earlierEvent(name, payload); };
        return null;""")
    answer = page.call("read_excel", {"path": os.path.join(home, "data", "table.csv")})
    seen = page.script("return window.__seen")
    check("read_excel answers null", answer == (True, None), f"got {answer}")
    check("its events come first, in order", seen[:3] == ["sheet-meta", "sheet-chunk", "file-done"], f"got {seen}")

    # Files dropped on the main window reach the page as drag-drop events with
    # their paths; the view itself never opens them.
    main_window = None
    deadline = time.time() + 30
    while time.time() < deadline and not main_window:
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quorvix Vantorel$"],
                             capture_output=True, text=True).stdout.split()
        for window_id in ids:
            info = subprocess.run(["xwininfo", "-id", window_id], capture_output=True, text=True).stdout
            if "Width: 900" in info:
                x = int(info.split("Absolute upper-left X:")[1].split()[0])
                y = int(info.split("Absolute upper-left Y:")[1].split()[0])
                main_window = (x, y)
        time.sleep(0.3)
    check("main window shown", main_window is not None)

    # Links: a click on a "_blank" https link goes to the opener (the shell's own
    # script asks "plugin:opener|open_url", whose answer comes back under the
    # script's own ids), a "file:" link is never handed over, and neither
    # navigates the view.
    page.script("""
        window.__openerReplies = [];
        const earlierReply = window.__qv.reply;
        window.__qv.reply = (id, ok, value) => {
          if (id <= -1000000) window.__openerReplies.push(id);
          earlierReply(id, ok, value);
        };
        for (const [id, href] of [['qv-web', 'https://example.com/guide'], ['qv-file', 'file:///etc/passwd']]) {
          const link = document.createElement('a');
          link.id = id; link.href = href; link.target = '_blank'; link.textContent = id;
          link.style.cssText = 'position:fixed;left:300px;top:' + (id === 'qv-web' ? 300 : 340) + 'px;z-index:99999';
          document.body.appendChild(link);
        }
        return null;""")
    page.click("#qv-file")
    time.sleep(1)
    check("file: link not handed to the opener", page.script("return window.__openerReplies.length") == 0)
    page.click("#qv-web")
    page.wait_for("return window.__openerReplies.length > 0", timeout=10)
    check("https link handed to the opener", True)
    check("links never navigate the view", page.script("return location.href") == "qv://localhost/index.html")
    page.script("document.getElementById('qv-web').remove(); document.getElementById('qv-file').remove(); return null;")

    dropped = os.path.join(home, "data", "table.csv")
    source = subprocess.Popen(["/usr/bin/python3", os.path.join(os.path.dirname(__file__) or ".", "drag_source.py"),
                               dropped])
    try:
        # The source's window must be up before the drag starts (on a busy
        # machine its Python start takes seconds); the press goes to the middle
        # of its button, wherever the window manager put its frame.
        deadline = time.time() + 60
        source_ids = []
        while time.time() < deadline and not source_ids:
            source_ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^qv drag source$"],
                                        capture_output=True, text=True).stdout.split()
            time.sleep(0.25)
        time.sleep(0.5)
        geometry = dict(line.split("=", 1) for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", source_ids[0]],
            capture_output=True, text=True).stdout.split() if "=" in line) if source_ids else {}
        sx = int(geometry.get("X", 0)) + int(geometry.get("WIDTH", 80)) // 2
        sy = int(geometry.get("Y", 0)) + int(geometry.get("HEIGHT", 40)) // 2
        page.script("""
            window.__drops = [];
            const earlierEvent = window.__qv.event;
            window.__qv.event = (name, payload) => {
              if (name === 'qv://drag-drop') window.__drops.push(payload);
              earlierEvent(name, payload);
            };
            return null;""")
        tx, ty = main_window[0] + 600, main_window[1] + 400
        steps = [["mousemove", str(sx), str(sy)], ["mousedown", "1"]]
        for i in range(1, 11):
            steps.append(["mousemove", str(sx + (tx - sx) * i // 10), str(sy + (ty - sy) * i // 10)])
        steps += [["mousemove", str(tx + 5), str(ty + 5)], ["mouseup", "1"]]
        for step in steps:
            subprocess.run(["xdotool"] + step)
            time.sleep(0.15)
        time.sleep(1.5)
        drops = page.script("return window.__drops")
        kinds = [d["type"] for d in drops]
        check("drag events enter ... drop", kinds[:1] == ["enter"] and kinds[-1:] == ["drop"], f"got {kinds}")
        check("drop carries the path", drops and drops[-1]["paths"] == [dropped], f"got {drops[-1:] if drops else drops}")
        check("enter carries the path", drops and drops[0]["paths"] == [dropped], f"got {drops[:1]}")
        check("the view did not open the file", page.script("return location.href") == "qv://localhost/index.html")
        subprocess.run(["import", "-window", "root", os.path.join(work, "after-drop.png")])
    finally:
        source.terminate()

    def main_geometry():
        for window_id in subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quorvix Vantorel$"],
                                        capture_output=True, text=True).stdout.split():
            info = subprocess.run(["xwininfo", "-id", window_id], capture_output=True, text=True).stdout
            values = {}
            for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                values[key] = int(info.split(key + ":")[1].split()[0])
            if values["Width"] >= 900:
                return window_id, values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"]
        return None

    def xdotool(*steps):
        for step in steps:
            subprocess.run(["xdotool"] + list(step))
            time.sleep(0.15)

    # The frameless main window still resizes from its own edges. On a loaded
    # machine the window manager may still be settling after the drag source
    # closed, so wait for the main window to be listed again.
    geometry = None
    for _ in range(50):
        geometry = main_geometry()
        if geometry:
            break
        time.sleep(0.2)
    check("main window found for resizing", geometry is not None)
    window_id, x, y, width = geometry
    xdotool(["mousemove", str(x + 896), str(y + 596)], ["mousedown", "1"],
            *[["mousemove", str(x + 896 + 10 * i), str(y + 596 + 5 * i)] for i in range(1, 11)], ["mouseup", "1"])
    time.sleep(1)
    info = subprocess.run(["xwininfo", "-id", window_id], capture_output=True, text=True).stdout
    size = (int(info.split("Width:")[1].split()[0]), int(info.split("Height:")[1].split()[0]))
    check("dragging the corner resizes the window", size == (1000, 650), f"size {size}")
    subprocess.run(["xdotool", "windowsize", window_id, "900", "600"])
    time.sleep(0.5)

    # The title bar moves the window; a double press on it maximises and restores.
    window_id, x, y, width = main_geometry()
    xdotool(["mousemove", str(x + 500), str(y + 20)], ["mousedown", "1"],
            *[["mousemove", str(x + 500 + 10 * i), str(y + 20 + 5 * i)] for i in range(1, 11)], ["mouseup", "1"])
    time.sleep(1)
    _, x2, y2, _ = main_geometry()
    check("dragging the title bar moves the window", (x2 - x, y2 - y) == (100, 50), f"moved by {(x2 - x, y2 - y)}")
    xdotool(["mousemove", str(x2 + 500), str(y2 + 20)], ["click", "--repeat", "2", "--delay", "80", "1"])
    time.sleep(1.5)
    check("double press on the title bar maximises", main_geometry()[3] > 900, f"width {main_geometry()[3]}")
    _, x3, y3, _ = main_geometry()
    xdotool(["mousemove", str(x3 + 500), str(y3 + 20)], ["click", "--repeat", "2", "--delay", "80", "1"])
    time.sleep(1.5)
    check("a second double press restores", main_geometry()[3] == 900, f"width {main_geometry()[3]}")

    # Native dialogs answer the page when the user closes them. A file picked in
    # the save dialog may then be written, even outside the user's folders.
    def call_while(cmd, args, title, keys):
        result = {}
        worker = threading.Thread(target=lambda: result.setdefault("answer", page.call(cmd, args)))
        worker.start()
        dialog = None
        deadline = time.time() + 20
        while time.time() < deadline and not dialog:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                                   capture_output=True, text=True).stdout.split()
            dialog = found[0] if found else None
            time.sleep(0.2)
        if dialog:
            time.sleep(1)
            subprocess.run(["import", "-window", "root", os.path.join(work, f"dialog-{cmd.split('|')[1]}.png")])
            subprocess.run(["xdotool", "windowactivate", "--sync", dialog])
            for key in keys:
                subprocess.run(["xdotool"] + key)
                time.sleep(0.3)
        worker.join(30)
        return dialog is not None, result.get("answer")

    picked = os.path.join(outside, "session.log")
    shown, answer = call_while("plugin:dialog|save", {"options": {"title": "Save Log", "defaultPath": os.path.join(home, "x.log")}},
                               "Save Log", [["key", "ctrl+a"], ["type", picked], ["key", "Return"]])
    check("save dialog shown", shown)
    check("save dialog answers the picked path", answer == (True, picked), f"got {answer}")
    written = page.call("plugin:fs|write_text_file", {"path": picked, "contents": "log\n"})
    check("the picked file may be written", written == (True, None) and open(picked).read() == "log\n", f"got {written}")
    other = page.call("plugin:fs|write_text_file", {"path": os.path.join(outside, "other.log"), "contents": "x"})
    check("only the picked file", other[0] is False, f"got {other}")

    shown, answer = call_while("plugin:dialog|open", {"options": {"title": "Pick Files", "multiple": True,
                                                                  "defaultPath": os.path.join(home, "data")}},
                               "Pick Files", [["key", "Escape"]])
    check("open dialog cancelled answers null", shown and answer == (True, None), f"got {answer}")

    shown, answer = call_while("plugin:dialog|message", {"message": "Something failed", "title": "Problem", "kind": "error"},
                               "Problem", [["key", "Return"]])
    check("message box answered when closed", shown and answer == (True, None), f"got {answer}")

    # Closing from the window manager asks the page, which keeps the window (it
    # asks the user first); destroying it ends the program.
    xdotool(["windowactivate", "--sync", window_id], ["key", "alt+F4"])
    time.sleep(1.5)
    check("the page kept the window on a close request", main_geometry() is not None)
    subprocess.run(["import", "-window", "root", os.path.join(work, "close-request.png")])
    try:
        page.call("plugin:window|destroy", {})
    except Exception:
        pass
    time.sleep(2)
    check("destroying the last window ends the program", main_geometry() is None)

sys.exit(1 if failures else 0)
