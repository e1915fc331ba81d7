# A small GTK window for the AT-SPI reading test: a button and a focused text entry.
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


GLib.timeout_add(300, announce)
GLib.timeout_add_seconds(60, Gtk.main_quit)
Gtk.main()
