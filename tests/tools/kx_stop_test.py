"""./kx stop against what runs of a checkout: the samples of ./kx run are
closed as Ctrl-C closes them, each with its picture; a command started while
the stop works is left whole (it waits, then runs); and what runs of a
./kx command killed outright in Wine environments of its own (as a test of
the tool keeps them, under the temporary folder) is ended too."""
import os
import signal
import time
import unittest

from kx_harness import Checkout, described, processes_naming, wait_until

SAMPLES = ("draw2d_sample", "toon_sample", "obj2d_sample", "shadow_sample")
# Samples whose windows take the same place, one slower to draw.
TOGETHER = ("draw2d_sample", "toon_sample", "shadow_sample")


class StopTest(unittest.TestCase):
    def setUp(self):
        self.checkout = Checkout(samples=SAMPLES, picture_tool=True)
        self.addCleanup(self.checkout.close)

    def shown(self, sample, run, **env):
        """Waits until a picture of the sample's window can be taken."""
        def picture():
            if not run.running():
                return True
            return self.checkout.run(f"shown-{sample}", f"./kx picture {sample} shown-{sample}.png",
                                     timeout=120, **env).rc == 0
        self.assertTrue(wait_until(picture, 240, step=1) and run.running(),
                        f"{sample} never showed its window: {run.text}")

    def assert_closed_with_picture(self, run, sample, code):
        self.assertEqual(run.wait(120), code, run.text)
        self.assertTrue(run.said(rf"saved {sample}'s window \(\d+x\d+\)"), run.text)
        self.assertTrue(run.said(f"{sample} closed its window and exited with code 0"), run.text)


class Racing(StopTest):
    def test_a_command_started_while_the_stop_works_runs_whole(self):
        for delay in (0.2, 1.5):
            with self.subTest(delay=delay):
                first = self.checkout.start("first", "./kx run draw2d_sample")
                self.shown("draw2d_sample", first)
                stop = self.checkout.start("stop", "./kx stop")
                time.sleep(delay)
                late = self.checkout.start("late", "./kx run toon_sample", KX_RUN_SECONDS="5")
                self.assertEqual(stop.wait(180), 0, stop.text)
                self.assertTrue(stop.said(r"stopping \./kx run draw2d_sample"), stop.text)
                self.assert_closed_with_picture(first, "draw2d_sample", 128 + signal.SIGTERM)
                # The late one was no part of what the stop found: it ran, and
                # closed by itself after its seconds.
                self.assertEqual(late.wait(240), 0, late.text)
                self.assertTrue(late.said("toon_sample closes by WM_CLOSE in 5 s"), late.text)
                self.assert_closed_with_picture(late, "toon_sample", 0)


class ClosePictures(StopTest):
    def test_stop_closes_each_sample_with_its_picture(self):
        runs = {sample: self.checkout.start(sample, f"./kx run {sample}") for sample in TOGETHER}
        for sample, run in runs.items():
            self.shown(sample, run)
        stop = self.checkout.run("stop", "./kx stop", timeout=180)
        self.assertEqual(stop.rc, 0, stop.text)
        for sample, run in runs.items():
            self.assert_closed_with_picture(run, sample, 128 + signal.SIGTERM)

    def test_samples_closed_at_the_same_moment_each_keep_their_picture(self):
        runs = {sample: self.checkout.start(sample, f"./kx run {sample}", KX_RUN_SECONDS="3")
                for sample in TOGETHER}
        for sample, run in runs.items():
            self.assert_closed_with_picture(run, sample, 0)


class KilledOutright(StopTest):
    def test_stop_ends_what_a_command_killed_outright_left_in_environments_elsewhere(self):
        elsewhere = str(self.checkout.folder / "test env" / "env")
        run = self.checkout.start("run", "./kx run obj2d_sample", KX_WINE_STATE=elsewhere)
        self.shown("obj2d_sample", run, KX_WINE_STATE=elsewhere)
        os.kill(run.pid, signal.SIGKILL)
        self.assertTrue(processes_naming(elsewhere))
        stop = self.checkout.run("stop", "./kx stop", timeout=180)
        self.assertEqual(stop.rc, 0, stop.text)
        self.assertTrue(stop.said("obj2d_sample"), stop.text)
        self.assertFalse(stop.said("nothing of this checkout runs"), stop.text)
        self.assertTrue(wait_until(lambda: not processes_naming(elsewhere), 30),
                        "left running:\n" + described(processes_naming(elsewhere)))


if __name__ == "__main__":
    unittest.main()
