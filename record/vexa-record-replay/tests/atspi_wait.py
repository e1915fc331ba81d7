# Waits until the process named on the command line shows a window on the accessibility
# bus (its toolkit registers a moment after the window maps). Exits 1 after the limit.
import sys
import time

import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

pid, limit = int(sys.argv[1]), float(sys.argv[2])
end = time.monotonic() + limit
while time.monotonic() < end:
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        try:
            app = desktop.get_child_at_index(i)
            if app and app.get_process_id() == pid and app.get_child_count() > 0:
                sys.exit(0)
        except Exception:
            pass
    time.sleep(0.1)
sys.exit(1)
