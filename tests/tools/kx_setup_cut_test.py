"""A ./kx run whose environment's first set-up is cut short leaves nothing
of the environment running once it has ended, however it was cut: Ctrl-C,
SIGTERM or a closed terminal while wineboot fills the prefix, or Ctrl-C the
moment the set-up is marked done (that environment does not outlive the
next ./kx run either)."""
import glob
import os
import signal
import unittest

from kx_harness import Checkout, cmdline, processes_naming, wait_until

SAMPLE = "draw2d_sample"


class SetUpCutShort(unittest.TestCase):
    def setUp(self):
        self.checkout = Checkout(samples=[SAMPLE], picture_tool=True)
        self.addCleanup(self.checkout.close)
        self.state = self.checkout.root / "build" / "wine-env-run"

    def running(self):
        """What runs that the checkout's commands started (their environment
        names the checkout), its Xvfb included."""
        return [f"{p} {cmdline(p)[:60]}" for p in self.checkout.processes()]

    def at_wineboot(self, run):
        """Waits until wineboot has begun to fill the prefix."""
        def filling():
            boot = any("wineboot" in cmdline(p) for p in processes_naming(str(self.state)))
            return boot and glob.glob(str(self.state / "prefix" / "drive_c" / "windows" / "system32" / "*"))
        self.assertTrue(wait_until(lambda: filling() or not run.running(), 180) and run.running(),
                        "the set-up never reached wineboot: " + run.text)

    def assert_nothing_left(self, when):
        left = wait_until(lambda: not self.running(), 45)
        self.assertTrue(left, f"{when}: the environment runs on: {self.running()}")

    def test_cut_while_wineboot_fills_the_prefix(self):
        for how, code in [("Ctrl-C", 130), ("SIGTERM", 143), ("a closed terminal", 129)]:
            with self.subTest(how):
                run = self.checkout.start(f"cut-{code}", f"./kx run {SAMPLE}")
                self.at_wineboot(run)
                if how == "Ctrl-C":
                    run.ctrl_c()
                elif how == "SIGTERM":
                    run.signal(signal.SIGTERM)
                else:
                    # The terminal goes: its program (script) ends, and ./kx,
                    # the process that the terminal controls, gets SIGHUP.
                    os.kill(run.script.pid, signal.SIGKILL)
                    kx = run.pid
                    self.assertTrue(wait_until(lambda: not os.path.exists(f"/proc/{kx}"), 60), run.text)
                if how != "a closed terminal":
                    self.assertEqual(run.wait(60), code, run.text)
                # The set-up ends with the command: no Wine process of it goes
                # on (its display ends a while later, by itself).
                wine = lambda: [cmdline(p)[:60] for p in processes_naming(str(self.state / "prefix"))]
                self.assertTrue(wait_until(lambda: not wine(), 3), f"after {how}: the set-up goes on: {wine()}")
                self.assert_nothing_left(f"after {how} during wineboot")
                self.assertFalse((self.state / "prefix.ready").exists(), "a set-up cut short is marked done")

    def test_cut_as_the_set_up_is_marked_done(self):
        run = self.checkout.start("cut-done", f"./kx run {SAMPLE}")
        self.assertTrue(wait_until(lambda: (self.state / "prefix.ready").exists() or not run.running(), 300),
                        run.text)
        run.ctrl_c()
        # Its sample may be about to start: the run ends as Ctrl-C ends a run.
        self.assertIn(run.wait(60), (0, 1, 130), run.text)
        self.assertNotIn("Traceback", run.text)
        later = self.checkout.run("later", f"./kx run {SAMPLE}", KX_RUN_SECONDS="3")
        self.assertEqual(later.rc, 0, later.text)
        self.assertTrue(later.said(f"{SAMPLE} closed its window and exited with code 0"), later.text)
        self.assert_nothing_left("after the next ./kx run")


if __name__ == "__main__":
    unittest.main()
