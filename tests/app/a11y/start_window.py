#!/usr/bin/env python3
"""Drives the start window as a screen-reader user would, over AT-SPI.

Run inside a private session bus (dbus-run-session) with DISPLAY set and the
XDG folders of the test:

    start_window.py VELLION OUTDIR NOT_A_PUBLICATION PUBLICATION MARKER

Starts the accessibility bus, then `vellion` without a file, and:

  1. writes the window's tree to OUTDIR/start1.txt (the format of
     read_tree.py) once the list "Recently played" shows;
  2. checks "Keyboard access" through its action (the choice is kept);
  3. presses "Open", types NOT_A_PUBLICATION into the file dialog's name
     field and presses its "Open": the window must say it cannot be played
     (OUTDIR/message.txt gets the description of the label "Message");
  4. presses "Open" again and opens PUBLICATION: the window closes and the
     publication plays in the same process; its start-up action writes
     MARKER, which is waited for;
  5. starts `vellion` again (OUTDIR/start2.txt its tree) and presses "Play":
     the publication first in the list plays (MARKER grows).

Exit status 0 when every step came through, 1 when one did not (steps.txt
says how far it came), 2 when the window never showed up on the bus.
"""
import os
import subprocess
import sys
import time

# Each wait is bounded; a loaded machine (the whole suite on two cores)
# can take many seconds to start the player and its accessibility bridge.
TIMEOUT = 45.0


def main():
    vellion, outdir, bad, good, marker = sys.argv[1:6]
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import GLib
    import pyatspi

    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="1")
    log = open(os.path.join(outdir, "player.txt"), "w")
    player = subprocess.Popen([vellion], env=env, stdout=log, stderr=log)
    steps = open(os.path.join(outdir, "steps.txt"), "w")
    context = GLib.MainContext.default()

    def note(text):
        steps.write(text + "\n")
        steps.flush()

    def pump(seconds=0.05):
        end = time.time() + seconds
        while time.time() < end:
            while context.pending():
                context.iteration(False)
            time.sleep(0.01)

    def wait_for(test):
        end = time.time() + TIMEOUT
        while time.time() < end:
            pump()
            found = test()
            if found:
                return found
        return None

    def safe(f, default=""):
        try:
            return f()
        except Exception:
            return default

    def role(acc):
        return safe(acc.getRoleName)

    def walk(acc, depth=0, out=None):
        out = [] if out is None else out
        if acc is None or depth > 30:
            return out
        out.append((depth, acc))
        for i in range(safe(lambda: acc.childCount, 0)):
            walk(safe(lambda i=i: acc.getChildAtIndex(i), None), depth + 1, out)
        return out

    def describe(acc):
        states = safe(acc.getState, None)
        names = [s for s in ("checked", "focusable", "focused", "showing")
                 if states is not None and states.contains(getattr(pyatspi, "STATE_" + s.upper()))]
        t = safe(acc.queryText, None)
        text = safe(lambda: t.getText(0, -1)).replace("\n", "\\n") if t is not None else ""
        a = safe(acc.queryAction, None)
        actions = [safe(lambda i=i: a.getName(i)) for i in range(safe(lambda: a.nActions, 0))] if a else []
        return [role(acc), safe(lambda: acc.name), safe(lambda: acc.description), text, "", ",".join(names),
                ",".join(actions)]

    def write_tree(app, name):
        with open(os.path.join(outdir, name), "w") as f:
            for depth, acc in walk(app):
                fields = describe(acc)
                fields[0] = "  " * depth + fields[0]
                f.write("\t".join(fields) + "\n")

    def find(app, role_name, name):
        for _, acc in walk(app):
            if role(acc) == role_name and safe(lambda: acc.name) == name:
                return acc
        return None

    def press(acc):
        a = acc.queryAction()
        for i in range(a.nActions):
            if a.getName(i) in ("Press", "Toggle", "press", "toggle", "click"):
                a.doAction(i)
                return
        a.doAction(0)

    def the_app():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(safe(lambda: desktop.childCount, 0)):
            app = safe(lambda i=i: desktop.getChildAtIndex(i), None)
            if app is not None and safe(lambda: app.get_process_id(), -1) == player.pid:
                return app
        return None

    def open_file(app, path):
        press(find(app, "push button", "Open"))
        # Qt's own file dialog: its name field, then its Open button.
        def dialog_field():
            for _, acc in walk(app):
                if role(acc) == "dialog":
                    for _, f in walk(acc):
                        if role(f) == "text" and safe(lambda: f.name) == "File name:":
                            return (acc, f)
            return None
        found = wait_for(dialog_field)
        if not found:
            for _, acc in walk(app):
                if role(acc) == "dialog":
                    write_tree(acc, "dialog.txt")
            note("no file dialog")
            return False
        dialog, field = found
        field.queryEditableText().setTextContents(path)
        pump(0.3)
        for _, b in walk(dialog):
            if role(b) == "push button" and safe(lambda: b.name) in ("Open", "&Open"):
                press(b)
                return True
        note("no Open button in the dialog")
        return False

    status = 0
    try:
        app = wait_for(the_app)
        if app is None or not wait_for(lambda: find(app, "list", "Recently played")):
            if app is not None:
                write_tree(app, "start1.txt")
            return 2
        pump(0.5)
        write_tree(app, "start1.txt")
        note("tree")

        press(find(app, "check box", "Keyboard access"))
        if not wait_for(lambda: safe(lambda: find(app, "check box", "Keyboard access").getState().contains(
                pyatspi.STATE_CHECKED), False)):
            note("keyboard access did not check")
            return 1
        note("choice")

        if not open_file(app, bad):
            return 1
        def message():
            m = find(app, "label", "Message")
            t = safe(lambda: m.description, "") if m is not None else ""
            return t if "cannot be played" in t else None
        said = wait_for(message)
        with open(os.path.join(outdir, "message.txt"), "w") as f:
            f.write(said or "")
        if not said:
            note("no message")
            return 1
        note("message")

        if not open_file(app, good):
            return 1
        if not wait_for(lambda: os.path.exists(marker)):
            note("the publication did not play")
            return 1
        note("played")
        player.wait(timeout=20)

        # Again: the publication is the first of the list; "Play" plays it.
        player = subprocess.Popen([vellion], env=env, stdout=log, stderr=log)
        app = wait_for(the_app)
        if app is None or not wait_for(lambda: find(app, "push button", "Play")):
            note("the second start did not show")
            return 1
        pump(0.5)
        write_tree(app, "start2.txt")
        size = os.path.getsize(marker)
        press(find(app, "push button", "Play"))
        if not wait_for(lambda: os.path.getsize(marker) > size):
            note("the recent publication did not play")
            return 1
        note("played again")
        return status
    finally:
        try:
            player.wait(timeout=20)
        except Exception:
            player.kill()
        launcher.terminate()


if __name__ == "__main__":
    sys.exit(main())
