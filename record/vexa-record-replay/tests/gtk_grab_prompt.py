# A password prompt as secure prompts behave: a GTK window whose password entry holds the
# focus while the window grabs the keyboard. Prints "grabbed" once the grab holds; each
# line on standard input then gets the entry's length back.
import sys

import gi
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk

window = Gtk.Window(title="Vexa Prompt")
window.set_default_size(240, 60)
window.move(80, 80)
entry = Gtk.Entry()
entry.set_visibility(False)
window.add(entry)
window.connect("destroy", Gtk.main_quit)
window.show_all()
entry.grab_focus()


def grab():
    seat = Gdk.Display.get_default().get_default_seat()
    status = seat.grab(window.get_window(), Gdk.SeatCapabilities.KEYBOARD, False, None, None, None, None)
    if status != Gdk.GrabStatus.SUCCESS:
        return True  # not viewable yet: try again
    print("grabbed", flush=True)
    return False


def answer(channel, condition):
    if not channel.readline():
        Gtk.main_quit()
        return False
    print(len(entry.get_text()), flush=True)
    return True


GLib.timeout_add(200, grab)
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN, answer)
GLib.timeout_add_seconds(60, Gtk.main_quit)
Gtk.main()
