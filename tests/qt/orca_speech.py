"""What Orca says, read from its debug log while it runs, and keys pressed
with xdotool: shared by the Orca tests (orca_window.py, orca_signin.py)."""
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

    def step(self, key_names, *expected, only=False):
        """Presses the keys and waits for each expected line. only: up to the
        last expected line, Orca said nothing else but the key's name."""
        since = self.mark()
        keys(*key_names)
        said = [self.wait_for(since, pattern, f"after {' '.join(key_names)}") for pattern in expected]
        print(f"{' '.join(key_names)}: " + " | ".join(said))
        if only:
            spoken = self.lines[since:]
            last = max(spoken.index(line) for line in said)
            extra = [line for line in spoken[:last] if line not in said and not line.endswith(" ")]
            if extra:
                fail(f"after {' '.join(key_names)}, Orca also said {extra}")
        return said


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "100", *names], check=True)


def shown_window(title):
    """The window whose whole title is title, once it shows."""
    found = subprocess.run(["timeout", str(DEADLINE), "xdotool", "search", "--sync", "--onlyvisible", "--name",
                            f"^{re.escape(title)}$"], capture_output=True, text=True).stdout.split()
    if not found:
        fail(f"no window titled {title}")
    return found[-1]


def read_window(speech, window, pattern):
    """Orca reads a window as it shows, or misses it when the window shows as
    Orca starts: then the window is activated again until Orca says pattern.
    The line said."""
    line = speech.heard(0, pattern, DEADLINE / 3)
    for _ in range(2):
        if line:
            return line
        since = speech.mark()
        subprocess.run(["xdotool", "windowminimize", "--sync", window], check=True, timeout=DEADLINE)
        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True, timeout=DEADLINE)
        line = speech.heard(since, pattern, DEADLINE / 3)
    if not line:
        fail(f"the window's activation: Orca did not say /{pattern}/; it said {speech.lines}")
    return line
