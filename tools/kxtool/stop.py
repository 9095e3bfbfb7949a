"""./kx stop: ends what runs of the checkout, and says what.

First the ./kx commands that run, each by SIGTERM, as a user's would end it
(a sample is closed as Ctrl-C closes it, with its picture); then whatever
of the checkout is left: what commands killed outright left running, the
programs run by hand through tools/wine-run, and the Wine environments with
what runs in them. "Of the checkout" is every process the tool started
there (procs.TAG_CHECKOUT), whoever started it and wherever its environment
lives (a test's own, under the temporary folder, too), and every process of
the checkout's environments. A command whose Wine environments are not the
checkout's own (KX_WINE_STATE, as the tests of the tool set it) stops only
what runs with those.
"""
import contextlib
import os
import time
from dataclasses import dataclass, field
from pathlib import Path

from . import files, notes, procs, wineenv

COMMAND_END_SECONDS = 60
LEFT_END_SECONDS = 10
AGAIN = 3  # rounds for what starts as the rest is ended


@dataclass
class Plan:
    commands: list = field(default_factory=list)  # Notes of ./kx commands that run
    left: list = field(default_factory=list)  # (Note, [Proc]) of commands that ended
    environments: list = field(default_factory=list)  # (state folder, wineenv.Processes)
    others: list = field(default_factory=list)  # [Proc] of the checkout, of no command or environment

    @property
    def empty(self):
        return not (self.commands or self.left or self.environments or self.others)

    @property
    def processes(self):
        """What it ends but the commands."""
        return [p for _, proc_list in self.left for p in proc_list] + self.others + \
            [p for _, found in self.environments for p in found.all]


def in_scope(proc, paths):
    if paths.default_scope:
        return str(paths.root) in procs.checkouts(proc.env)
    return proc.env.get(procs.TAG_SCOPE) == paths.scope


def state_folders(paths):
    """The environments' state folders of the scope on disk."""
    base = paths.state_base
    found = [base] if (base / "prefix").is_dir() else []
    with contextlib.suppress(OSError):
        found += sorted(p for p in base.parent.glob(base.name + "-*") if (p / "prefix").is_dir())
    return found


def plan(paths, note_list, table, me, folders=(), alive=None):
    """What ./kx stop ends (pure: from the notes, the process table and the
    scope's state folders on disk). `me` is the stopping process: it and
    those it descends from are never ended."""
    alive = alive or notes.Note.alive
    spared = procs.ancestors(me, table)
    table = [p for p in table if p.pid not in spared]
    scoped = [n for n in note_list if paths.default_scope or n.scope == paths.scope]
    result = Plan(commands=[n for n in scoped if n.pid not in spared and alive(n)])
    mine = [p for p in table if in_scope(p, paths)]

    # The environments: the scope's folders on disk, and those that its
    # processes name (a test's environment under the temporary folder).
    states = {str(s) for s in folders}
    for p in mine:
        prefix = p.env.get("WINEPREFIX", "")
        if prefix.endswith("/prefix"):
            states.add(prefix[: -len("/prefix")])
        if p.env.get(procs.TAG_ENV):
            states.add(p.env[procs.TAG_ENV])
    # The commands that run end what they started themselves.
    taken = {n.pid for n in result.commands}
    for state in sorted(states):
        found = wineenv.processes_of(state, table)
        if found.all:
            result.environments.append((state, found))
            taken.update(p.pid for p in found.all)

    running = {n.ident for n in result.commands}
    for note in scoped:
        if note.ident in running:
            continue
        left = [p for p in notes.owned(note, mine) if p.pid not in taken]
        if left:
            result.left.append((note, left))
            taken.update(p.pid for p in left)
    # Processes of live commands end with them; the rest is nobody's.
    result.others = [p for p in mine if p.pid not in taken and p.env.get(procs.TAG_OWNER) not in running]
    return result


def names_of(proc_list):
    """What runs, for people: the Windows programs when there are any, else
    the processes' names; each once."""
    programs = sorted({wineenv.windows_program(p.argv) for p in proc_list} - {None})
    return " ".join(programs or sorted({p.comm for p in proc_list}))


def end_rest(paths, rest, say, quiet=False):
    """Ends what a plan holds but its commands, saying what (unless `quiet`)."""
    left_procs = [p for _, proc_list in rest.left for p in proc_list]
    if not quiet:
        for note, proc_list in rest.left:
            say(f"kx: stopping what {note.what} (process {note.pid}, ended) left running: {names_of(proc_list)}")
        if rest.others:
            say(f"kx: stopping what else of this checkout runs: {names_of(rest.others)}")
    # The process groups that ended commands started go first, each as a
    # whole: a test run ends at once, not one process at a time while the
    # rest starts the next.
    leaders = {p.pid for p in left_procs}
    procs.end_groups(sorted({p.pgid for p in left_procs if p.pgid in leaders}), LEFT_END_SECONDS)
    procs.end_processes([(p.pid, p.start) for p in left_procs + rest.others], LEFT_END_SECONDS)
    for state, found in rest.environments:
        if not quiet:
            where = paths.relative(state)
            programs = names_of([p for p, _ in found.programs])
            say(f"kx: stopping the Wine environment {where}" + (f" and what runs there: {programs}" if programs else ""))
        wineenv.Environment(state, {}).stop(wineenv.processes_of(state, procs.snapshot()))


def run(paths, say):
    """./kx stop; its exit code."""
    folder = str(paths.notes)
    with files.flock(str(paths.stop_lock), waiting=lambda: say("kx: another ./kx stop runs; waiting for it")):
        first = plan(paths, notes.read_all(folder), procs.snapshot(), os.getpid())
        for note in first.commands:
            say(f"kx: stopping {note.what} (process {note.pid})")
            with contextlib.suppress(ProcessLookupError):
                os.kill(note.pid, 15)
        # A sample's close takes its picture and gives the program its time.
        left = procs.wait_ended([(n.pid, n.start) for n in first.commands], COMMAND_END_SECONDS)
        for pid, start in left:
            note = next(n for n in first.commands if n.pid == pid)
            say(f"kx: {note.what} (process {pid}) did not end within {COMMAND_END_SECONDS} s: ended outright")
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, 9)
        procs.wait_ended(left, 5)

        def look():
            return plan(paths, notes.read_all(folder), procs.snapshot(), os.getpid(), state_folders(paths))

        rest = look()
        end_rest(paths, rest, say)
        # No command of the checkout starts while the stop holds its lock,
        # but a program may start another as it is ended: what is there once
        # all has been ended is ended in turn.
        for _ in range(AGAIN):
            again = look()
            if not again.processes:
                break
            say(f"kx: stopping what started while the stop worked: {names_of(again.processes)}")
            end_rest(paths, again, say, quiet=True)
        else:
            left = look().processes
            if left:
                say(f"kx: still running: {names_of(left)} (processes {' '.join(str(p.pid) for p in left)})")
                return 1
        for note in notes.stale(notes.read_all(folder), procs.snapshot()):
            notes.remove(folder, note)
        if first.empty and rest.empty:
            say("kx: nothing of this checkout runs")
    return 0
