"""The KX_* settings, read once and checked before anything starts, and the
checkout's paths."""
import os
import re
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

# Setting -> (least value, what it sets), for the settings in numbers.
NUMBERS = {
    "KX_JOBS": (1, "build jobs at once (default: the machine's cores)"),
    "KX_RUN_SECONDS": (0, "./kx run closes its sample after N seconds"),
    "KX_CLOSE_SECONDS": (0, "seconds a sample has to exit after WM_CLOSE (default 10)"),
    "KX_FUZZ_SECONDS": (1, "seconds each fuzz target runs (default 30)"),
    "KX_FUZZ_JOBS": (1, "fuzz targets at once (default: the machine's cores)"),
}


class SettingError(Exception):
    """A setting that is refused; the command starts nothing and exits 2."""


def whole(name, value, least):
    """A setting in numbers: a whole decimal number (08 is 8) of at most nine
    digits and at least `least`; None when unset or empty."""
    if value is None or value == "":
        return None
    if not re.fullmatch(r"[0-9]{1,9}", value) or int(value, 10) < least:
        raise SettingError(f"{name}={value}: not a whole number of at least {least}")
    return int(value, 10)


def number(name, environ=None):
    environ = os.environ if environ is None else environ
    return whole(name, environ.get(name), NUMBERS[name][0])


def numbers(names, environ=None):
    """The given settings, each checked; the first refused raises."""
    return {name: number(name, environ) for name in names}


@dataclass(frozen=True)
class Paths:
    """Where the checkout keeps what: the builds, the Wine environments (one
    state folder per seat beside the base), the notes of its ./kx commands,
    and the results of ./kx run and ./kx picture."""

    root: Path
    state_base: Path
    results: Path = None  # KX_RESULTS: None keeps each result in its usual place

    @classmethod
    def of(cls, root=ROOT, environ=None):
        environ = os.environ if environ is None else environ
        root = Path(root)
        base = environ.get("KX_WINE_STATE") or str(root / "build" / "wine-env")
        results = environ.get("KX_RESULTS")
        return cls(root, Path(os.path.abspath(base)), Path(os.path.abspath(results)) if results else None)

    @property
    def build(self):
        return self.root / "build"

    @property
    def win(self):
        return self.build / "win"

    @property
    def native(self):
        return self.build / "native"

    @property
    def default_scope(self):
        """The environments are the checkout's own (not a test's, which sets
        KX_WINE_STATE): ./kx stop then ends everything of the checkout."""
        return self.state_base == self.build / "wine-env"

    @property
    def scope(self):
        return str(self.state_base)

    def state(self, seat=""):
        """The state folder of an environment: the base for the build's tools,
        the tests and the benchmark; beside it "-smoke" (the smoke runs),
        "-fullscreen" (the tests that go full screen) and "-run" (the samples
        of ./kx run)."""
        return Path(f"{self.state_base}-{seat}") if seat else self.state_base

    @property
    def notes(self):
        return self.build / ".kx-commands"

    @property
    def stop_lock(self):
        return self.build / ".kx-stop.lock"

    def run_picture(self, sample, beside=None):
        """Where ./kx run saves the picture it takes as it closes a sample (a
        game's: `beside` it, in its build folder)."""
        folder = self.results or beside or self.win / "samples" / sample
        return folder / f"{sample}-run.png"

    def default_picture(self):
        return (self.results or self.build) / "picture.png"

    def relative(self, path):
        """A path for people: relative to the checkout when inside it."""
        try:
            return str(Path(path).relative_to(self.root))
        except ValueError:
            return str(path)
