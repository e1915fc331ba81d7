# A small GTK window the X recording test types and clicks into: a text entry holding
# the keyboard focus inside the window, a button and a password entry. Prints "ready <x>
# <y> <width> <height> <password x> <password y>" (the window's frame and the middle of
# the password entry) once mapped; takes the input focus when a line comes on standard
# input, then prints "focused".
import sys

import gi
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk

Gdk.set_program_class("VexaProbe")
window = Gtk.Window(title="Vexa Probe")
window.set_default_size(300, 200)
window.move(40, 60)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
button = Gtk.Button(label="Press Me")
# Clicking the button leaves the keyboard focus in the entry, however late the recorder
# reads it.
button.set_focus_on_click(False)
entry = Gtk.Entry()
secret = Gtk.Entry()
secret.set_visibility(False)
box.pack_start(button, False, False, 0)
box.pack_start(entry, False, False, 0)
box.pack_start(secret, False, False, 0)
window.add(box)
window.connect("destroy", Gtk.main_quit)
window.show_all()
entry.grab_focus()


def announce():
    x, y = window.get_window().get_origin()[1:]
    w, h = window.get_size()
    box_x, box_y = secret.translate_coordinates(window, 0, 0)
    size = secret.get_allocation()
    print("ready", x, y, w, h, x + box_x + size.width // 2, y + box_y + size.height // 2, flush=True)
    return False


def take_focus(channel, condition):
    channel.readline()
    # No window manager runs under Xvfb: the window takes the input focus itself.
    window.get_window().focus(Gdk.CURRENT_TIME)
    GLib.timeout_add(100, lambda: print("focused", flush=True) and False)
    return False


GLib.timeout_add(300, announce)
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN, take_focus)
GLib.timeout_add_seconds(int(sys.argv[1]) if len(sys.argv) > 1 else 60, Gtk.main_quit)
Gtk.main()
