"""Processes as /proc shows them, the process groups a command starts and
ends, and the signals that end a command.

A process is known by its id and its start time together (`Proc.ident`): an
id alone may be another process's once the first has ended.
"""
import contextlib
import os
import select
import signal
import subprocess
import time
from dataclasses import dataclass, field

# The environment names that tag every process the tool starts, so that
# ./kx stop finds them whoever started them and whatever became of that:
# the checkout (with the checkouts of the commands it runs under, a line
# each: a test of the tool runs ./kx in a checkout of its own), the scope
# (the folder of the Wine environments it uses) and the ./kx command that
# owns it ("PID.START"). The servers of an environment carry its state folder
# and no owner: they belong to whoever uses them.
TAG_CHECKOUT = "KX_CHECKOUT"
TAG_SCOPE = "KX_SCOPE"
TAG_OWNER = "KX_OWNER"
TAG_ENV = "KX_ENV"

def checkouts(env):
    """The checkouts a process was started under, its own first."""
    return [c for c in env.get(TAG_CHECKOUT, "").split("\n") if c]


def tags(root, scope, env=None):
    """The tags of what a command of checkout `root` starts (env: the
    command's own environment, whose checkouts stay on the list)."""
    env = os.environ if env is None else env
    chain = [str(root)] + [c for c in checkouts(env) if c != str(root)]
    return {TAG_CHECKOUT: "\n".join(chain), TAG_SCOPE: str(scope)}


SIGNAL_NAMES = {signal.SIGINT: "SIGINT", signal.SIGTERM: "SIGTERM", signal.SIGHUP: "SIGHUP",
                signal.SIGKILL: "SIGKILL", signal.SIGABRT: "SIGABRT", signal.SIGSEGV: "SIGSEGV",
                signal.SIGBUS: "SIGBUS"}


@dataclass(frozen=True)
class Proc:
    pid: int
    ppid: int
    pgid: int
    start: int  # clock ticks since boot
    comm: str
    argv: tuple = ()
    env: dict = field(default_factory=dict, compare=False, hash=False)

    @property
    def ident(self):
        return ident(self.pid, self.start)


def ident(pid, start):
    return f"{pid}.{start}"


def parse_stat(text):
    """(state, ppid, pgid, start) from the text of /proc/PID/stat; the
    command name, which may hold spaces and parentheses, ends at the last
    ')'."""
    head, _, rest = text.rpartition(")")
    fields = rest.split()
    if not head or len(fields) < 20:
        raise ValueError("not a stat line")
    return fields[0], int(fields[1]), int(fields[2]), int(fields[19])


def _read(path, binary=False):
    with open(path, "rb" if binary else "r") as f:
        return f.read()


def stat_of(pid):
    """(state, ppid, pgid, start) of a process, or None when there is none or
    it has ended and waits to be reaped (such a process holds nothing)."""
    try:
        state, ppid, pgid, start = parse_stat(_read(f"/proc/{pid}/stat"))
    except (OSError, ValueError):
        return None
    return None if state in ("Z", "X", "x") else (state, ppid, pgid, start)


def start_of(pid):
    stat = stat_of(pid)
    return stat[3] if stat else None


def alive(pid, start):
    return start is not None and start_of(pid) == start


def parse_environ(data):
    env = {}
    for item in data.split(b"\0"):
        name, sep, value = item.partition(b"=")
        if sep:
            env[name.decode("utf-8", "surrogateescape")] = value.decode("utf-8", "surrogateescape")
    return env


def parse_cmdline(data):
    return tuple(a.decode("utf-8", "surrogateescape") for a in data.split(b"\0")[:-1]) if data else ()


def read_proc(pid, with_env=True):
    """The process as /proc shows it now, or None (gone, a zombie, or not
    ours to read)."""
    stat = stat_of(pid)
    if not stat:
        return None
    try:
        comm = _read(f"/proc/{pid}/comm").rstrip("\n")
        argv = parse_cmdline(_read(f"/proc/{pid}/cmdline", binary=True))
        env = parse_environ(_read(f"/proc/{pid}/environ", binary=True)) if with_env else {}
    except OSError:
        return None
    return Proc(pid, stat[1], stat[2], stat[3], comm, argv, env)


def snapshot(with_env=True):
    """Every process that can be read, as it is now (processes that end
    while it reads are left out)."""
    table = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            proc = read_proc(int(name), with_env)
            if proc:
                table.append(proc)
    return table


def ancestors(pid, table):
    """The ids of the process and of those it descends from, in the table."""
    parent = {p.pid: p.ppid for p in table}
    chain = set()
    while pid and pid not in chain:
        chain.add(pid)
        pid = parent.get(pid, 0)
    return chain


# --- Waiting for processes to end ----------------------------------------

def _pidfd(pid, start):
    """A descriptor that becomes readable once the process has ended; None
    when it has ended already."""
    try:
        fd = os.pidfd_open(pid)
    except ProcessLookupError:
        return None
    # The id may have been taken by another process since it was read.
    if start_of(pid) != start:
        os.close(fd)
        return None
    return fd


def wait_ended(procs, timeout):
    """Waits until all of (pid, start) have ended, `timeout` seconds at most;
    returns those still running then."""
    fds = {}
    try:
        for pid, start in procs:
            fd = _pidfd(pid, start)
            if fd is not None:
                fds[fd] = (pid, start)
        deadline = time.monotonic() + timeout
        while fds:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            ready, _, _ = select.select(list(fds), [], [], left)
            for fd in ready:
                os.close(fd)
                del fds[fd]
        return [fds[fd] for fd in fds]
    finally:
        for fd in fds:
            os.close(fd)


def end_processes(procs, grace, sig=signal.SIGTERM):
    """Sends `sig` to each of (pid, start) that still runs, waits `grace`
    seconds for them to end and kills those left; returns the ones killed."""
    for pid, start in procs:
        if alive(pid, start):
            with contextlib.suppress(ProcessLookupError, PermissionError):
                os.kill(pid, sig)
    left = wait_ended(procs, grace)
    for pid, start in left:
        if alive(pid, start):
            with contextlib.suppress(ProcessLookupError, PermissionError):
                os.kill(pid, signal.SIGKILL)
    wait_ended(left, 5)
    return left


def group_members(pgid, table=None):
    return [(p.pid, p.start) for p in (table if table is not None else snapshot(with_env=False))
            if p.pgid == pgid]


def end_groups(pgids, grace):
    """Ends process groups: SIGTERM to each, `grace` seconds for their
    processes to end, then SIGKILL to what is left (processes that joined a
    group meanwhile included)."""
    for pgid in pgids:
        with contextlib.suppress(ProcessLookupError, PermissionError):
            os.killpg(pgid, signal.SIGTERM)
    table = snapshot(with_env=False)
    wait_ended([m for pgid in pgids for m in group_members(pgid, table)], grace)
    table = snapshot(with_env=False)
    left = {pgid: group_members(pgid, table) for pgid in pgids}
    for pgid in (pgid for pgid, members in left.items() if members):
        with contextlib.suppress(ProcessLookupError, PermissionError):
            os.killpg(pgid, signal.SIGKILL)
    wait_ended([m for members in left.values() for m in members], 5)


def exit_status(returncode):
    """A child's status as a shell gives it: 128 + N for a death by signal N."""
    return 128 - returncode if returncode < 0 else returncode


# --- Signals ---------------------------------------------------------------

class Interrupted(BaseException):
    """A signal ends the command: raised once, by the first INT, TERM or HUP;
    the command's exit code is 128 + the signal."""

    def __init__(self, signum):
        super().__init__(SIGNAL_NAMES.get(signum, str(signum)))
        self.signum = signum

    @property
    def code(self):
        return 128 + self.signum


class Signals:
    """INT, TERM and HUP: the first one ends the command through its own way
    out (Interrupted, so that every `finally` runs); later ones are only
    noted, so that nothing cuts the way out short. While `noting()`, none
    raises: a command that waits on `wakeup` looks at `received` itself.
    A HUP means the terminal has gone: the command's output goes nowhere
    from then on, rather than failing."""

    HANDLED = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)

    def __init__(self):
        self.received = []
        self._raising = True
        self._read, self._write = os.pipe()
        os.set_blocking(self._write, False)
        os.set_blocking(self._read, False)

    def install(self):
        for signum in self.HANDLED:
            signal.signal(signum, self._on_signal)
        return self

    @property
    def wakeup(self):
        """A descriptor that turns readable when a signal arrives."""
        return self._read

    def drain(self):
        with contextlib.suppress(BlockingIOError):
            while os.read(self._read, 64):
                pass

    def first(self):
        return self.received[0] if self.received else None

    def _on_signal(self, signum, frame):
        if signum == signal.SIGHUP:
            quiet_output()
        self.received.append(signum)
        with contextlib.suppress(BlockingIOError, OSError):
            os.write(self._write, b"s")
        if self._raising:
            self._raising = False
            if _deferring:
                _deferred.append(signum)
            else:
                raise Interrupted(signum)

    @contextlib.contextmanager
    def noting(self):
        was, self._raising = self._raising, False
        try:
            yield self
        finally:
            self._raising = was and not self.received

    def shield(self):
        """From now on signals are only noted (the command is on its way out)."""
        self._raising = False


def quiet_output():
    """The command's output goes to /dev/null from now on (its terminal has
    gone: writing there would fail)."""
    with contextlib.suppress(OSError):
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(null, 1)
        os.dup2(null, 2)
        os.close(null)


_deferring = 0  # depth of signals_deferred() blocks
_deferred = []  # the signal whose Interrupted waits for the outermost block's end


@contextlib.contextmanager
def signals_deferred():
    """No Interrupted leaves the block: a process started here is recorded
    before one can. The signal is handled all the same, and its Interrupted
    raised as the block ends. (A blocked signal mask would do as much, but
    the programs started inside would inherit it, and could then not be
    ended but by SIGKILL.)"""
    global _deferring
    _deferring += 1
    try:
        yield
    finally:
        _deferring -= 1
        waiting = list(_deferred) if not _deferring else []
        if not _deferring:
            _deferred.clear()
    if waiting:
        raise Interrupted(waiting[0])


# --- Process groups a command starts ---------------------------------------

class Groups:
    """The process groups a command has started; `end_all` ends those still
    running (the command's way out). A group outlives its leader while any of
    its processes runs, and its id stays its own as long as it does."""

    def __init__(self, grace=15):
        self._leaders = []
        self.grace = grace
        self.closed = False

    def start(self, argv, **popen):
        """Starts argv as the leader of a new process group (in the caller's
        session: the terminal's Ctrl-C reaches the command only, which ends
        the group on its way out)."""
        popen.setdefault("process_group", 0)
        if self.closed:
            raise RuntimeError("the command is ending: nothing more starts")
        with signals_deferred():
            child = subprocess.Popen(argv, **popen)
            self._leaders.append(child)
        return child

    def run(self, argv, **popen):
        """Starts argv in a group of its own and waits for it; its status."""
        child = self.start(argv, **popen)
        try:
            return exit_status(child.wait())
        finally:
            self.forget(child)

    def forget(self, child):
        """The group led by `child` has ended and been waited for."""
        if child.returncode is not None and not group_members(child.pid):
            with contextlib.suppress(ValueError):
                self._leaders.remove(child)

    def end_all(self):
        self.closed = True
        leaders, self._leaders = self._leaders, []
        end_groups([child.pid for child in leaders], self.grace)
        for child in leaders:
            with contextlib.suppress(Exception):
                child.wait(timeout=5)
