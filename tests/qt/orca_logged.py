"""Runs Debian's /usr/bin/orca unchanged, with its --debug-file opened
line-buffered, so that a test reads what it speaks while it runs."""
import builtins
import sys

_open = builtins.open


def _line_buffered(file, mode="r", *args, **kwargs):
    if isinstance(file, str) and file.endswith("/orca.log") and "w" in mode:
        return _open(file, mode, buffering=1)
    return _open(file, mode, *args, **kwargs)


builtins.open = _line_buffered
sys.argv[0] = "/usr/bin/orca"
with _open("/usr/bin/orca") as program:
    source = program.read()
exec(compile(source, "/usr/bin/orca", "exec"), {"__name__": "__main__", "__file__": "/usr/bin/orca"})
