# A GTK window with one focused entry, for the X keyboard tests: prints "ready" once
# mapped and focused; each line on standard input then gets the entry's text back as
# one line of JSON (a string), and "clear" empties the entry first.
import json
import sys

import gi
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk

window = Gtk.Window(title="Vexa Entry Probe")
window.set_default_size(300, 60)
window.move(60, 60)
entry = Gtk.Entry()
window.add(entry)
window.connect("destroy", Gtk.main_quit)
window.show_all()
entry.grab_focus()


def ready():
    # No window manager runs under Xvfb: the window takes the input focus itself.
    window.get_window().focus(Gdk.CURRENT_TIME)
    GLib.timeout_add(100, lambda: print("ready", flush=True) and False)
    return False


def answer(channel, condition):
    line = channel.readline()
    if not line:
        Gtk.main_quit()
        return False
    # Keys sent just before the question may still be on their way: a round trip
    # to the server brings them in, and they are handled before the answer.
    Gdk.Display.get_default().sync()
    while Gtk.events_pending():
        Gtk.main_iteration()
    print(json.dumps(entry.get_text()), flush=True)
    if line.strip() == "clear":
        entry.set_text("")
    return True


GLib.timeout_add(300, ready)
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, answer)
GLib.timeout_add_seconds(int(sys.argv[1]) if len(sys.argv) > 1 else 90, Gtk.main_quit)
Gtk.main()
