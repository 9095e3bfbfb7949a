"""A game of one's own through ./kx as a user makes and runs one: ./kx new
writes it outside the checkout, ./kx run DIR builds it against the
checkout's kit and runs it as a sample runs (./kx picture finds it by its
name; Ctrl-C closes it with its picture and exit code 0). Its
pictures go to the test's scratch folder, its environments are the test's
own."""
import os
import shutil
import tempfile
import time
import unittest
from pathlib import Path

from kx_harness import ROOT, Command, processes_naming, wait_until
from png_colour_share import near_counts

BACKGROUND = bytes((32, 48, 96))  # main.cpp's BackColorSet
PICTURE = bytes((255, 160, 32))  # the amber of Data/picture.bmp


def shown_as_drawn(picture):
    """The picture shows the game: mostly its background, and its picture
    (64 x 64, turned: most of it amber)."""
    (background, amber), total = near_counts(picture, [BACKGROUND, PICTURE])
    return background > total // 2 and amber > 1500


class Scratch:
    """Enough of a checkout for Command: a folder for its output."""

    def __init__(self):
        self.folder = Path(tempfile.mkdtemp(prefix="kx game test "))


class GameOfOnesOwn(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()
        self.addCleanup(lambda: shutil.rmtree(self.scratch.folder, ignore_errors=True))
        self.env = {"KX_WINE_STATE": str(self.scratch.folder / "env"),
                    "KX_RESULTS": str(self.scratch.folder / "results")}
        self.addCleanup(self.end_everything)

    def end_everything(self):
        for pid in processes_naming(str(self.scratch.folder)):
            try:
                os.kill(pid, 9)
            except OSError:
                pass

    def kx(self, name, words, **env):
        full = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "KX_DISPLAY", "KX_WINE_SEAT")}
        full.update(self.env, **env)
        return Command(self.scratch, name, f"./kx {words}", ROOT, full)

    def test_new_then_run(self):
        game = self.scratch.folder / "games" / "tester"
        began = time.monotonic()
        new = self.kx("new", f"new '{game}'")
        self.assertEqual(new.wait(60), 0, new.text)
        # It runs until Ctrl-C: a run of a set time may end before a loaded
        # machine has shown its window.
        run = self.kx("run", f"run '{game}'")
        shot = self.scratch.folder / "shown.png"

        def drawn():
            """A picture of the game's window shows what it draws."""
            if not run.running():
                return True
            if self.kx("picture", f"picture tester '{shot}'").wait(120) != 0:
                return False
            return shown_as_drawn(shot)
        self.assertTrue(wait_until(drawn, 300, step=0.5) and run.running(), run.text)
        print(f"./kx new to the game's window, drawn: {time.monotonic() - began:.1f} s")
        run.ctrl_c()
        self.assertEqual(run.wait(120), 0, run.text)
        self.assertTrue(run.said("tester closed its window and exited with code 0"), run.text)
        for picture in (shot, self.scratch.folder / "results" / "tester-run.png"):
            (background, amber), total = near_counts(picture, [BACKGROUND, PICTURE])
            self.assertTrue(shown_as_drawn(picture), f"{picture}: {background} of {total} pixels of the "
                            f"background, {amber} of its picture's amber")
        self.assertTrue((game / "build" / "tester.exe").is_file())
        self.assertFalse(list((ROOT / "build").glob("tester*")), "the game was built in the checkout")


if __name__ == "__main__":
    unittest.main()
