# A GTK window whose accessibility events the observer test waits for: two text entries
# and a list. Prints "ready" once it has the input focus; then, per line on standard input,
# changes itself and prints "done":
#   focus       moves the keyboard focus to the second entry
#   select      selects "ell" in the first entry
#   text <t>    sets the first entry's text
#   title <t>   sets the window's title
#   row         selects the list's second row
#   window      opens a second window and gives it the input focus
#   flood <n>   sets the first entry's text n times at once
#   pace <r> <s>  sets it r times a second for s seconds ("done" at the end)
import sys

import gi
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk

window = Gtk.Window(title="Vexa Events")
window.set_default_size(300, 240)
window.move(40, 60)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
first = Gtk.Entry()
first.set_text("hello")
second = Gtk.Entry()
rows = Gtk.ListBox()
for label in ("Alpha", "Beta"):
    rows.add(Gtk.Label(label=label))
box.pack_start(first, False, False, 0)
box.pack_start(second, False, False, 0)
box.pack_start(rows, False, False, 0)
window.add(box)
window.connect("destroy", Gtk.main_quit)
window.show_all()
first.grab_focus()


def announce():
    # No window manager runs under Xvfb: the window takes the input focus itself.
    window.get_window().focus(Gdk.CURRENT_TIME)
    GLib.timeout_add(200, lambda: print("ready", flush=True) and False)
    return False


def command(channel, condition):
    line = channel.readline().strip()
    word, _, rest = line.partition(" ")
    if word == "focus":
        second.grab_focus()
    elif word == "select":
        first.grab_focus()
        first.select_region(1, 4)
    elif word == "text":
        first.set_text(rest)
    elif word == "title":
        window.set_title(rest)
    elif word == "row":
        rows.select_row(rows.get_row_at_index(1))
    elif word == "window":
        other = Gtk.Window(title="Second")
        other.set_default_size(200, 100)
        other.move(400, 60)
        other.add(Gtk.Entry())
        other.show_all()
        GLib.timeout_add(200, lambda: other.get_window().focus(Gdk.CURRENT_TIME) and False)
        GLib.timeout_add(400, lambda: print("done", flush=True) and False)
        return True
    elif word == "flood":
        for i in range(int(rest)):
            first.set_text(str(i))
    elif word == "pace":
        rate, seconds = (float(v) for v in rest.split())
        left = [int(rate * seconds)]

        def step():
            left[0] -= 1
            first.set_text(str(left[0]))
            if left[0] > 0:
                return True
            print("done", flush=True)
            return False

        GLib.timeout_add(max(1, int(1000 / rate)), step)
        return True
    GLib.timeout_add(50, lambda: print("done", flush=True) and False)
    return True


GLib.timeout_add(300, announce)
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN, command)
GLib.timeout_add_seconds(60, Gtk.main_quit)
Gtk.main()
