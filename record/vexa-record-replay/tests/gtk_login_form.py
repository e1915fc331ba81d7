# A GTK login form the recording test types into: user name, password (hidden) and
# notes entries, no entry focused at first. Prints "ready <x> <y>" (the middle of the user
# name entry on the screen) once mapped. Lines on standard input: "focus" takes the input
# focus and answers "focused"; "texts" answers the three entries' texts as a JSON list;
# "reset" empties them, leaves no entry focused and answers "reset". Arguments: seconds to
# live, milliseconds the form is busy at the first key into the user name after each
# start or reset (0: never), and milliseconds it is busy each time the password or the
# notes gain the focus (0: never).
import json
import sys
import time

import gi
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk

Gdk.set_program_class("VexaLogin")
window = Gtk.Window(title="Vexa Login")
window.set_default_size(300, 160)
window.move(40, 60)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
user, password, notes = Gtk.Entry(), Gtk.Entry(), Gtk.Entry()
password.set_visibility(False)
for entry in (user, password, notes):
    box.pack_start(entry, False, False, 0)
window.add(box)
window.connect("destroy", Gtk.main_quit)
window.show_all()
window.set_focus(None)
stall_ms = int(sys.argv[2]) if len(sys.argv) > 2 else 0
stalled = False


def stall(widget, event):
    global stalled
    if stall_ms and not stalled:
        stalled = True
        time.sleep(stall_ms / 1000)
    return False


user.connect("key-press-event", stall)
focus_stall_ms = int(sys.argv[3]) if len(sys.argv) > 3 else 0


def focus_stall(widget, event):
    if focus_stall_ms:
        time.sleep(focus_stall_ms / 1000)
    return False


for entry in (password, notes):
    entry.connect("focus-in-event", focus_stall)


def announce():
    x, y = window.get_window().get_origin()[1:]
    ux, uy = user.translate_coordinates(window, 0, 0)
    size = user.get_allocation()
    print("ready", x + ux + size.width // 2, y + uy + size.height // 2, flush=True)
    return False


def command(channel, condition):
    line = channel.readline().strip()
    if line == "focus":
        # No window manager runs under Xvfb: the window takes the input focus itself.
        window.get_window().focus(Gdk.CURRENT_TIME)
        GLib.timeout_add(100, lambda: print("focused", flush=True) and False)
    elif line == "texts":
        print(json.dumps([e.get_text() for e in (user, password, notes)]), flush=True)
    elif line == "reset":
        for e in (user, password, notes):
            e.set_text("")
        window.set_focus(None)
        global stalled
        stalled = False
        print("reset", flush=True)
    elif not line:
        Gtk.main_quit()
        return False
    return True


GLib.timeout_add(300, announce)
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, command)
GLib.timeout_add_seconds(int(sys.argv[1]) if len(sys.argv) > 1 else 120, Gtk.main_quit)
Gtk.main()
