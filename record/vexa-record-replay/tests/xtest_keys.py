# Presses keys by their X key codes through the XTEST extension, as a keyboard would, with
# nothing done about the layout group in between (xdotool restores the group it found).
# Arguments: a key code taps the key; +code holds it down; -code lets it go.
import ctypes
import sys
import time

xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
xtest = ctypes.cdll.LoadLibrary("libXtst.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
display = xlib.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
for arg in sys.argv[1:]:
    code = int(arg.lstrip("+-"))
    if not arg.startswith("-"):
        xtest.XTestFakeKeyEvent(display, code, 1, 0)
    if not arg.startswith("+"):
        xtest.XTestFakeKeyEvent(display, code, 0, 0)
    xlib.XSync(display, 0)
    time.sleep(0.03)
xlib.XCloseDisplay(display)
