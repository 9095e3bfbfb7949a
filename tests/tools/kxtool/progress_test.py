"""What a command shows on a terminal and in a log."""
import io
import unittest

from kxtool import progress


class Terminal(io.StringIO):
    def isatty(self):
        return True


class ProgressLines(unittest.TestCase):
    def test_ninja_status(self):
        self.assertEqual(progress.ninja_step("[12/461] Building CXX object a.obj"), (12, 461, "Building CXX object a.obj"))
        for line in ["FAILED: a.obj", "[12/461]", "In file [1/2] x", ""]:
            with self.subTest(line=line):
                self.assertIsNone(progress.ninja_step(line))

    def test_on_a_terminal_one_line_is_rewritten_and_lines_go_above_it(self):
        out = Terminal()
        show = progress.Progress(out)
        show.status("win", "Windows build [1/9]")
        show.status("native", "native build [3/7]")
        show.line("warning: x")
        show.status("win", None)
        show.clear()
        self.assertEqual(out.getvalue(),
                         "\r\033[Kkx: Windows build [1/9]"
                         "\r\033[Kkx: Windows build [1/9] · native build [3/7]"
                         "\r\033[Kwarning: x\n"
                         "\r\033[Kkx: Windows build [1/9] · native build [3/7]"
                         "\r\033[Kkx: native build [3/7]"
                         "\r\033[K")

    def test_elsewhere_only_plain_lines(self):
        out = io.StringIO()
        show = progress.Progress(out)
        show.status("win", "Windows build [1/9]")
        show.line("== Windows build: started")
        show.clear()
        self.assertEqual(out.getvalue(), "== Windows build: started\n")


if __name__ == "__main__":
    unittest.main()
