"""Drives norvane-signin's "Choose drives…" with the keyboard while Orca
runs, and checks what Orca says after each key, from its debug log. Run by
signin_orca_end_to_end.sh in its own session; arguments: the program, Orca's
log, the mount point of a drive the list shows last, and the choice file."""
import os
import re
import subprocess
import sys
import time

from orca_speech import DEADLINE, Speech, fail, keys, read_window, shown_window

TITLE = "Norvane at login: choose drives"
# Said as the list takes the focus: its accessible name, then its role.
LIST = (r"^Drives to keep awake\.$", r"^List with \d+ items?\.$")


def main(program, log, drive, choice):
    speech = Speech(log)
    speech.wait_for(0, r".", "Orca's start")
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    # Started from the menu with nothing chosen: the dialog opens by itself.
    app = subprocess.Popen([program], env=env)
    try:
        run(speech, app, drive, choice)
    finally:
        app.kill()
        app.wait()


def run(speech, app, drive, choice):
    window = shown_window(TITLE)
    title = read_window(speech, window, rf"^{re.escape(TITLE)} dialog\.$")
    # Then the list, which has the focus, after that title.
    since = len(speech.lines) - speech.lines[::-1].index(title)
    for pattern in LIST:
        speech.wait_for(since, pattern, "the dialog's opening")
    step = speech.step

    # The list selects the drive it moves to, as an extended list does;
    # Ctrl+Space takes it out of the choice and Space puts it back, each heard.
    step(["End"], rf"^{re.escape(drive)}\.$")
    step(["ctrl+space"], r"^unselected$")
    step(["space"], r"^selected$")
    # Every control in turn, each with its name and role.
    step(["Tab"], r"^Minutes between checks \(1 to 30\): 3 spin button\.$")
    step(["Tab"], r"^OK push button\.$")
    step(["Tab"], r"^Cancel push button\.$")
    step(["Tab"], *LIST)
    # Escape closes it, with nothing saved, and the companion goes on.
    keys("Escape")
    until = time.monotonic() + DEADLINE
    while shown(TITLE) and time.monotonic() < until:
        time.sleep(0.1)
    if shown(TITLE):
        fail(f"Escape did not close the dialog within {DEADLINE} s")
    if os.path.exists(choice):
        fail(f"Escape saved a choice: {open(choice).read()}")
    if app.poll() is not None:
        fail(f"the companion ended with {app.returncode}")
    print("passed")


def shown(title):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$"],
                          capture_output=True, text=True).stdout.strip() != ""


if __name__ == "__main__":
    main(*sys.argv[1:])
