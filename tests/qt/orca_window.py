"""Drives the real window with the keyboard while Orca runs, and checks what
Orca says after each key, from its debug log. Run by orca_end_to_end.sh in
its own session; arguments: the program and Orca's log."""
import os
import subprocess
import sys
import time

from orca_speech import DEADLINE, Speech, fail, keys, read_window, shown_window


def main(program, log):
    speech = Speech(log)
    speech.wait_for(0, r".", "Orca's start")
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    app = subprocess.Popen([program], env=env)
    try:
        run(speech, app)
    finally:
        app.kill()
        app.wait()


def run(speech, app):
    window = shown_window("VORN")
    read_window(speech, window, r"Close push button")
    step = speech.step

    # Read-only fields read whole; the word at the end of the status is
    # answered (Ctrl+Right asks for it) and the window goes on answering.
    step(["Tab"], r"^Status read only text\.$", r"^Idle selected\.$")
    # From the whole text selected, Ctrl+Left reads the first word, or only
    # its letter where Orca has not yet heard that the selection went.
    step(["ctrl+Left"], r"^(I|Idle)$")
    step(["ctrl+Right"], r"^Idle$")
    step(["Tab"], r"^Timer \(mins\): read only text\.$", r"^3 selected\.$")
    step(["Tab"], r"^Adjust Timer slider 3\.$")
    step(["Tab"], r"^Start Timer push button\.$")
    # Start on the drive listed first: each status line is spoken as it
    # comes, and so is the button's new name.
    step(["space"], r"^notification (Drive checked at: \d\d:\d\d:\d\d|Error creating temp file)\.?$",
         r"^Stop Timer$", only=True)
    step(["space"], r"^notification Stopped\.\.\.$", r"^Start Timer$", only=True)
    # The dialogs: their texts have names, the About dialog's lines are read.
    step(["F1"], r"^VORN Instructions dialog")
    step(["Tab"], r"^Instructions read only text\.$")
    step(["Escape"], r"^Start Timer push button\.$")
    # The context menu says nothing as it opens; Down, once it is open,
    # reaches its one item.
    since = speech.mark()
    keys("Menu")
    until = time.monotonic() + DEADLINE
    while not any("About Norvane" in line for line in speech.lines[since:]) and time.monotonic() < until:
        keys("Down")
        time.sleep(1)
        speech.mark()
    speech.wait_for(since, r"^About Norvane\.\.\.$", "the context menu's About item")
    step(["Return"], r"^About VORN dialog Norvane Version 1\.1 Copyright © Halvorix Audio Software\.$")
    step(["Tab"], r"^Terms of Use read only text\.$")
    step(["Escape"], r"^Start Timer push button\.$")
    if app.poll() is not None:
        fail(f"the program ended with {app.returncode}")
    print("passed")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
