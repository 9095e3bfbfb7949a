"""A private Xvfb's start, with stand-ins for Xvfb, and a connection that
holds a display up."""
import os
import socket
import struct
import tempfile
import threading
import time
import unittest
from pathlib import Path
from unittest import mock

from kxtool import display, procs


class XvfbStart(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.bin = Path(self.folder.name)

    def tearDown(self):
        self.folder.cleanup()

    def stand_in(self, body):
        """An Xvfb first in PATH: `body` runs in bash with the -displayfd
        descriptor in $fd; it notes its process id in PIDS."""
        script = self.bin / "Xvfb"
        script.write_text(f'#!/bin/bash\necho $$ >>"{self.bin}/pids"\nfd=$2\n{body}\n')
        script.chmod(0o755)
        return dict(os.environ, PATH=f"{self.bin}:{os.environ['PATH']}")

    def left(self):
        pids = [int(p) for p in (self.bin / "pids").read_text().split()]
        return [p for p in pids if procs.start_of(p)]

    def test_the_display_it_says(self):
        server, number = display.xvfb_start(self.stand_in('echo 42 >&$fd\nexec sleep 60'), str(self.bin / "log"))
        self.assertEqual(number, 42)
        server.kill()
        server.wait()

    def test_one_that_never_says_its_display_is_ended(self):
        env = self.stand_in('echo "no display for you" >&2\nexec sleep 600')
        began = time.monotonic()
        with self.assertRaisesRegex(display.DisplayError, r"no display within 1 s \(it said: no display for you\)"):
            display.xvfb_start(env, str(self.bin / "log"), timeout=1)
        self.assertLess(time.monotonic() - began, 5)
        self.assertEqual(self.left(), [])

    def test_one_that_ends_at_once(self):
        with self.assertRaisesRegex(display.DisplayError, "no display"):
            display.xvfb_start(self.stand_in("exit 1"), str(self.bin / "log"), timeout=30)


class Holding(unittest.TestCase):
    def serve(self, reply):
        """A stand-in X server on a socket of its own that answers the set-up
        with `reply` (None: closes at once)."""
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        path = os.path.join(folder.name, "X7")
        server = socket.socket(socket.AF_UNIX)
        server.bind(path)
        server.listen(1)
        self.addCleanup(server.close)
        got = []

        def answer():
            conn, _ = server.accept()
            got.append(conn.recv(12))
            if reply is not None:
                conn.sendall(struct.pack("<BxHHH", reply, 11, 0, 0))
            else:
                conn.close()
        threading.Thread(target=answer, daemon=True).start()
        return path, got

    def test_an_accepted_connection(self):
        path, got = self.serve(1)
        with mock.patch.object(display, "socket_path", lambda n: path):
            held = display.hold(7)
        self.assertIsNotNone(held)
        held.close()
        self.assertEqual(got[0][:1], b"l")

    def test_refused_or_closed(self):
        for reply in (0, None):
            with self.subTest(reply=reply):
                path, _ = self.serve(reply)
                with mock.patch.object(display, "socket_path", lambda n: path):
                    self.assertIsNone(display.hold(7))

    def test_no_server(self):
        with mock.patch.object(display, "socket_path", lambda n: "/nonexistent/X7"):
            self.assertIsNone(display.hold(7))


if __name__ == "__main__":
    unittest.main()
