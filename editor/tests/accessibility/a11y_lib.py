"""What the accessibility walk needs: a virtual X display, the editor started
with its accessibility bridge on, the tree a screen reader reads (AT-SPI,
through pyatspi), keys pressed as a user presses them (xdotool), and waiting
on conditions.

Run under a session bus of its own (dbus-run-session): the AT-SPI bus and its
registry are started on demand by that bus, and go with it.
"""

import os
import shutil
import signal
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

# Roles of controls a user operates or reads as one thing; an unnamed one of
# these is counted even when it takes no focus.
CONTROL_ROLES = {
    "push button", "toggle button", "check box", "radio button", "text", "password text",
    "combo box", "list", "list box", "tree", "tree table", "table", "progress bar",
    "scroll bar", "slider", "spin button", "page tab", "entry", "editbar",
}


class Failure(Exception):
    """A check of the walk failed."""


class Stopwatch:
    """Deadlines for waiting on conditions: generous, as a busy machine needs."""

    def __init__(self, seconds):
        self.deadline = time.monotonic() + seconds

    def expired(self):
        return time.monotonic() > self.deadline


def pump_events():
    """Lets the AT-SPI library deliver the events that have come in."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(condition, what, seconds=120):
    """Polls `condition` until it returns something true; fails naming `what`."""
    clock = Stopwatch(seconds)
    last_error = None
    while True:
        pump_events()
        try:
            value = condition()
            if value:
                return value
        except Exception as error:  # an object that went away while looked at
            last_error = error
        if clock.expired():
            raise Failure("timed out after %d s waiting for %s%s" %
                          (seconds, what, " (%s)" % last_error if last_error else ""))
        time.sleep(0.05)


# ---- the tree ------------------------------------------------------------------

def states(acc):
    return acc.getState()


def is_showing(acc):
    s = states(acc)
    return s.contains(pyatspi.STATE_SHOWING) and s.contains(pyatspi.STATE_VISIBLE)


def children(acc):
    out = []
    for i in range(acc.childCount):
        c = acc.getChildAtIndex(i)
        if c is not None:
            out.append(c)
    return out


def walk(acc, visit, depth=0, showing_only=True):
    """Calls visit(acc, depth) on `acc` and its descendants; with showing_only,
    a subtree that is not on screen is left out."""
    if showing_only and depth > 0 and not is_showing(acc):
        return
    if visit(acc, depth) is False:
        return
    for c in children(acc):
        walk(c, visit, depth + 1, showing_only)


def find(root, predicate, showing_only=True):
    """The first descendant (breadth first) for which predicate holds, or None."""
    queue = [root]
    while queue:
        acc = queue.pop(0)
        try:
            if predicate(acc):
                return acc
            for c in children(acc):
                if not showing_only or is_showing(c):
                    queue.append(c)
        except Exception:
            continue
    return None


def find_all(root, predicate, showing_only=True):
    found = []

    def visit(acc, depth):
        if predicate(acc):
            found.append(acc)

    walk(root, visit, 0, showing_only)
    return found


def role_is(*roles):
    return lambda acc: acc.getRoleName() in roles


def named(role, name):
    return lambda acc: acc.getRoleName() == role and acc.name == name


def describe(acc):
    s = states(acc)
    marks = "".join(mark for state, mark in ((pyatspi.STATE_FOCUSABLE, "f"), (pyatspi.STATE_FOCUSED, "F"),
                                              (pyatspi.STATE_CHECKED, "x"), (pyatspi.STATE_ENABLED, "e"))
                    if s.contains(state))
    text = "%s %r [%s]" % (acc.getRoleName(), acc.name, marks)
    if acc.description:
        text += " - %s" % acc.description
    return text


class Survey:
    """One window's tree as a screen reader gets it: the dump, its focusable
    controls without a name, and its controls without a name."""

    def __init__(self, title, root, stop_at=None):
        self.title = title
        self.lines = []
        self.unnamed_focusable = []
        self.unnamed_controls = []
        self.controls = 0

        def visit(acc, depth):
            if stop_at is not None and depth > 0 and stop_at(acc):
                return False  # another window's own survey
            self.lines.append("  " * depth + describe(acc))
            role = acc.getRoleName()
            name = (acc.name or "").strip()
            focusable = states(acc).contains(pyatspi.STATE_FOCUSABLE)
            where = self.path(acc)
            if focusable or role in CONTROL_ROLES:
                self.controls += 1
                if not name:
                    self.unnamed_controls.append(where)
                    if focusable:
                        self.unnamed_focusable.append(where)
            return True

        walk(root, visit)

    @staticmethod
    def path(acc):
        parts = []
        node = acc
        while node is not None and len(parts) < 6:
            parts.append("%s %r" % (node.getRoleName(), node.name or ""))
            node = node.parent
            if node is not None and node.getRoleName() == "application":
                break
        return " < ".join(parts)

    def summary(self):
        return "%-40s controls %4d, unnamed %3d, unnamed focusable %3d" % (
            self.title, self.controls, len(self.unnamed_controls), len(self.unnamed_focusable))


# ---- the processes -----------------------------------------------------------------

class Session:
    """A virtual X display and the editor on it, with accessibility on."""

    def __init__(self, app_dir, work):
        self.app_dir = app_dir
        self.work = work
        self.xvfb = None
        self.editor = None
        self.display = None
        self.stderr_path = os.path.join(work, "vantrel.stderr")
        self.focused = None
        pyatspi.Registry.registerEventListener(self._on_focus, "object:state-changed:focused")

    def _on_focus(self, event):
        if event.detail1:
            self.focused = event.source

    def start_x(self, size="1280x800x24"):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size, "-nolisten", "tcp"],
                                     pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        self.display = ":" + number
        os.environ["DISPLAY"] = self.display

    def start_editor(self, *args, env=None):
        environment = dict(os.environ)
        environment.update({
            "DISPLAY": self.display,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "XDG_CONFIG_HOME": os.path.join(self.work, "config"),
            "XDG_STATE_HOME": os.path.join(self.work, "state"),
            "XDG_DATA_HOME": os.path.join(self.work, "data"),
            "XDG_RUNTIME_DIR": os.path.join(self.work, "runtime"),
        })
        os.makedirs(environment["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        if env:
            environment.update(env)
        self.stderr_file = open(self.stderr_path, "ab")
        self.editor = subprocess.Popen([os.path.join(self.app_dir, "vantrel")] + list(args), env=environment,
                                       stdout=subprocess.DEVNULL, stderr=self.stderr_file)

    def editor_running(self):
        return self.editor is not None and self.editor.poll() is None

    def app(self):
        """The editor's application in the registry, or None."""
        desktop = pyatspi.Registry.getDesktop(0)
        for acc in children(desktop):
            try:
                if acc.name == "vantrel" and acc.get_process_id() == self.editor.pid:
                    return acc
            except Exception:
                continue
        return None

    def wait_app(self):
        return wait_for(lambda: self.editor_running() and self.app(), "the editor in the accessibility registry", 120)

    def main_frame(self):
        app = self.wait_app()
        return wait_for(lambda: find(app, named("frame", "Corvane Level Editor")), "the main window")

    def stderr(self):
        try:
            with open(self.stderr_path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def stop(self):
        for proc in (self.editor, self.xvfb):
            if proc is not None and proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        self.editor = self.xvfb = None


# ---- the keyboard ---------------------------------------------------------------------

def xdotool(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True, stdout=subprocess.DEVNULL)


def keys(*names):
    xdotool("key", "--delay", "40", *names)


def type_text(text):
    xdotool("type", "--delay", "20", text)


def x_window(title):
    """The X window id of a top-level window with exactly this title, or None."""
    out = subprocess.run(["xdotool", "search", "--name", "^%s$" % title], capture_output=True, text=True)
    ids = out.stdout.split()
    return ids[0] if ids else None


def focus_x_window(window):
    """Gives a top-level window the keyboard, as a window manager would."""
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=False, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=30)


def require_tools():
    missing = [t for t in ("Xvfb", "xdotool") if shutil.which(t) is None]
    if missing:
        print("skipped: %s missing (scripts/install-deps.sh --test installs them)" % ", ".join(missing))
        sys.exit(77)
