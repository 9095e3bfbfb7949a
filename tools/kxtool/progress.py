"""What a command shows while it works: on a terminal one status line,
rewritten in place (each stage with ninja's [n/N]), and the lines that
matter above it; in a file or a pipe, plain lines."""
import contextlib
import re
import shutil
import sys
import threading

NINJA_STATUS = "[%f/%t] "
_STEP = re.compile(r"^\[(\d+)/(\d+)\] (.*)$")


def ninja_step(line):
    """(done, total, what) of a ninja status line, or None."""
    match = _STEP.match(line)
    return (int(match.group(1)), int(match.group(2)), match.group(3)) if match else None


class Progress:
    def __init__(self, stream=None, tty=None):
        self.stream = stream or sys.stdout
        try:
            self.tty = self.stream.isatty() if tty is None else tty
        except (AttributeError, ValueError):
            self.tty = False
        self._parts = {}
        self._shown = False
        self._lock = threading.Lock()

    def status_line(self):
        return "kx: " + " · ".join(text for text in self._parts.values() if text)

    def status(self, key, text):
        """The stage `key` now reads `text` on the status line (a terminal
        only; None removes it)."""
        if not self.tty:
            return
        with self._lock:
            if text is None:
                self._parts.pop(key, None)
            else:
                self._parts[key] = text
            self._show()

    def line(self, text):
        """A line that stays: above the status line on a terminal."""
        with self._lock:
            self._write(("\r\033[K" if self._shown else "") + text + "\n")
            self._shown = False
            self._show()

    def clear(self):
        with self._lock:
            self._parts.clear()
            if self._shown:
                self._write("\r\033[K")
                self._shown = False

    def _show(self):
        if not self.tty:
            return
        if not self._parts:
            if self._shown:
                self._write("\r\033[K")
                self._shown = False
            return
        width = shutil.get_terminal_size((100, 24)).columns - 1
        self._write("\r\033[K" + self.status_line()[:width])
        self._shown = True

    def _write(self, text):
        with contextlib.suppress(OSError, ValueError):
            self.stream.write(text)
            self.stream.flush()
