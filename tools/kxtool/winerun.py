"""tools/wine-run: runs a Windows program of the build under Wine, in the
project's environment (wineenv.py).

    wine-run [--test] PROGRAM [ARGS...]

CTest runs every Windows test program as `wine-run --test PROGRAM`; the
build runs its tools, and ./kx the samples, the benchmark and the picture
tool, without --test. KX_WINE_SEAT names the environment beside the base one
(smoke, fullscreen, run); KX_WINE_STATE moves the base; KX_DISPLAY is a
display of the user's to use instead of the environment's Xvfb.

The program may leave how it ended in the file named by KX_RESULT_FILE
(tests/support/result_file.h): the exit code it is about to return, written
once its work is done and before the exit-time teardown. The wineserver
kills a process whose teardown still runs about a second after its last
thread ended, which a loaded machine makes common; that file is then the
program's result. A Windows program that crashes ends through Wine's
exception handling with an exception-derived exit code, never by a signal:
a death by a signal is the Wine process's own.

Only a test program (--test) whose Wine process died before it had written
its result is started a second time: one more run tells a rare fault of the
Wine process from the program's own failure. Each second start is added to
build/wine-run-second-starts.log (./kx test lists them at its end). Any
other program is never started again (a sample the user has just closed
must not come back): wine-run says how it ended and returns that.
"""
import contextlib
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
from datetime import datetime
from pathlib import Path

from . import display, procs, settings, wineenv

# Signals that end a Wine process's own run (not the program's: a Windows
# program never dies by a signal).
DEATHS = {134: "SIGABRT", 135: "SIGBUS", 137: "SIGKILL", 139: "SIGSEGV"}
PROGRAM_END_SECONDS = 5


def read_result(data):
    """The exit code in a result file as result_file.h writes it: one decimal
    int ("%d\\n", which the program's text mode makes "\\r\\n"), no sign but a
    minus, no leading zero, the line ended, nothing else; None for anything
    else (an empty file, a write cut short, other text, a number out of an
    int's range)."""
    match = re.fullmatch(rb"(0|-?[1-9][0-9]{0,9})\r?\n", data)
    if not match:
        return None
    code = int(match.group(1))
    return code if -2**31 <= code < 2**31 else None


def settled(status, result):
    """(exit status, message) when `status` is the program's own result: its
    Wine process ended by itself, or died by a signal after the program had
    written `result` (then its low eight bits, as Wine's own exit gives
    them, except that a code other than 0 never becomes 0); None when the
    Wine process died before the program's result was written."""
    death = DEATHS.get(status)
    if not death:
        return status, None
    if result is None:
        return None
    code = result & 255
    if code == 0 and result != 0:
        code = 1
    return code, f"had ended with exit code {result} when its Wine process died by {death} (exit {status}) in its teardown"


def death_of(status):
    return f"its Wine process died by {DEATHS[status]} (exit {status}) before it had written its result"


def tags(paths):
    return procs.tags(paths.root, paths.scope)


def environment(paths=None, seat=None, say=None):
    """The environment of `seat` (by default the one KX_WINE_SEAT names),
    under KX_WINE_STATE's base, on KX_DISPLAY when that is given."""
    paths = paths or settings.Paths.of()
    seat = os.environ.get("KX_WINE_SEAT", "") if seat is None else seat
    return wineenv.Environment(paths.state(seat), tags(paths), user_display=os.environ.get("KX_DISPLAY") or None,
                               say=say)


class Run:
    """A program in a joined environment, with its output copied and its
    result file read. `stdout` (a descriptor) takes the program's output
    instead of this process's own; `new_session` puts it out of the
    terminal's reach."""

    def __init__(self, joined, argv, cwd=None, stdout=None, new_session=False):
        self.joined = joined
        self.argv = list(argv)
        self.cwd = cwd
        self.stdout = stdout
        self.new_session = new_session
        self.child = None

    def once(self):
        """Runs the program once; (exit status (128 + N for a death by signal
        N), the result it wrote or None)."""
        fd, result_path = tempfile.mkstemp(prefix="kx-wine-result.")
        os.close(fd)
        try:
            env = {"KX_RESULT_FILE": "Z:" + result_path.replace("/", "\\")}
            status = self._run(env)
            return status, read_result(Path(result_path).read_bytes())
        finally:
            with contextlib.suppress(OSError):
                os.unlink(result_path)

    def once_settled(self):
        """Runs the program once; its exit status, the result it wrote when
        its Wine process died in the teardown."""
        status, result = self.once()
        outcome = settled(status, result)
        return outcome[0] if outcome else status

    def _run(self, env):
        popen = dict(env=env, cwd=self.cwd, start_new_session=self.new_session)
        if self.stdout is not None:
            self.joined.spawn(["wine"] + self.argv, record=self._record, stdin=subprocess.DEVNULL,
                                           stdout=self.stdout, stderr=subprocess.STDOUT, **popen)
            return self._wait()
        if sys.stdout.isatty():
            self.joined.spawn(["wine"] + self.argv, record=self._record, **popen)
            return self._wait()
        # Wine starts its desktop process on the program's first window and it
        # inherits the program's output: were that CTest's pipe, CTest would
        # wait for the desktop to exit long after the test. So the program
        # writes to a file, copied out while it runs (a program that CTest
        # ends at its time limit has shown what it wrote until then).
        with tempfile.NamedTemporaryFile(prefix="kx-wine-run.") as out:
            self.joined.spawn(["wine"] + self.argv, record=self._record, stdin=subprocess.DEVNULL, stdout=out,
                                           stderr=subprocess.STDOUT, **popen)
            done = threading.Event()
            copier = threading.Thread(target=copy_out, args=(out.name, done), daemon=True)
            copier.start()
            try:
                return self._wait()
            finally:
                done.set()
                copier.join()

    def _record(self, child):
        self.child = child

    def _wait(self):
        status = procs.exit_status(self.child.wait())
        self.child = None
        return status

    def end(self):
        """The program ends (the caller was ended from outside): SIGTERM,
        then SIGKILL after a while."""
        child = self.child
        if not child:
            return
        with contextlib.suppress(ProcessLookupError):
            child.terminate()
        try:
            child.wait(PROGRAM_END_SECONDS)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()


def copy_out(path, done):
    """Copies what the file gets to standard output until `done` is set and
    all of it has been copied."""
    out = sys.stdout.buffer
    with open(path, "rb") as f:
        while True:
            finished = done.is_set()
            data = f.read(65536)
            if data:
                with contextlib.suppress(OSError):
                    out.write(data)
                    out.flush()
            elif finished:
                return
            else:
                done.wait(0.2)


def say(text):
    with contextlib.suppress(OSError):
        print(text, file=sys.stderr, flush=True)


def main(argv):
    test_program = bool(argv) and argv[0] == "--test"
    if test_program:
        argv = argv[1:]
    if not argv:
        say("usage: wine-run [--test] PROGRAM [ARGS...]")
        return 2
    paths = settings.Paths.of()
    program = os.path.basename(argv[0])
    signals = procs.Signals().install()
    run = None
    try:
        with environment(paths).join() as joined:
            run = Run(joined, argv)
            status, result = run.once()
            outcome = settled(status, result)
            if outcome:
                if outcome[1]:
                    say(f"wine-run: {program} {outcome[1]}")
                return outcome[0]
            first = death_of(status)
            if not test_program:
                # A program that writes no result (a sample) may well have
                # finished: the wineserver's kill of a slow teardown looks the same.
                say(f"wine-run: {program}: {first} (as after the wineserver's kill of a teardown that ran "
                    "late, or it writes none); it is not started again")
                return status
            say(f"wine-run: {program}: {first}; starting it a second time")
            status, result = run.once()
            outcome = settled(status, result)
            if outcome:
                if outcome[1]:
                    say(f"wine-run: {program} {outcome[1]}")
                status, second = outcome[0], f"ended with exit code {outcome[0]}"
            else:
                second = death_of(status) + " too"
                say(f"wine-run: {program}: the second run: {second}")
            note_second_start(paths, argv, first, second)
            return status
    except procs.Interrupted as stop:
        # Ended from outside (Ctrl-C on a pipe, SIGTERM, a closed terminal):
        # the program ends too.
        signals.shield()
        if run:
            run.end()
        return stop.code
    except (wineenv.EnvError, display.DisplayError, OSError) as error:
        say(f"wine-env: {error}")
        return 1


def note_second_start(paths, argv, first, second):
    log = os.environ.get("KX_SECOND_START_LOG") or str(paths.build / "wine-run-second-starts.log")
    try:
        with open(log, "a") as f:
            f.write(f"{datetime.now():%Y-%m-%d %H:%M:%S} {' '.join(argv)}: {first}; the second run: {second}\n")
    except OSError:
        say(f"wine-run: could not add to {log}")
