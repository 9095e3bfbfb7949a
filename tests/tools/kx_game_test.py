"""A game of one's own through ./kx as a user makes and runs one: ./kx new
writes it outside the checkout, ./kx run DIR builds it against the
checkout's kit and runs it as a sample runs (./kx picture finds it by its
name; KX_RUN_SECONDS closes it with its picture and exit code 0). Its
pictures go to the test's scratch folder, its environments are the test's
own."""
import os
import shutil
import tempfile
import time
import unittest
from pathlib import Path

from kx_harness import ROOT, Command, processes_naming, wait_until
from png_colour_share import shares

BACKGROUND = bytes((32, 48, 96))  # main.cpp's BackColorSet
PICTURE = bytes((255, 160, 32))  # the amber of Data/picture.bmp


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
        run = self.kx("run", f"run '{game}'", KX_RUN_SECONDS="20")
        shot = self.scratch.folder / "shown.png"

        def shown():
            return not run.running() or self.kx("picture", f"picture tester '{shot}'").wait(120) == 0
        self.assertTrue(wait_until(shown, 300, step=0.5) and run.running(), run.text)
        print(f"./kx new to the game's window: {time.monotonic() - began:.1f} s")
        self.assertEqual(run.wait(120), 0, run.text)
        self.assertTrue(run.said("tester closed its window and exited with code 0"), run.text)
        for picture in (shot, self.scratch.folder / "results" / "tester-run.png"):
            background, amber = shares(picture, [BACKGROUND, PICTURE])
            self.assertGreater(background, 50, f"{picture}: {background} % of the background")
            self.assertGreater(amber, 0, f"{picture}: none of its picture's amber")
        self.assertTrue((game / "build" / "tester.exe").is_file())
        self.assertFalse(list((ROOT / "build").glob("tester*")), "the game was built in the checkout")


if __name__ == "__main__":
    unittest.main()
