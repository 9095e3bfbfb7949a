"""tools/gtest-repeat: repeats a GoogleTest program's tests by count and by
time, with the repeat GoogleTest supports: --gtest_repeat, which with
shuffling gives each repeat a new seed and order. GoogleTest's repeat knows
no time, so the program is started once or more, each start repeating its
tests as often as the time left is expected to allow.

    gtest-repeat MAX MIN SECONDS COMMAND [ARGS...]

runs COMMAND ARGS --gtest_repeat=N until MAX repeats are done, or MIN are
done and SECONDS have passed: the first start makes MIN repeats, each
further one as many as fit in the time left at the pace of those before (at
least one, at most what is left to MAX). A loaded machine still makes MIN
repeats, an idle one all MAX. It stops at the first start that fails and
returns that start's status. Bounds under which nothing would run, that are
not whole numbers, or that are larger than it takes (1 <= MIN <= MAX <=
999999999, 1 <= SECONDS <= 999999) are refused with exit 2 before anything
starts: a run that ran nothing is no pass.
"""
import re
import subprocess
import sys
import time

from . import procs

GREATEST_COUNT = 999999999
GREATEST_SECONDS = 999999


class Usage(Exception):
    pass


def bound(name, text, greatest):
    """The bound as a decimal number (08 is 8); Usage when it is none or
    larger than `greatest` (its digits are counted first)."""
    match = re.fullmatch(r"0*([0-9]+)", text)
    if not match:
        raise Usage(f"gtest-repeat: {name} '{text}' is not a whole number")
    digits = match.group(1)
    if len(digits) > len(str(greatest)) or int(digits) > greatest:
        raise Usage(f"gtest-repeat: {name} '{text}' is too large (at most {greatest})")
    return int(digits)


def bounds(args):
    """(MAX, MIN, SECONDS) from the first three arguments."""
    most = bound("MAX", args[0], GREATEST_COUNT)
    least = bound("MIN", args[1], GREATEST_COUNT)
    seconds = bound("SECONDS", args[2], GREATEST_SECONDS)
    if least < 1:
        raise Usage(f"gtest-repeat: MIN {least} is below 1")
    if most < least:
        raise Usage(f"gtest-repeat: MAX {most} is below MIN {least}")
    if seconds < 1:
        raise Usage(f"gtest-repeat: SECONDS {seconds} is below 1")
    return most, least, seconds


def next_batch(most, seconds, done, spent_ms):
    """How many repeats the next start makes (0: none): as many as fit in the
    time left at the pace so far, rounded up (the last start may end a
    little after the time, never far), at least one, at most what is left."""
    left = seconds * 1000 - spent_ms
    if done >= most or left <= 0:
        return 0
    batch = (left * done + spent_ms - 1) // max(spent_ms, 1)
    return min(max(batch, 1), most - done)


def seconds_of(ms):
    return f"{ms // 1000}.{ms % 1000 // 100} s"


def say(text, stream=sys.stdout):
    print(text, file=stream, flush=True)


def main(args):
    try:
        if len(args) < 4:
            raise Usage(None)
        most, least, seconds = bounds(args)
    except Usage as error:
        if error.args[0]:
            say(error.args[0], sys.stderr)
        say("usage: gtest-repeat MAX MIN SECONDS COMMAND [ARGS...]", sys.stderr)
        say(f"  (whole numbers, 1 <= MIN <= MAX <= {GREATEST_COUNT}, 1 <= SECONDS <= {GREATEST_SECONDS})",
            sys.stderr)
        return 2
    command = args[3:]
    signals = procs.Signals().install()
    begin = time.monotonic()
    elapsed = lambda: int((time.monotonic() - begin) * 1000)
    done = starts = 0
    batch = least
    child = None
    try:
        while batch > 0:
            starts += 1
            say(f"gtest-repeat: start {starts}: repeats {done + 1} to {done + batch} of at most {most} "
                f"({seconds_of(elapsed())} so far)")
            with procs.signals_deferred():
                child = subprocess.Popen(command + [f"--gtest_repeat={batch}"])
            status = procs.exit_status(child.wait())
            child = None
            done += batch
            spent = elapsed()
            if status != 0:
                say(f"gtest-repeat: start {starts} failed (exit {status}); {done} repeats in {seconds_of(spent)}",
                    sys.stderr)
                return status
            batch = next_batch(most, seconds, done, spent)
        say(f"gtest-repeat: {done} repeats in {starts} starts, {seconds_of(spent)}")
        return 0
    except procs.Interrupted as stop:
        # Ended from outside (CTest's time limit): the start in hand ends too.
        signals.shield()
        if child:
            child.terminate()
            try:
                child.wait(10)
            except subprocess.TimeoutExpired:
                child.kill()
        return stop.code
