"""The drop overlay in the real program, whose engine draws no backdrop blur
under Xvfb: files are dropped on the window to fill the queue, then a drag is
held over it, and a screenshot shows the overlay's texts over a backdrop that
keeps its blue tint and lets none of the queue's rows through, in the light
and in the dark theme. Run by page_bridge_test.sh, which sets up the home
folder.

    drop_overlay_webkit_test.py DRIVER_PORT PROGRAM WORK_DIR
"""
import os
import shutil
import subprocess
import sys
import time

import cairo

from webdriver import Session

port, program, work = sys.argv[1], sys.argv[2], sys.argv[3]
home = os.path.join(work, "home")
shots = os.environ.get("QV_E2E_SHOTS")
failures = []


def check(name, condition, detail=""):
    print(("ok   " if condition else "FAIL ") + name + ("" if condition else f": {detail}"))
    if not condition:
        failures.append(name)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout


def window_origin(title, width=None):
    """The top-left corner on the screen of a shown window with this title (and width)."""
    deadline = time.time() + 60
    while time.time() < deadline:
        for window_id in xdotool("search", "--onlyvisible", "--name", f"^{title}$").split():
            info = subprocess.run(["xwininfo", "-id", window_id], capture_output=True, text=True).stdout
            if width is None or f"Width: {width}" in info:
                return (int(info.split("Absolute upper-left X:")[1].split()[0]),
                        int(info.split("Absolute upper-left Y:")[1].split()[0]),
                        int(info.split("Width:")[1].split()[0]), int(info.split("Height:")[1].split()[0]))
        time.sleep(0.25)
    raise AssertionError(f"no window {title}")


def drag_from_source(paths, target, drop):
    """Drags `paths` from a drag source window to `target` on the screen; drops
    them there, or holds the drag there and gives the source to end it."""
    source = subprocess.Popen(["/usr/bin/python3", os.path.join(os.path.dirname(__file__) or ".", "drag_source.py"),
                               *paths])
    x, y, w, h = window_origin("qv drag source")
    time.sleep(0.5)
    sx, sy = x + w // 2, y + h // 2
    xdotool("mousemove", str(sx), str(sy))
    xdotool("mousedown", "1")
    for i in range(1, 11):
        xdotool("mousemove", str(sx + (target[0] - sx) * i // 10), str(sy + (target[1] - sy) * i // 10))
        time.sleep(0.15)
    xdotool("mousemove", str(target[0] + 5), str(target[1] + 5))
    time.sleep(0.3)
    if drop:
        xdotool("mouseup", "1")
        time.sleep(1)
        source.terminate()
        return None
    return source


def screen_box(rect, origin):
    return (origin[0] + int(rect["left"]), origin[1] + int(rect["top"]), int(rect["width"]), int(rect["height"]))


def pixels(png, box):
    """The (r, g, b) of every pixel of a box of a screenshot."""
    surface = cairo.ImageSurface.create_from_png(png)
    data, stride = surface.get_data(), surface.get_stride()
    x0, y0, w, h = box
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            b, g, r = data[y * stride + 4 * x:y * stride + 4 * x + 3]
            yield r, g, b


with Session(port, program) as page:
    page.wait_for("return document.readyState === 'complete' && !!window.__qv")
    origin = window_origin("Quorvix Vantorel", 900)
    folder = os.path.join(home, "data", "many")
    os.makedirs(folder)
    for i in range(16):
        with open(os.path.join(folder, f"sheet-{i:02}-with-a-long-name.csv"), "w") as f:
            f.write("a,b\n1,2\n")
    middle = (origin[0] + 600, origin[1] + 300)
    drag_from_source([folder], middle, drop=True)
    page.wait_for("return document.querySelectorAll('tbody tr').length >= 16", timeout=60)

    for theme in ("light", "dark"):
        if theme == "dark":
            page.click("button[aria-label='Switch theme']")
            page.wait_for("return document.documentElement.classList.contains('dark')")
        source = drag_from_source([os.path.join(home, "data", "table.csv")], middle, drop=False)
        try:
            page.wait_for("return !!document.querySelector('[data-testid=drop-overlay]')", timeout=10)
            time.sleep(0.5)
            shot = os.path.join(work, f"drop-overlay-{theme}.png")
            subprocess.run(["import", "-window", "root", shot])
            boxes = page.script("""
                const overlay = document.querySelector('[data-testid=drop-overlay]');
                const rect = (e) => { const r = e.getBoundingClientRect();
                                      return { left: r.left, top: r.top, width: r.width, height: r.height }; };
                return { overlay: rect(overlay), heading: rect(overlay.querySelector('h3')),
                         sub: rect(overlay.querySelector('p')) };""")
        finally:
            xdotool("key", "Escape")
            xdotool("mouseup", "1")
            source.terminate()
        page.wait_for("return !document.querySelector('[data-testid=drop-overlay]')", timeout=10)
        if shots:
            os.makedirs(shots, exist_ok=True)
            shutil.copy(shot, shots)

        overlay, heading, sub = boxes["overlay"], boxes["heading"], boxes["sub"]
        # The band of the backdrop between the texts and the overlay's edges, over the
        # queue's rows: its pixels are all the backdrop's, none the rows' ink. Without
        # blur, a see-through tint shows the rows' text as it is.
        band = {"left": overlay["left"] + 24, "top": sub["top"] + sub["height"] + 12,
                "width": overlay["width"] - 48, "height": 80}
        seen = list(pixels(shot, screen_box(band, origin)))
        light = [sum(p) / 3 for p in seen]
        usual = sorted(light)[len(light) // 2]
        stray = sum(1 for v in light if abs(v - usual) > 24) / len(seen)
        check(f"{theme}: the queue's rows do not show through the backdrop", stray < 0.002,
              f"{stray:.2%} pixels off the backdrop")
        mean = [sum(p[i] for p in seen) / len(seen) for i in range(3)]
        check(f"{theme}: the backdrop keeps its blue tint", mean[2] > mean[0] + 8, f"mean colour {mean}")
        # In the texts' boxes: their blue over the backdrop, none of the rows' ink (grey,
        # far from blue).
        for name, box in (("heading", heading), ("line below it", sub)):
            ink = sum(1 for r, g, b in pixels(shot, screen_box(box, origin)) if b < r + 24 and abs(sum((r, g, b)) / 3 - usual) > 24)
            check(f"{theme}: no ink of the rows behind the {name}", ink == 0, f"{ink} pixels")

sys.exit(1 if failures else 0)
