"""Holds a text on the X clipboard (what a user copies in another program) until it is
stopped, so that a paste in the program under test reads it from the system.

    clipboard_owner.py TEXT
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
clipboard.set_text(sys.argv[1], -1)
print("owned", flush=True)
Gtk.main()
