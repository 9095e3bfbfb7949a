"""Pictures of covered samples taken at once: with three samples running,
one window over another, two ./kx picture at the same moment each save its
own sample's window and leave the windows stacked as they were."""
import re
import subprocess
import unittest

from kx_harness import Checkout, wait_until
from png_colour_share import shares

# What each sample shows most of: its background.
BACKGROUND = {"draw2d_sample": bytes.fromhex("404080"), "toon_sample": bytes.fromhex("808080"),
              "obj2d_sample": bytes.fromhex("000000")}
ROUNDS = 3


def stacking(display):
    """The top-level windows that the display shows (mapped, some of them on
    the screen), top first. (Wine keeps 1x1 helper windows off the screen,
    which no Win32 call restacks.)"""
    out = subprocess.run(["xwininfo", "-root", "-children"], env={"DISPLAY": display}, capture_output=True,
                         text=True).stdout
    shown = []
    for window, w, h, x, y in re.findall(r"^\s+(0x[0-9a-f]+) .*\s(\d+)x(\d+)([+-]-?\d+)([+-]-?\d+)\s", out, re.M):
        x, y = int(x.lstrip("+")), int(y.lstrip("+"))
        on_screen = x + int(w) > 0 and y + int(h) > 0 and int(w) * int(h) > 1
        info = subprocess.run(["xwininfo", "-id", window], env={"DISPLAY": display}, capture_output=True,
                              text=True).stdout
        if on_screen and "Map State: IsViewable" in info:
            shown.append(window)
    return shown


class PicturesAtOnce(unittest.TestCase):
    def test_two_pictures_of_covered_samples_at_once(self):
        checkout = Checkout(samples=BACKGROUND, picture_tool=True)
        self.addCleanup(checkout.close)
        runs = {}
        for sample in BACKGROUND:
            runs[sample] = checkout.start(sample, f"./kx run {sample}")
            self.assertTrue(wait_until(lambda: not runs[sample].running() or checkout.run(
                "shown", f"./kx picture {sample} shown.png", timeout=120).rc == 0, 240, step=1), runs[sample].text)
            self.assertTrue(runs[sample].running(), runs[sample].text)
        display = re.search(r"private Xvfb display (:\d+)", runs["draw2d_sample"].text).group(1)
        before = stacking(display)
        for n in range(ROUNDS):
            with self.subTest(round=n):
                takes = {sample: checkout.start(f"{sample}-{n}", f"./kx picture {sample} {sample}-{n}.png")
                         for sample in ("toon_sample", "draw2d_sample")}
                for sample, take in takes.items():
                    self.assertEqual(take.wait(120), 0, take.text)
                    picture = checkout.root / f"{sample}-{n}.png"
                    own, other = shares(picture, [BACKGROUND[sample],
                                                  BACKGROUND["toon_sample" if sample != "toon_sample" else
                                                             "draw2d_sample"]])
                    self.assertGreaterEqual(own, 50, f"{picture}: {own} % of {sample}'s background")
                    self.assertLessEqual(other, 5, f"{picture}: {other} % of the other's background")
                self.assertEqual(stacking(display), before, "the pictures changed the stacking of the windows")
        for run in runs.values():
            run.ctrl_c()
        for sample, run in runs.items():
            self.assertEqual(run.wait(120), 0, run.text)


if __name__ == "__main__":
    unittest.main()
