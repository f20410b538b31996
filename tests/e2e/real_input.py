"""Helpers of the tests that drive the real program's page through WebDriver while giving it
real keyboard and pointer input with xdotool: named checks that are all run before the test
fails, the main window's place on the screen, screenshots and a click on an element by its text.
"""
import os
import subprocess
import sys
import time

CLICK_BY_TEXT = """
    const [selector, text] = arguments;
    const el = [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text);
    if (!el) return false;
    el.click();
    return true;"""


class Checks:
    """check(name, condition, detail) prints each check; finish() fails the test if any failed."""

    def __init__(self):
        self.failures = []

    def __call__(self, name, condition, detail=""):
        print(("ok   " if condition else "FAIL ") + name + ("" if condition else f": {detail}"))
        if not condition:
            self.failures.append(name)

    def finish(self):
        if self.failures:
            print(f"{len(self.failures)} check(s) failed", file=sys.stderr)
            sys.exit(1)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)
    time.sleep(0.25)


def main_window():
    """The main window's id and the screen position of its top-left corner."""
    for _ in range(100):
        for window_id in subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quorvix Vantorel$"],
                                        capture_output=True, text=True).stdout.split():
            info = subprocess.run(["xwininfo", "-id", window_id], capture_output=True, text=True).stdout
            if "Width: 900" in info:
                x = int(info.split("Absolute upper-left X:")[1].split()[0])
                y = int(info.split("Absolute upper-left Y:")[1].split()[0])
                return window_id, x, y
        time.sleep(0.2)
    raise AssertionError("no main window")


def wait_for_other_window(window_id, what):
    """Waits until a window other than `window_id` (a native dialog) has the focus."""
    for _ in range(150):
        active = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout.strip()
        if active and active != window_id:
            return
        time.sleep(0.1)
    raise AssertionError(f"no {what} took the focus")


def screenshot(folder, name):
    subprocess.run(["import", "-window", "root", os.path.join(folder, name + ".png")], check=True)
