"""How wine-run reads a program's result file and settles its exit status
(the whole program is tested from outside by tests/tools/wine_run_test.sh)."""
import unittest

from kxtool import winerun


class ResultFiles(unittest.TestCase):
    def test_exit_codes_as_the_program_writes_them(self):
        for data, want in [(b"0\r\n", 0), (b"3\n", 3), (b"-1\r\n", -1), (b"2147483647\r\n", 2147483647),
                           (b"-2147483648\r\n", -2147483648)]:
            with self.subTest(data=data):
                self.assertEqual(winerun.read_result(data), want)

    def test_anything_else_is_no_result(self):
        for data in [b"", b"\r\n", b"00\r\n", b"-0\r\n", b"+1\r\n", b" 1\r\n", b"1", b"1\r", b"1\r\n2\r\n",
                     b"1\x00\r\n", b"2147483648\r\n", b"-2147483649\r\n", b"12345678901234567890\r\n"]:
            with self.subTest(data=data):
                self.assertIsNone(winerun.read_result(data))


class Settling(unittest.TestCase):
    def test_statuses(self):
        for status, result, want in [
            (0, None, (0, None)),  # ended by itself: its own status
            (2, 0, (2, None)),
            (137, 0, 0), (137, 3, 3), (137, -1, 255), (137, 256, 1), (139, -2147483648, 1),
            (137, None, None),  # died before writing its result
        ]:
            with self.subTest(status=status, result=result):
                outcome = winerun.settled(status, result)
                self.assertEqual(outcome if outcome is None or outcome[1] is None else outcome[0], want)

    def test_a_death_after_the_result_is_said(self):
        self.assertEqual(winerun.settled(137, 3)[1], "had ended with exit code 3 when its Wine process died by "
                                                     "SIGKILL (exit 137) in its teardown")


if __name__ == "__main__":
    unittest.main()
