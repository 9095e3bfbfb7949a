"""An environment's Xvfb that does not come up is not left running: a
program started in an environment whose Xvfb never says it is ready fails
within a bounded time, saying why, and no Xvfb of it runs on."""
import os
import subprocess
import time
import unittest

from kx_harness import Checkout, wait_until


class XvfbThatNeverComesUp(unittest.TestCase):
    def test_it_is_ended_and_the_program_not_started(self):
        checkout = Checkout()
        self.addCleanup(checkout.close)
        # Never ready: it takes no display, writes no number, holds no lock.
        checkout.stand_in("Xvfb", f'echo $$ >>"{checkout.folder}/xvfb.pids"\nexec sleep 600')
        checkout.stand_in("wine", f'touch "{checkout.folder}/wine-started"')
        checkout.stand_in("wineserver", "exit 0")
        began = time.monotonic()
        rc, said = self.run_bounded(checkout)
        spent = time.monotonic() - began
        pids = [int(p) for p in (checkout.folder / "xvfb.pids").read_text().split()]
        running = lambda: [p for p in pids if os.path.exists(f"/proc/{p}")]
        self.assertTrue(wait_until(lambda: not running(), 5), f"Xvfb stand-ins left running: {running()}; {said}")
        self.assertNotIn(rc, (0, None), said)
        self.assertIn("could not start Xvfb", said)
        self.assertLess(spent, 40, said)
        self.assertFalse((checkout.folder / "wine-started").exists())

    def run_bounded(self, checkout):
        """wine-run, ended after 60 s when it has not ended by then (its
        status is then None)."""
        child = subprocess.Popen([str(checkout.root / "tools" / "wine-run"), "program.exe"],
                                 env=checkout.env(KX_WINE_STATE=str(checkout.folder / "env")),
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 text=True, start_new_session=True)
        try:
            out, _ = child.communicate(timeout=60)
            return child.returncode, out
        except subprocess.TimeoutExpired:
            os.killpg(child.pid, 9)
            out, _ = child.communicate()
            return None, out + "\n(still running after 60 s)"


if __name__ == "__main__":
    unittest.main()
