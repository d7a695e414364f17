"""The editor as a screen reader and the keyboard alone meet it.

Under a virtual X display, with the editor's accessibility bridge on, this
walk uses nothing but keys (xdotool) and reads nothing but the tree a screen
reader reads (AT-SPI through pyatspi):

- the level wizard, all eleven pages, drawing in the enemy's and the boss's
  pictures, ends with a new level set;
- the Finished window compiles it; the compile window closes with Esc;
- File > Open opens the set; the sprite editor draws a cell of a picture;
  File > Save writes it;
- every window on the way is dumped (the main window with every dock panel,
  each wizard page, the level-set window, the compile windows, the send
  window, the About box), and any control that takes the focus without a
  name fails the walk.

Then the files are checked: five programs in the model folders, and the
saved set holding the drawn cells.

Usage (under a session bus of its own, which starts the AT-SPI bus):
  dbus-run-session -- /usr/bin/python3 a11y_walk.py BUILD_APP_DIR [--dump FILE]
Exits 0 when every check holds, 1 with the reason and the editor's standard
error when one fails, 77 when Xvfb or xdotool is missing.
"""

import argparse
import os
import re
import shutil
import sys
import tempfile

import a11y_lib as L

MAIN = "Corvane Level Editor"


class Walk:
    def __init__(self, app_dir, work):
        self.work = work
        self.root = os.path.join(work, "root")
        self.build = os.path.join(self.root, "Build")
        self.session = L.Session(app_dir, work)
        self.surveys = []
        self.app_dir = app_dir

    # ---- where the keyboard is -------------------------------------------------

    def focused(self):
        try:
            return self._focused()
        except Exception:  # gone from the tree while looked at
            return None

    def _focused(self):
        f = self.session.focused
        if f is None:
            return None
        if f.getRoleName() == "frame":
            # A window that becomes active says so after the control inside it
            # that has the keyboard: that control is the one meant.
            inner = L.find(f, lambda a: a.getRoleName() not in ("frame", "filler") and
                           L.states(a).contains(L.pyatspi.STATE_FOCUSED))
            if inner is not None:
                f = inner
        return (f.getRoleName(), f.name or "")

    def expect_focus(self, role, name=None, what=None):
        """Waits until the control with the keyboard is of `role` (and named
        `name`, or matching it when a compiled pattern)."""

        def matches():
            f = self.focused()
            if f is None or (role is not None and f[0] != role):
                return False
            if name is None:
                return True
            return bool(name.search(f[1])) if hasattr(name, "search") else f[1] == name

        try:
            return L.wait_for(matches, what or "the keyboard in %s %r" % (role, name))
        except L.Failure as failure:
            raise L.Failure("%s; the keyboard is in %s" % (failure, self.focused()))

    def frame(self, title):
        main = self.main
        try:
            return L.wait_for(lambda: L.find(main, L.named("frame", title)), "the window %r" % title, 180)
        except L.Failure as failure:
            raise L.Failure("%s; the keyboard is in %s" % (failure, self.focused()))

    def gone(self, title):
        main = self.main
        L.wait_for(lambda: L.find(main, L.named("frame", title)) is None, "the window %r to close" % title)

    # ---- what a screen reader reads ----------------------------------------------

    def survey(self, title, acc, stop_at=None):
        # A busy machine can keep the editor from answering within the bus's
        # timeout: the tree is read again until it is read whole.
        s = L.wait_for(lambda: L.Survey(title, acc, stop_at), "the tree of the %s" % title, 180)
        if s.unnamed_focusable:
            # A name can read empty for a moment while a window settles (a
            # child window being laid out or activated): a control counts as
            # unnamed when it still reads so after ten seconds of reading.
            latest = [s]

            def named_whole():
                latest[0] = L.Survey(title, acc, stop_at)
                return not latest[0].unnamed_focusable

            try:
                L.wait_for(named_whole, "the names in the %s" % title, 10)
            except L.Failure:
                pass
            s = latest[0]
        self.surveys.append(s)
        print(s.summary(), flush=True)
        return s

    def survey_main(self, title):
        # The main window with its menus and every dock panel, whoever made
        # it; the child windows inside it are surveyed on their own.
        # (Dock panels are frames right under the main window; the child
        # windows are frames further down, in the window area.)
        main = self.main

        def child_window(acc):
            return acc.getRoleName() == "frame" and acc.parent != main

        self.survey(title, main, stop_at=child_window)

    # ---- the walk ----------------------------------------------------------------

    def start(self):
        s = self.session
        s.start_x()
        s.start_editor("--root", self.root)
        self.main = s.main_frame()
        window = L.wait_for(lambda: L.x_window(MAIN), "the main window on the display")
        L.focus_x_window(window)
        self.expect_focus("push button", "Create a Level Set", "the keyboard on the start page at start")
        self.survey_main("main window, nothing open")

    def wizard(self):
        L.keys("ctrl+w")
        wizard = self.frame("Level Wizard")
        self.expect_focus("push button", "Next >>")

        progress = L.find(wizard, L.named("progress bar", "Wizard progress"))

        def page(number, first_role, first_name):
            # The step bar tells the page; the keyboard is in its first control.
            L.wait_for(lambda: progress.queryValue().currentValue == number, "wizard page %d" % number)
            self.expect_focus(first_role, first_name, "page %d's first control" % number)
            self.survey("wizard page %d" % number, wizard)

        page(0, "push button", "Next >>")
        L.keys("alt+n")
        page(1, "text", "Name")
        L.type_text("Ann Example")
        L.keys("Tab")
        self.expect_focus("text", "E-Mail")
        L.type_text("ann@example.org")
        L.keys("alt+n")
        page(2, "text", None)
        L.type_text("KEYS")
        L.keys("alt+n")
        page(3, "text", None)
        L.type_text("4")
        L.keys("alt+n")
        page(4, "radio button", None)
        # Custom setup: the second option, by the arrow.
        L.keys("Down")
        self.expect_focus("radio button", re.compile("^Custom"))
        L.keys("alt+n")
        page(5, "text", "Number of Enemies")
        L.type_text("7")
        L.keys("Tab")
        self.expect_focus("text", "# of Levels before boss")
        L.type_text("2")
        L.keys("alt+n")
        page(6, "push button", "Next >>")
        L.keys("alt+n")
        page(7, "text", "Phase")
        for value in ("1", "20", "3"):
            self.expect_focus("text")
            L.type_text(value)
            L.keys("Tab")
        L.keys("alt+n")
        # The enemy's picture: one Tab stop, arrows by row and column.
        page(8, "check box", "Enemy image, row 1, column 1")
        L.keys("space", "Down", "Right", "space", "End", "space")
        self.expect_focus("check box", "Enemy image, row 2, column 8")
        L.keys("Tab")
        self.expect_focus("text", None, "the strength after one Tab from the picture")
        L.keys("alt+n")
        # The boss's picture: one 16 by 8 picture across its halves.
        page(9, "check box", "Boss image, row 1, column 1")
        L.keys("space", "End", "space", "Down", "Left", "space")
        self.expect_focus("check box", "Boss image, row 2, column 15")
        L.keys("alt+n")
        L.wait_for(lambda: progress.queryValue().currentValue == 10, "wizard page 10")
        self.survey("wizard page 10", wizard)
        L.keys("alt+i")
        finished = self.frame("Finished")
        self.survey("Finished window", finished)
        # The level set's file takes the name as the calculator shows it,
        # padded to eight characters.
        self.level_set = os.path.join(self.build, "KEYS    .crv")
        L.wait_for(lambda: os.path.exists(self.level_set), "the new level set on the disk")
        text = open(self.level_set, encoding="latin-1").read()
        drawn = {"img_enemy_1": ["%10000000", "%01000001"], "bossl": ["%10000000", "%00000000"],
                 "bossr": ["%00000001", "%00000010"]}
        for label, rows in drawn.items():
            if self.picture_rows(text, label)[:2] != rows:
                raise L.Failure("the new level set's %s starts %s, not %s as drawn" %
                                (label, self.picture_rows(text, label)[:2], rows))

    def compile(self):
        # Finished's Compile, by its access key.
        L.keys("alt+p")
        compile_window = self.frame("Compile Level")
        L.wait_for(lambda: L.find(compile_window, lambda a: a.getRoleName() == "label" and a.name in
                                  ("Compile Finished", "Compile Failed")), "the compile to end", 180)
        status = L.find(compile_window, lambda a: a.getRoleName() == "label" and a.name.startswith("Compile "))
        self.survey("compile window, ended", compile_window)
        if status.name != "Compile Finished":
            raise L.Failure("the compile ended as %r" % status.name)
        self.expect_focus(None, "Compile Level", "the keyboard in the compile window")
        L.keys("Escape")
        self.gone("Compile Level")
        # The last child window gone, the keyboard is back in the main window,
        # on the start page.
        self.expect_focus("push button", "Create a Level Set")
        programs = {folder: sorted(os.listdir(os.path.join(self.build, folder)))
                    for folder in ("82", "83", "83 plus", "85", "86")}
        if any(len(files) != 1 for files in programs.values()):
            raise L.Failure("not one program per model after the compile: %s" % programs)
        print("programs: %s" % ", ".join("%s/%s" % (k, v[0]) for k, v in programs.items()), flush=True)

    def chooser(self):
        # File > Compile...: the chooser of level sets, surveyed, then Esc.
        L.keys("ctrl+m")
        chooser = self.frame("Compiling:")
        L.wait_for(lambda: L.find(chooser, L.role_is("list", "list box", "table", "tree table")),
                   "the chooser's lists")
        self.survey("compile chooser", chooser)
        L.keys("ctrl+F4")
        self.gone("Compiling:")

    def open_and_draw(self):
        L.keys("ctrl+o")
        dialog = L.wait_for(lambda: L.find(L.wait_for(self.session.app, "the editor"),
                                           lambda a: a.getRoleName() == "dialog"), "the Open dialog")
        self.expect_focus("text", None, "the file name box of the Open dialog")
        L.type_text(self.level_set)
        L.keys("Return")
        L.wait_for(lambda: L.find(self.main, lambda a: a.getRoleName() == "frame" and
                                  "KEYS" in a.name), "the level set's window")
        del dialog
        self.expect_focus("text", None, "the keyboard in the level set's text")
        self.survey_main("main window, a level set open")
        window = L.find(self.main, lambda a: a.getRoleName() == "frame" and "KEYS" in a.name)
        self.survey("level-set window", window)
        # To the enemy's picture: Find, then the first row of it.
        L.keys("ctrl+f")
        self.expect_focus("text", re.compile("^Find"))
        L.type_text("img_enemy_1:")
        L.keys("Return", "Escape")
        self.expect_focus("text", None, "the keyboard back in the text")
        L.keys("Down", "Home")
        # F6 goes round the panels to the sprite editor's grid.
        for _ in range(8):
            L.keys("F6")
            try:
                L.wait_for(lambda: self.focused() and self.focused()[0] != "text", "a panel", 10)
            except L.Failure:
                pass
            if self.focused() and self.focused()[0] in ("table", "table cell"):
                break
        self.expect_focus_in_grid()
        self.survey_main("main window, the sprite editor in use")
        # The grid tells a screen reader its cells: the focused one by row,
        # column and state as the arrows move, and each change.
        L.keys("Right")
        self.expect_focus("table cell", "Row 1, column 2, clear")
        L.keys("Left")
        self.expect_focus("table cell", "Row 1, column 1, dark")
        # The first cell, dark from the wizard: Space clears it.
        L.keys("space")
        grid = L.find(self.main, L.named("table", "Picture cells"))
        L.wait_for(lambda: L.find(grid, L.named("table cell", "Row 1, column 1, clear")) is not None,
                   "the cell read as clear")
        L.wait_for(lambda: self.first_row() == "%00000000", "the text to follow the drawn cell", 30)
        L.keys("ctrl+s")
        L.wait_for(lambda: self.saved_first_row() != "%10000000", "the set saved with the drawn cell")
        if self.saved_first_row() != "%00000000":
            raise L.Failure("saved first row of the enemy picture: %r" % self.saved_first_row())

    def expect_focus_in_grid(self):
        f = self.focused()
        if f is None or f[0] not in ("table", "table cell"):
            raise L.Failure("F6 never reached the sprite editor's grid; the keyboard is in %s" % (f,))

    def first_row(self):
        window = L.find(self.main, lambda a: a.getRoleName() == "frame" and "KEYS" in a.name)
        text = L.find(window, L.role_is("text"))
        content = text.queryText().getText(0, -1)
        return self.picture_rows(content, "img_enemy_1")[0]

    def saved_first_row(self):
        with open(self.level_set, encoding="latin-1") as f:
            return self.picture_rows(f.read(), "img_enemy_1")[0]

    @staticmethod
    def picture_rows(content, label):
        """The eight rows of binary digits under `label:` and its 8,8 line."""
        match = re.search(r"^%s:\s*\n\s*\.db\s+8,8\s*\n((?:\s*\.db\s+%%[01]{8}\s*\n){8})" % label, content,
                          re.MULTILINE)
        return re.findall(r"%[01]{8}", match.group(1)) if match else [None]

    def about_and_send(self):
        L.keys("alt+h")
        app = self.session.app()
        L.wait_for(lambda: L.find(app, lambda a: a.getRoleName() == "menu item" and a.name.startswith("About")),
                   "the Help menu open")
        L.keys("Up", "Return")
        about = self.frame("About Corvane Level Editor")
        self.survey("About box", about)
        L.keys("ctrl+F4")
        self.gone("About Corvane Level Editor")
        L.keys("ctrl+shift+b")
        send = L.wait_for(lambda: L.find(self.main, lambda a: a.getRoleName() == "frame" and
                                         a.name.startswith("Send to Calculator")), "the send window")
        self.survey("send window", send)
        L.keys("Escape")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("app_dir")
    parser.add_argument("--dump", help="write every window's tree into this file")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    args = parser.parse_args()
    L.require_tools()
    work = tempfile.mkdtemp(prefix="vantrel-a11y-")
    walk = Walk(os.path.abspath(args.app_dir), work)
    failed = None
    try:
        walk.start()
        walk.wizard()
        walk.compile()
        walk.chooser()
        walk.open_and_draw()
        walk.about_and_send()
        unnamed = [(s.title, where) for s in walk.surveys for where in s.unnamed_focusable]
        if unnamed:
            failed = "focusable controls without a name:\n" + "\n".join("  %s: %s" % u for u in unnamed)
    except Exception as error:  # a check, or the bus giving up on the editor
        failed = "%s: %s" % (type(error).__name__, error)
    finally:
        walk.session.stop()
        if args.dump:
            with open(args.dump, "w") as f:
                for s in walk.surveys:
                    f.write("== %s\n%s\n\n" % (s.summary(), "\n".join(s.lines)))
        stderr = walk.session.stderr()
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    if failed:
        print("FAILED: " + failed)
        print("---- the editor's standard error ----")
        print(stderr)
        return 1
    print("passed: %d windows surveyed, no focusable control without a name" % len(walk.surveys))
    return 0


if __name__ == "__main__":
    sys.exit(main())
