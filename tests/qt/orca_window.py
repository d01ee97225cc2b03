"""Drives the real window with the keyboard while Orca runs, and checks what
Orca says after each key, from its debug log. Run by orca_end_to_end.sh in
its own session; arguments: the program and Orca's log."""
import os
import re
import subprocess
import sys
import time

DEADLINE = 30  # seconds for each line to be spoken, on a busy machine


def fail(message):
    print(f"FAILED: {message}")
    sys.exit(1)


class Speech:
    """What Orca has said, read from its log as it grows."""

    def __init__(self, log):
        self.log = log
        self.lines = []
        self.read = 0

    def _update(self):
        with open(self.log, errors="replace") as f:
            f.seek(self.read)
            chunk = f.read()
        # Only whole lines: Orca may be writing the last one.
        chunk = chunk[:chunk.rfind("\n") + 1]
        self.read += len(chunk.encode(errors="replace"))
        for line in chunk.splitlines():
            m = re.match(r"\d\d:\d\d:\d\d\.\d+ - SPEECH OUTPUT: '(.*)'\s*\{", line)
            if m:
                self.lines.append(m.group(1))

    def mark(self):
        self._update()
        return len(self.lines)

    def heard(self, since, pattern, seconds):
        """The first line since then that matches, once it is said; None if
        it is not said within seconds."""
        until = time.monotonic() + seconds
        while time.monotonic() < until:
            self._update()
            for line in self.lines[since:]:
                if re.search(pattern, line):
                    return line
            time.sleep(0.1)
        return None

    def wait_for(self, since, pattern, what):
        line = self.heard(since, pattern, DEADLINE)
        if line is None:
            fail(f"{what}: Orca did not say /{pattern}/ within {DEADLINE} s; it said {self.lines[since:]}")
        return line


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "100", *names], check=True)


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
    found = subprocess.run(["timeout", str(DEADLINE), "xdotool", "search", "--sync", "--onlyvisible", "--name", "^VORN$"],
                           capture_output=True, text=True).stdout.split()
    if not found:
        fail("no window titled VORN")
    window = found[0]
    # Orca reads the window as it shows, or misses it when the window shows
    # as Orca starts: then the window is activated again until Orca has read it.
    if not speech.heard(0, r"Close push button", DEADLINE / 3):
        for _ in range(2):
            since = speech.mark()
            subprocess.run(["xdotool", "windowminimize", "--sync", window], check=True, timeout=DEADLINE)
            subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True, timeout=DEADLINE)
            if speech.heard(since, r"Close push button", DEADLINE / 3):
                break
        else:
            fail(f"the window's activation: Orca did not read the window; it said {speech.lines}")

    def step(key_names, *expected, only=False):
        """only: up to the last expected line, Orca said nothing else but
        the key's name."""
        since = speech.mark()
        keys(*key_names)
        said = [speech.wait_for(since, pattern, f"after {' '.join(key_names)}") for pattern in expected]
        print(f"{' '.join(key_names)}: " + " | ".join(said))
        if only:
            spoken = speech.lines[since:]
            last = max(spoken.index(line) for line in said)
            extra = [line for line in spoken[:last] if line not in said and not line.endswith(" ")]
            if extra:
                fail(f"after {' '.join(key_names)}, Orca also said {extra}")
        return said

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
