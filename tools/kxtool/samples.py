"""The sample programs: those the build lists in KX_SAMPLES
(samples/CMakeLists.txt; the other folders of samples/, such as common,
hold what they share), and which of them run."""
import re

from . import wineenv


def names(root):
    text = (root / "samples" / "CMakeLists.txt").read_text()
    match = re.search(r"^set\(KX_SAMPLES ([^)]*) CACHE ", text, re.M)
    return match.group(1).split() if match else []


def running(paths, table):
    """The samples whose programs run in the samples' environment (those of a
    ./kx run, and any sample program there, one whose ./kx run was ended
    outright too), in the build's order."""
    programs = {name.lower() for _, name in wineenv.processes_of(paths.state("run"), table).programs}
    return [s for s in names(paths.root) if f"{s}.exe" in programs]
