"""The settings in numbers and where the checkout keeps what."""
import re
import unittest
from pathlib import Path

from kxtool import settings


class WholeNumbers(unittest.TestCase):
    def test_values(self):
        for value, least, want in [("08", 0, 8), ("0", 0, 0), ("000000001", 1, 1), ("999999999", 1, 999999999),
                                   ("", 1, None), (None, 1, None)]:
            with self.subTest(value=value):
                self.assertEqual(settings.whole("KX_X", value, least), want)

    def test_refusals(self):
        for value, least in [("abc", 0), ("-1", 0), ("1.5", 0), (" 3", 0), ("3 ", 0), ("0", 1),
                             ("1234567890", 0), ("٣", 0), ("+4", 0)]:
            with self.subTest(value=value), self.assertRaisesRegex(
                    settings.SettingError, rf"^KX_X={re.escape(value)}: not a whole number of at least {least}$"):
                settings.whole("KX_X", value, least)

    def test_numbers_checks_each(self):
        self.assertEqual(settings.numbers(["KX_JOBS", "KX_RUN_SECONDS"], {"KX_RUN_SECONDS": "08"}),
                         {"KX_JOBS": None, "KX_RUN_SECONDS": 8})
        with self.assertRaisesRegex(settings.SettingError, "KX_JOBS=0"):
            settings.numbers(["KX_RUN_SECONDS", "KX_JOBS"], {"KX_JOBS": "0"})


class CheckoutPaths(unittest.TestCase):
    def test_default_scope(self):
        paths = settings.Paths.of("/co", {})
        self.assertTrue(paths.default_scope)
        self.assertEqual(paths.state("run"), Path("/co/build/wine-env-run"))
        self.assertEqual(paths.state(), Path("/co/build/wine-env"))
        self.assertEqual(paths.run_picture("s"), Path("/co/build/win/samples/s/s-run.png"))
        self.assertEqual(paths.default_picture(), Path("/co/build/picture.png"))

    def test_a_tests_own_environments_and_results(self):
        paths = settings.Paths.of("/co", {"KX_WINE_STATE": "/tmp/t/wine env", "KX_RESULTS": "/tmp/t/res"})
        self.assertFalse(paths.default_scope)
        self.assertEqual(paths.state("smoke"), Path("/tmp/t/wine env-smoke"))
        self.assertEqual(paths.run_picture("s"), Path("/tmp/t/res/s-run.png"))
        self.assertEqual(paths.default_picture(), Path("/tmp/t/res/picture.png"))
        # The notes and locks are the checkout's, whatever the environments.
        self.assertEqual(paths.notes, Path("/co/build/.kx-commands"))


if __name__ == "__main__":
    unittest.main()
