# The login form of gtk_login_form.py in Qt 5, speaking the same lines: user name,
# password (hidden) and notes entries, none focused at first; "ready <x> <y>" once shown,
# then "focus", "texts" and "reset" on standard input. Arguments: seconds to live,
# milliseconds the form is busy at the first key into the user name after each start or
# reset (0: never), milliseconds it is busy each time the password or the notes gain
# the focus (0: never), and the length of user name at which the form moves the focus into
# the password itself (0: never).
import json
import sys
import time

from PyQt5 import QtCore, QtWidgets

app = QtWidgets.QApplication(["VexaLogin"])
app.setApplicationName("VexaLogin")
window = QtWidgets.QWidget()
window.setWindowTitle("Vexa Login")
window.move(40, 60)
window.resize(300, 160)
layout = QtWidgets.QVBoxLayout(window)
user, password, notes = QtWidgets.QLineEdit(), QtWidgets.QLineEdit(), QtWidgets.QLineEdit()
password.setEchoMode(QtWidgets.QLineEdit.Password)
for entry in (user, password, notes):
    layout.addWidget(entry)
stall_ms = int(sys.argv[2]) if len(sys.argv) > 2 else 0
stalled = False


class Stall(QtCore.QObject):
    def eventFilter(self, obj, event):
        global stalled
        if event.type() == QtCore.QEvent.KeyPress and stall_ms and not stalled:
            stalled = True
            time.sleep(stall_ms / 1000)
        return False


stall = Stall()
user.installEventFilter(stall)
focus_stall_ms = int(sys.argv[3]) if len(sys.argv) > 3 else 0


class FocusStall(QtCore.QObject):
    def eventFilter(self, obj, event):
        if event.type() == QtCore.QEvent.FocusIn and focus_stall_ms:
            time.sleep(focus_stall_ms / 1000)
        return False


focus_stall = FocusStall()
for entry in (password, notes):
    entry.installEventFilter(focus_stall)
move_at = int(sys.argv[4]) if len(sys.argv) > 4 else 0
if move_at:
    user.textEdited.connect(lambda text: password.setFocus() if len(text) == move_at else None)
window.show()


def unfocus():
    focused = app.focusWidget()
    if focused:
        focused.clearFocus()


def announce():
    unfocus()
    at = user.mapToGlobal(QtCore.QPoint(user.width() // 2, user.height() // 2))
    print("ready", at.x(), at.y(), flush=True)


def command():
    global stalled
    line = sys.stdin.readline().strip()
    if line == "focus":
        # No window manager runs under Xvfb: the window takes the input focus itself.
        window.activateWindow()
        QtCore.QTimer.singleShot(100, lambda: (unfocus(), print("focused", flush=True)))
    elif line == "texts":
        print(json.dumps([e.text() for e in (user, password, notes)]), flush=True)
    elif line == "reset":
        for e in (user, password, notes):
            e.setText("")
        unfocus()
        stalled = False
        print("reset", flush=True)
    elif not line:
        app.quit()


reader = QtCore.QSocketNotifier(sys.stdin.fileno(), QtCore.QSocketNotifier.Read)
reader.activated.connect(command)
QtCore.QTimer.singleShot(300, announce)
QtCore.QTimer.singleShot((int(sys.argv[1]) if len(sys.argv) > 1 else 120) * 1000, app.quit)
sys.exit(app.exec_())
