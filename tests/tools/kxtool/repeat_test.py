"""gtest-repeat's pace (its bounds and starts are tested from outside by
tests/tools/gtest_repeat_test.sh)."""
import unittest

from kxtool import repeat


class Pace(unittest.TestCase):
    def test_next_batch(self):
        for most, seconds, done, spent_ms, want in [
            (20, 40, 10, 10000, 10),  # fast: all that is left to MAX
            (20, 40, 10, 30000, 4),  # 10 s left at 3 s a repeat: 4 (rounded up)
            (20, 40, 10, 39999, 1),  # almost no time left: still one
            (20, 40, 10, 40000, 0),  # time is up
            (20, 40, 20, 1000, 0),  # MAX is done
            (999999999, 999999, 1, 1, 999998999),  # the largest bounds: exact, no overflow
        ]:
            with self.subTest(spent_ms=spent_ms, done=done):
                self.assertEqual(repeat.next_batch(most, seconds, done, spent_ms), want)

    def test_bounds_read_as_decimal(self):
        self.assertEqual(repeat.bounds(["020", "08", "40"]), (20, 8, 40))
        with self.assertRaisesRegex(repeat.Usage, "MAX 7 is below MIN 8"):
            repeat.bounds(["7", "8", "1"])


if __name__ == "__main__":
    unittest.main()
