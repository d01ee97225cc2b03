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


def keys(*args):
    subprocess.run(["xdotool", "key", "--delay", "50", *args], check=True)


def main(program):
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

    # A new status is announced: the status box reports its new text.
    announced = []

    def on_text(event):
        if event.source.get_name() == "Status":
            announced.append(str(event.any_data))

    listener = Atspi.EventListener.new(on_text)
    listener.register("object:text-changed:insert")
    focus_main()
    # Focus starts on Close; Shift+Tab reaches the drive list, once more Start.
    keys("shift+Tab", "ctrl+a", "BackSpace")
    subprocess.run(["xdotool", "type", "--delay", "30", "/nonexistent-drive-of-this-test"], check=True)
    keys("shift+Tab", "space")
    wait_for("the status 'Error creating temp file' announced", lambda: "Error creating temp file" in announced)
    listener.deregister("object:text-changed:insert")
    print("status announced:", announced)
    print("passed")


if __name__ == "__main__":
    main(sys.argv[1])
