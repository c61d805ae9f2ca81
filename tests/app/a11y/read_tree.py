#!/usr/bin/env python3
"""Reads the player's accessible tree as a screen reader does, over AT-SPI.

Run inside a private session bus (dbus-run-session) with DISPLAY set:

    read_tree.py VELLION PACKAGE OUTDIR

Starts the accessibility bus (at-spi-bus-launcher, which starts the
registry), then the player on PACKAGE with Qt's bridge always on, and
writes to OUTDIR:

  tree1.txt   the tree of the first page, one object a line:
              ROLE<TAB>NAME<TAB>DESCRIPTION<TAB>TEXT<TAB>VALUE<TAB>STATES<TAB>ACTIONS
              (ROLE indented two spaces a level; TEXT with "\\n" for line ends)
  events.txt  the events heard, one a line: KIND<TAB>ROLE<TAB>NAME<TAB>DETAIL
  tree2.txt   the tree after the steps below

Steps, each waited for (at most 20 seconds): press the button named "Start"
through its action (its click sets a variable a text shows and unchecks a
check box: a name change and a state change must be heard), then press the
link named "next page" (the page changes: the view's name change to
"Second" must be heard). Exit status 0 when every step was heard, 1 when
one was not (the files say how far it came), 2 when the player never showed
up on the bus.
"""
import os
import subprocess
import sys
import time

# Each wait is bounded; a loaded machine (the whole suite on two cores)
# can take many seconds to start the player and its accessibility bridge.
TIMEOUT = 45.0


def main():
    vellion, package, outdir = sys.argv[1:4]
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import GLib
    import pyatspi

    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               QT_ACCESSIBILITY="1")
    log = open(os.path.join(outdir, "player.txt"), "w")
    player = subprocess.Popen([vellion, package], env=env, stdout=log, stderr=log)
    # On a loaded machine the test's X server has once refused the player's
    # very first connection while it ran: that is the server's, not the
    # player's, and the player is started once more (said in its log).
    for _ in range(40):
        if player.poll() is not None:
            break
        time.sleep(0.05)
    if player.poll() is not None:
        log.flush()
        with open(os.path.join(outdir, "player.txt")) as said:
            refused = "could not connect to display" in said.read()
        if refused:
            log.write("(the X server refused the first connection: started again)\n")
            log.flush()
            player = subprocess.Popen([vellion, package], env=env, stdout=log, stderr=log)
    events = []
    context = GLib.MainContext.default()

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

    def describe(acc):
        states = safe(acc.getState, None)
        names = []
        for s in ("checkable", "checked", "focusable", "focused", "showing", "read_only"):
            if states is not None and states.contains(getattr(pyatspi, "STATE_" + s.upper())):
                names.append(s)
        text = ""
        t = safe(acc.queryText, None)
        if t is not None:
            text = safe(lambda: t.getText(0, -1)).replace("\n", "\\n")
        value = ""
        v = safe(acc.queryValue, None)
        if v is not None:
            value = "%g" % safe(lambda: v.currentValue, 0)
        actions = []
        a = safe(acc.queryAction, None)
        if a is not None:
            actions = [safe(lambda i=i: a.getName(i)) for i in range(safe(lambda: a.nActions, 0))]
        return [role(acc), safe(lambda: acc.name), safe(lambda: acc.description), text, value,
                ",".join(names), ",".join(actions)]

    def walk(acc, depth=0, out=None):
        out = [] if out is None else out
        if acc is None or depth > 30:
            return out
        out.append((depth, acc))
        for i in range(safe(lambda: acc.childCount, 0)):
            walk(safe(lambda i=i: acc.getChildAtIndex(i), None), depth + 1, out)
        return out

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

    def heard(kind, name):
        return any(e[0] == kind and e[2] == name for e in events)

    def listener(event):
        src = event.source
        detail = event.any_data if isinstance(event.any_data, str) else str(event.detail1)
        events.append((event.type, role(src), safe(lambda: src.name), detail))

    pyatspi.Registry.registerEventListener(listener, "object:property-change:accessible-name",
                                           "object:state-changed:checked")

    status = 0
    try:
        def player_app():
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(safe(lambda: desktop.childCount, 0)):
                app = safe(lambda i=i: desktop.getChildAtIndex(i), None)
                if app is not None and safe(lambda: app.get_process_id(), -1) == player.pid:
                    return app
            return None

        app = wait_for(player_app)
        if app is None:
            return 2
        # The first page is up once its button shows (before the first
        # paint the objects run no actions).
        def start_showing():
            b = find(app, "push button", "Start")
            return b is not None and safe(lambda: b.getState().contains(pyatspi.STATE_SHOWING), False)

        if not wait_for(start_showing):
            write_tree(app, "tree1.txt")
            return 2
        pump(0.5)
        write_tree(app, "tree1.txt")

        start = find(app, "push button", "Start")
        start.queryAction().doAction(0)
        if not wait_for(lambda: heard("object:property-change:accessible-name", "Score: 10")
                        and heard("object:state-changed:checked", "I agree")):
            status = 1

        link = find(app, "link", "next page")
        if link is None:
            status = 1
        else:
            link.queryAction().doAction(0)
            if not wait_for(lambda: heard("object:property-change:accessible-name", "Second")):
                status = 1
        pump(0.5)
        write_tree(app, "tree2.txt")
        return status
    finally:
        with open(os.path.join(outdir, "events.txt"), "w") as f:
            for e in events:
                f.write("\t".join(str(x) for x in e) + "\n")
        player.terminate()
        try:
            player.wait(5)
        except subprocess.TimeoutExpired:
            player.kill()
        launcher.terminate()


if __name__ == "__main__":
    sys.exit(main())
