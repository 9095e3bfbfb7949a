"""A Wine environment lives as long as what runs in it, whoever started
that: programs run by hand one after another (as CTest runs a test twice)
beside a ./kx command that ends between them keep the same environment up,
and once all have ended the environment ends by itself."""
import subprocess
import unittest

from kx_harness import Checkout, cmdline, processes_naming, wait_until


class Lifetime(unittest.TestCase):
    def setUp(self):
        self.checkout = Checkout(bench=True)
        self.addCleanup(self.checkout.close)
        self.state = str(self.checkout.root / "build" / "wine-env") + "/"

    def servers(self):
        return {p for p in processes_naming(self.state + "prefix") if "wineserver" in cmdline(p)}

    def by_hand(self):
        """kx_bench.exe math run by hand in the checkout's environment, as
        CTest runs a program; the wineservers seen while it ran."""
        seen = set()
        child = subprocess.Popen([str(self.checkout.root / "tools" / "wine-run"), "./kx_bench.exe", "math"],
                                 cwd=self.checkout.root / "build" / "win" / "bench", env=self.checkout.env(),
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        while child.poll() is None:
            seen |= self.servers()
            try:
                child.wait(0.05)
            except subprocess.TimeoutExpired:
                pass
        self.assertEqual(child.returncode, 0)
        return seen

    def test_programs_by_hand_beside_a_command_that_ends(self):
        bench = self.checkout.start("bench", "./kx bench math")
        self.assertTrue(wait_until(lambda: any("kx_bench" in cmdline(p) for p in processes_naming(self.state))
                                   or not bench.running(), 120), bench.text)
        first = self.by_hand()
        self.assertEqual(bench.wait(120), 0, bench.text)
        second = self.by_hand()
        self.assertTrue(first and second)
        self.assertEqual(first, second, "the environment was stopped between the two programs")
        self.assertTrue(wait_until(lambda: not processes_naming(self.state), 60),
                        f"the environment outlives its programs: {[cmdline(p) for p in processes_naming(self.state)]}")


if __name__ == "__main__":
    unittest.main()
