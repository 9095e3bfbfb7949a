"""The sample programs: those the build lists in KX_SAMPLES
(samples/CMakeLists.txt; the other folders of samples/, such as common,
hold what they share), and which programs of ./kx run run."""
import re

from . import wineenv


def names(root):
    text = (root / "samples" / "CMakeLists.txt").read_text()
    match = re.search(r"^set\(KX_SAMPLES ([^)]*) CACHE ", text, re.M)
    return match.group(1).split() if match else []


def running(paths, table):
    """The programs that run in the samples' environment, by name: the
    samples and games of ./kx run (one whose ./kx run was ended outright
    too), the samples in the build's order first. The picture tool is none
    of them."""
    programs = {name[:-4] for _, name in wineenv.processes_of(paths.state("run"), table).programs
                if name.lower().endswith(".exe") and name.lower() != "kx_window_picture.exe"}
    lowered = {p.lower(): p for p in programs}
    ordered = [s for s in names(paths.root) if s.lower() in lowered]
    return ordered + sorted(p for p in programs if p not in ordered)
