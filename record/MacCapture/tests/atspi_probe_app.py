# A small GTK window for the AT-SPI reading test: a button and a focused text entry.
# Commands on standard input, each answered "done": "chooser open" and "chooser save"
# show a file chooser dialog of that kind with the input focus, "close" takes it away.
import sys

import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk, GLib

window = Gtk.Window(title="Vexa Probe")
window.set_default_size(300, 200)
window.move(40, 60)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
button = Gtk.Button(label="Press Me")
entry = Gtk.Entry()
entry.set_text("hello")
box.pack_start(button, False, False, 0)
box.pack_start(entry, False, False, 0)
window.add(box)
window.connect("destroy", Gtk.main_quit)
window.show_all()
entry.grab_focus()


def announce():
    # No window manager runs under Xvfb: give the window the input focus ourselves.
    window.get_window().focus(Gdk.CURRENT_TIME)
    GLib.timeout_add(200, lambda: print("ready", flush=True) and False)
    return False


chooser = None


def command(channel, condition):
    global chooser
    line = sys.stdin.readline()
    if not line:
        Gtk.main_quit()
        return False
    words = line.split()
    if chooser:
        chooser.destroy()
        chooser = None
        # Without a window manager nothing hands the focus back: the window takes it again,
        # as it had it before the dialog, for the tests that read it.
        window.get_window().focus(Gdk.CURRENT_TIME)
    if words[:1] == ["chooser"]:
        action = Gtk.FileChooserAction.SAVE if words[1] == "save" else Gtk.FileChooserAction.OPEN
        chooser = Gtk.FileChooserDialog(title="Pick a file", transient_for=window, action=action)
        chooser.add_button("_Cancel", Gtk.ResponseType.CANCEL)
        chooser.add_button("_Go", Gtk.ResponseType.OK)
        chooser.show_all()
        chooser.get_window().focus(Gdk.CURRENT_TIME)
    # The bus hears of the new window a moment later.
    GLib.timeout_add(500, lambda: print("done", flush=True) and False)
    return True


GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN, command)
GLib.timeout_add(300, announce)
GLib.timeout_add_seconds(60, Gtk.main_quit)
Gtk.main()
