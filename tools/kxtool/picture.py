"""The picture tool (build/win/tools/kx_window_picture.exe), run in the
samples' environment: the picture of a sample's window, and its close.

The tool runs in a session of its own: no Ctrl-C from the terminal reaches
it, so a close once begun goes to its end.
"""
import os
import re
import subprocess
import tempfile
from pathlib import Path

from . import winerun

SAVED = 0  # the exit codes of kx_window_picture
NOT_SAVED = 1
NO_WINDOW = 3


def tool(paths):
    return paths.win / "tools" / "kx_window_picture.exe"


def run_tool(paths, arguments, cwd, start):
    """Runs the tool with `arguments` in the samples' environment (started
    when `start`); (exit code, what it said)."""
    with winerun.environment(paths, "run").join(start=start) as joined:
        with tempfile.NamedTemporaryFile(prefix="kx-picture.") as out:
            status = winerun.Run(joined, [str(tool(paths))] + arguments, cwd=cwd,
                                 stdout=out.fileno(), new_session=True).once_settled()
            said = Path(out.name).read_text(errors="replace").replace("\r", "").strip()
    return status, said


def take(paths, sample, file, close=False, start=False):
    """Saves the client area of SAMPLE's window (the library's window of
    SAMPLE.exe) as `file` (PNG); with close=True the window is then sent
    WM_CLOSE, picture or not. (exit code, message): SAVED, NOT_SAVED or
    NO_WINDOW (nothing posted then)."""
    file = Path(file)
    file.parent.mkdir(parents=True, exist_ok=True)
    # The tool, run in the file's folder, names the file alone.
    arguments = ["--program", f"{sample}.exe"] + (["--close"] if close else []) + [file.name]
    status, said = run_tool(paths, arguments, str(file.parent), start)
    size = re.search(r"\((\d+x\d+)\)$", said)
    if status == SAVED and size:
        return status, f"kx: saved {sample}'s window ({size.group(1)}) as {file}"
    return status, said


def close_only(paths, sample):
    """Sends SAMPLE's window WM_CLOSE; NO_WINDOW when it has none."""
    return run_tool(paths, ["--program", f"{sample}.exe", "--close-only"], str(paths.root), True)[0]
