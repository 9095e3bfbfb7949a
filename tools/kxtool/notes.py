"""The checkout's ./kx commands. Each command, once accepted, notes itself in
build/.kx-commands/PID.json (its start time, what it was asked, the scope of
its Wine environments) and removes the note as it ends; every process it
starts carries its identity (procs.TAG_OWNER). So what a command killed
outright left running is found by that identity, and ./kx stop finds the
commands that run.

Two locks order a command's start against the others:
  build/.kx-stop.lock         ./kx stop holds it alone while it works; a
                              command takes it shared to note itself, so
                              one that comes meanwhile waits for the stop
                              to end and is then left alone
  build/.kx-commands/lock     the look at the others and the note, as one
"""
import contextlib
import json
import os
import shlex
from dataclasses import dataclass
from pathlib import Path

from . import files, procs, wineenv

TEST_RUNS = ("test", "pictures")


class Refused(Exception):
    """The command is refused before it starts anything (exit 2)."""


@dataclass(frozen=True)
class Note:
    pid: int
    start: int
    argv: tuple  # what the command was asked: ("run", "draw2d_sample")
    scope: str  # the base of the Wine environments it uses
    kind: str  # the command's word
    sample: str = None  # the sample a ./kx run runs

    @property
    def ident(self):
        return procs.ident(self.pid, self.start)

    def alive(self):
        return procs.alive(self.pid, self.start)

    @property
    def what(self):
        return "./kx " + " ".join(shlex.quote(a) for a in self.argv)

    def to_json(self):
        return {"pid": self.pid, "start": self.start, "argv": list(self.argv), "scope": self.scope,
                "kind": self.kind, "sample": self.sample}

    @classmethod
    def from_json(cls, value):
        try:
            note = cls(int(value["pid"]), int(value["start"]), tuple(str(a) for a in value["argv"]),
                       str(value["scope"]), str(value["kind"]), value.get("sample"))
        except (KeyError, TypeError, ValueError):
            return None
        return note if note.sample is None or isinstance(note.sample, str) else None


def read_all(folder):
    notes = []
    with contextlib.suppress(FileNotFoundError):
        for name in sorted(os.listdir(folder)):
            if name.endswith(".json") and name[:-5].isdigit():
                note = Note.from_json(files.read_json(os.path.join(folder, name)) or {})
                if note and str(note.pid) == name[:-5]:
                    notes.append(note)
    return notes


def path_of(folder, note):
    return os.path.join(folder, f"{note.pid}.json")


def remove(folder, note):
    """Removes the note when it is still this one (the id may be another's
    note by now)."""
    path = path_of(folder, note)
    value = files.read_json(path)
    if value and Note.from_json(value) == note:
        with contextlib.suppress(FileNotFoundError):
            os.unlink(path)


# --- What the notes and the processes decide (pure) -----------------------

def owned(note, table):
    """The processes the command started that run now: those carrying its
    identity, but Wine's own (its services carry the identity of whichever
    program started them first, and serve the environment, not the
    command)."""
    return [p for p in table if p.env.get(procs.TAG_OWNER) == note.ident and not wineenv.wine_own(p.argv)
            and not wineenv.is_server(p)]


def live(note, table, alive=None):
    """The command runs, or something it started does."""
    return (note.alive() if alive is None else alive(note)) or bool(owned(note, table))


def refusal(kind, sample, scope, notes, table, run_state, alive=None):
    """Why a command of `kind` (and `sample`, for run) may not start beside
    what runs now; None when it may. `alive(note)` tells whether a noted
    command itself still runs."""
    alive = alive or Note.alive
    if kind == "run":
        for note in notes:
            if note.kind == "run" and note.sample == sample and note.scope == scope and alive(note):
                return (f"{sample} already runs from this checkout (./kx run, process {note.pid}); "
                        "close it first (the other samples may run beside it)")
        running = {name.lower() for _, name in wineenv.processes_of(run_state, table).programs}
        if f"{sample}.exe".lower() in running:
            return (f"{sample} already runs from this checkout, and the ./kx run that started it has "
                    "ended: end it with ./kx stop (the other samples may run beside it)")
    if kind in TEST_RUNS:
        for note in notes:
            if note.kind not in TEST_RUNS:
                continue
            if alive(note):
                return f"another {note.what} (process {note.pid}) runs in this checkout; wait for it to end"
            if owned(note, table):
                return (f"the test run of a {note.what} that was ended outright (process {note.pid}) "
                        "still runs; wait for it to end, or end it with ./kx stop")
    return None


def stale(notes, table, alive=None):
    """Notes of commands that have ended, with nothing they started left."""
    return [n for n in notes if not live(n, table, alive)]


# --- Noting a command -----------------------------------------------------------

@contextlib.contextmanager
def noted(paths, kind, argv, sample=None, say=None):
    """Notes this process as a ./kx command of `kind` for the block, once
    no refusal holds (Refused otherwise, with nothing noted); its children
    carry its identity from then on."""
    say = say or (lambda text: None)
    folder = str(paths.notes)
    with files.flock(str(paths.stop_lock), shared=True, waiting=lambda: say(
            "kx: ./kx stop is ending this checkout's commands; waiting for it to end")):
        with files.flock(os.path.join(folder, "lock")):
            notes = read_all(folder)
            table = procs.snapshot()
            why = refusal(kind, sample, paths.scope, notes, table, str(paths.state("run")))
            if why:
                raise Refused(why)
            for note in stale(notes, table):
                remove(folder, note)
            me = Note(os.getpid(), procs.start_of(os.getpid()), tuple(argv), paths.scope, kind, sample)
            files.put_json(path_of(folder, me), me.to_json())
    os.environ.update(procs.tags(paths.root, paths.scope), **{procs.TAG_OWNER: me.ident})
    try:
        yield me
    finally:
        remove(folder, me)
