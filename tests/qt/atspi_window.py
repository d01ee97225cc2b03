"""Reads the real window through AT-SPI, as a screen reader does, and drives
it with the keyboard alone. Run by accessibility_end_to_end.sh inside its own
session and accessibility buses; argument: the program."""
import os
import subprocess
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# Its successor, get_name, is newer than Debian 12's libatspi.
warnings.filterwarnings("ignore", "Atspi.Action.get_action_name", DeprecationWarning)
# Orca 43 asks these, not their successors.
warnings.filterwarnings("ignore", "Atspi.Text.get_text_", DeprecationWarning)

DEADLINE = 20  # seconds, for a busy machine


def fail(message):
    print(f"FAILED: {message}")
    sys.exit(1)


def wait_for(what, found):
    """Polls until found() gives something, pumping AT-SPI's events meanwhile."""
    context = GLib.MainContext.default()
    until = time.monotonic() + DEADLINE
    while time.monotonic() < until:
        while context.pending():
            context.iteration(False)
        try:
            result = found()
        except GLib.Error:
            result = None  # a window that went away while it was read
        if result:
            return result
        time.sleep(0.05)
    fail(f"{what} within {DEADLINE} s")


def children(node):
    return [node.get_child_at_index(i) for i in range(node.get_child_count())]


def walk(node):
    yield node
    for child in children(node):
        if child is not None:
            yield from walk(child)


def app_of(pid):
    for app in children(Atspi.get_desktop(0)):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def window(app, name):
    return next((w for w in children(app) if w is not None and w.get_name() == name
                 and w.get_state_set().contains(Atspi.StateType.VISIBLE)), None)


def find(top, role, name):
    return next((n for n in walk(top) if n.get_role_name() == role and n.get_name() == name), None)


def press(node):
    names = [Atspi.Action.get_action_name(node, i) for i in range(Atspi.Action.get_n_actions(node))]
    if "Press" not in names:
        fail(f"'{node.get_name()}' has no Press action, only {names}")
    Atspi.Action.do_action(node, names.index("Press"))


BOUNDARIES = [Atspi.TextBoundaryType.CHAR, Atspi.TextBoundaryType.WORD_START, Atspi.TextBoundaryType.WORD_END,
              Atspi.TextBoundaryType.SENTENCE_START, Atspi.TextBoundaryType.SENTENCE_END,
              Atspi.TextBoundaryType.LINE_START, Atspi.TextBoundaryType.LINE_END]
QUERIES = [Atspi.Text.get_text_at_offset, Atspi.Text.get_text_before_offset, Atspi.Text.get_text_after_offset]


def checked_offsets(length):
    """Every offset of a short text; of a long one, its start, its end and
    each line's last offsets, where a reader's queries go wrong."""
    if length <= 200:
        return range(length + 1)
    return sorted(set(range(0, 40)) | set(range(length - 40, length + 1)) | set(range(0, length, 97)))


def answers_every_query(what, node):
    """Each text query, at each offset up to the length and for each
    boundary, is answered (a hung call fails on the bus's timeout), and the
    text reads whole: character by character and by its attribute runs."""
    text = Atspi.Text.get_text(node, 0, -1)
    length = Atspi.Text.get_character_count(node)
    if length != len(text):
        fail(f"{what}: {length} characters counted, {len(text)} read")
    for offset in checked_offsets(length):
        for boundary in BOUNDARIES:
            for query in QUERIES:
                try:
                    piece = query(node, offset, boundary)
                except GLib.Error as e:
                    fail(f"{what}: {query.__name__}({offset}, {boundary.value_nick}) of {length} "
                         f"was not answered: {e.message}")
                if piece.start_offset > piece.end_offset or piece.content != text[piece.start_offset:piece.end_offset]:
                    fail(f"{what}: {query.__name__}({offset}, {boundary.value_nick}) gave {piece.content!r} "
                         f"at {piece.start_offset}..{piece.end_offset}")
        if offset < length:
            char = Atspi.Text.get_text_at_offset(node, offset, Atspi.TextBoundaryType.CHAR).content
            start, end = Atspi.Text.get_attribute_run(node, offset, False)[1:]
            if char != text[offset] or not start <= offset < end:
                fail(f"{what}: at {offset}, the character {char!r} and the attribute run {start}..{end}")
    if length:
        last = Atspi.Text.get_text_at_offset(node, length, Atspi.TextBoundaryType.WORD_START)
        if last.end_offset != length:
            fail(f"{what}: the word at the end is {last.content!r} at {last.start_offset}..{last.end_offset}")


def keys(*args):
    subprocess.run(["xdotool", "key", "--delay", "50", *args], check=True)


def main(program):
    # A query the program never answers fails after this, not after libatspi's 0.8 s.
    Atspi.set_timeout(DEADLINE * 1000, DEADLINE * 1000)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    app_process = subprocess.Popen([program], env=env)
    try:
        run(app_process)
    finally:
        app_process.kill()
        app_process.wait()


def run(app_process):
    app = wait_for("the program on the accessibility bus", lambda: app_of(app_process.pid))
    main_window = wait_for("a window named VORN", lambda: window(app, "VORN"))

    # Every control a user works has a name a screen reader can speak.
    expected = [
        ("push button", "Close"),
        ("push button", "Start Timer"),
        ("push button", "About Norvane"),
        ("push button", "VORN Instructions"),
        ("slider", "Adjust Timer"),
        ("text", "Status"),
        ("text", "Timer (mins):"),
    ]
    for role, name in expected:
        if not wait_for(f"a {role} named '{name}'", lambda: find(main_window, role, name)):
            fail(f"no {role} named '{name}'")
    print("named:", ", ".join(f"{role} '{name}'" for role, name in expected))

    # Qt names an editable combo box after its text; its label comes as the
    # labelled-by relation, which screen readers speak with it.
    combo = next((n for n in walk(main_window) if n.get_role_name() == "combo box"), None)
    if combo is None:
        fail("no combo box")
    labels = [r.get_target(i).get_name() for r in combo.get_relation_set()
              if r.get_relation_type() == Atspi.RelationType.LABELLED_BY for i in range(r.get_n_targets())]
    if labels != ["Choose drive to check:"]:
        fail(f"the drive list is labelled by {labels}")
    print("drive list labelled by 'Choose drive to check:'")

    banner = next((n for n in walk(main_window) if n.get_name() == "Norvane"), None)
    if banner is None or banner.get_description() != "Halvorix Audio Software":
        fail("the banner does not carry its title and the maker's line")
    print("banner: 'Norvane', 'Halvorix Audio Software'")

    # The pictures' press actions open their dialogs, each with a name.
    for picture, dialog in (("About Norvane", "About VORN"), ("VORN Instructions", "VORN Instructions")):
        press(find(main_window, "push button", picture))
        opened = wait_for(f"'{dialog}' after pressing '{picture}'", lambda: window(app, dialog))
        press(wait_for(f"the OK button of '{dialog}'", lambda: find(opened, "push button", "OK")))
        wait_for(f"'{dialog}' to close", lambda: window(app, dialog) is None)
        print(f"'{picture}' pressed: '{dialog}' opened and closed")

    # With the keys alone: F1 opens the instructions, Escape closes them.
    main_id = wait_for("the window's X id", lambda: subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^VORN$"], capture_output=True, text=True).stdout.split())[0]

    def focus_main():
        # No window manager here gives the focus back when a dialog closes.
        subprocess.run(["xdotool", "windowfocus", "--sync", main_id], check=True)
        wait_for("focus in the main window", lambda: main_window.get_state_set().contains(Atspi.StateType.ACTIVE))

    focus_main()
    keys("F1")
    wait_for("'VORN Instructions' after F1", lambda: window(app, "VORN Instructions"))
    keys("Escape")
    wait_for("the instructions to close on Escape", lambda: window(app, "VORN Instructions") is None)
    print("F1 opened the instructions, Escape closed them")

    # The dialogs' texts carry names, and every text answers every query.
    for picture, dialog, text_name in (("About Norvane", "About VORN", "Terms of Use"),
                                       ("VORN Instructions", "VORN Instructions", "Instructions")):
        press(find(main_window, "push button", picture))
        opened = wait_for(f"'{dialog}' after pressing '{picture}'", lambda: window(app, dialog))
        text = wait_for(f"a text named '{text_name}' in '{dialog}'", lambda: find(opened, "text", text_name))
        answers_every_query(f"'{text_name}'", text)
        if dialog == "About VORN":
            # Screen readers read a dialog's labels of three words or more as it opens.
            labels = [n.get_name() for n in walk(opened) if n.get_role_name() == "label"]
            if "Norvane Version 1.1" not in labels:
                fail(f"the version line is not named with the product: {labels}")
        press(find(opened, "push button", "OK"))
        wait_for(f"'{dialog}' to close", lambda: window(app, dialog) is None)
    print("the dialogs' texts are named and answer every query")

    events = []

    def on_event(event):
        try:
            events.append((event.type, event.source.get_role_name(), event.source.get_name(),
                           event.detail1, event.any_data))
        except GLib.Error:
            pass

    listener = Atspi.EventListener.new(on_event)
    for kind in ("object:state-changed:showing", "object:property-change:accessible-name"):
        listener.register(kind)

    def notified(line, after):
        return [e for e in events[after:] if e[0] == "object:state-changed:showing" and e[1] == "notification"
                and e[2] == line and e[3] == 1]

    def renamed(role, name, after):
        return [e for e in events[after:] if e[0] == "object:property-change:accessible-name" and e[1] == role
                and e[4] == name]

    status = find(main_window, "text", "Status")
    minutes = find(main_window, "text", "Timer (mins):")
    field = next(n for n in walk(main_window) if n.get_role_name() == "text" and n.get_parent() is not None
                 and n.get_parent().get_role_name() == "combo box")

    # A Start on a drive that is not there runs and fails each probe: the
    # button's and the window's new names come with their text, and each
    # status line is notified as it comes, the same line again included.
    focus_main()
    # Focus starts on Close; Shift+Tab reaches the drive list, once more Start.
    keys("shift+Tab", "ctrl+a", "BackSpace")
    subprocess.run(["xdotool", "type", "--delay", "30", "/nonexistent-drive-of-this-test"], check=True)
    answers_every_query("the drive field", field)
    keys("shift+Tab", "space")
    wait_for("the status 'Error creating temp file' notified", lambda: notified("Error creating temp file", 0))
    wait_for("'Stop Timer' as the button's new name", lambda: renamed("push button", "Stop Timer", 0))
    wait_for("'VORN - Running...' as the window's new name", lambda: renamed("dialog", "VORN - Running...", 0))
    for name, text in (("the status", status), ("the minutes", minutes)):
        answers_every_query(name, text)
    mark = len(events)
    keys("space")
    wait_for("'Start Timer' as the button's new name", lambda: renamed("push button", "Start Timer", mark))
    wait_for("the status 'Stopped...' notified", lambda: notified("Stopped...", mark))
    answers_every_query("the status", status)
    mark = len(events)
    keys("space")
    wait_for("the same error notified again on the next Start", lambda: notified("Error creating temp file", mark))
    mark = len(events)
    keys("space")
    wait_for("'Stopped...' once more", lambda: notified("Stopped...", mark))
    print("Start and Stop: the button's and the window's names came with their text, each status was notified")

    # On a drive that answers, the line with the time is notified too.
    if os.environ.get("DRIVE_OF_TEST"):
        # From Start, Tab reaches the drive list.
        keys("Tab", "ctrl+a", "BackSpace")
        subprocess.run(["xdotool", "type", "--delay", "30", os.environ["DRIVE_OF_TEST"]], check=True)
        mark = len(events)
        keys("shift+Tab", "space")
        checked = wait_for("a 'Drive checked at' status notified", lambda: [
            e for e in events[mark:] if e[0] == "object:state-changed:showing" and e[1] == "notification"
            and e[2].startswith("Drive checked at: ")])
        if Atspi.Text.get_text(status, 0, -1) != checked[0][2]:
            fail(f"the notified line {checked[0][2]!r} is not the status box's")
        answers_every_query("the status", status)
        keys("space")
        print("a probe that succeeded notified", repr(checked[0][2]))
    else:
        print("SKIPPED the successful probe: the root of the drive this test runs on is not writable")
    for kind in ("object:state-changed:showing", "object:property-change:accessible-name"):
        listener.deregister(kind)
    print("passed")


if __name__ == "__main__":
    main(sys.argv[1])
