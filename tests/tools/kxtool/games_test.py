"""A game of one's own: its name, its starting project's picture, and how a
game's folder and build are read."""
import struct
import tempfile
import unittest
from pathlib import Path

from kxtool import games


class Names(unittest.TestCase):
    def test_names(self):
        for name, why in [("my_game", None), ("_x", None), ("Game2", None), ("a" * 64, None),
                          ("9lives", "letters, digits and _"), ("my-game", "letters, digits and _"),
                          ("my game", "letters, digits and _"), ("", "letters, digits and _"),
                          ("ゲーム", "letters, digits and _"), ("a/b", "letters, digits and _"),
                          ("a" * 65, "more than 64"), ("con", "device"), ("Com1", "device"), ("NUL", "device"),
                          ("com10", None)]:
            with self.subTest(name=name):
                refusal = games.name_refusal(name)
                if why:
                    self.assertIn(why, refusal or "")
                else:
                    self.assertIsNone(refusal)


class Picture(unittest.TestCase):
    def test_a_bitmap_that_windows_reads(self):
        data = games.picture_bmp(64)
        magic, size, _, _, offset = struct.unpack("<2sIHHI", data[:14])
        header, width, height, planes, bits, compression, image = struct.unpack("<IiiHHII", data[14:38])
        self.assertEqual((magic, size, offset), (b"BM", len(data), 54))
        self.assertEqual((header, width, height, planes, bits, compression), (40, 64, 64, 1, 24, 0))
        self.assertEqual(image, 64 * 64 * 3)
        # Bottom row first: the frame is white, the middle amber (BGR).
        self.assertEqual(data[54:57], b"\xff\xff\xff")
        middle = 54 + (32 * 64 + 20) * 3
        self.assertEqual(data[middle:middle + 3], bytes((32, 160, 255)))


class GameFolders(unittest.TestCase):
    def folder(self, text):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        (Path(tmp.name) / "CMakeLists.txt").write_text(text)
        return tmp.name

    def test_the_declared_name(self):
        for text, want in [("kxlib_game(space_race SOURCES main.cpp)", "space_race"),
                           ("# kxlib_game(old SOURCES a.cpp)\nkxlib_game(\n  new_one\n  SOURCES b.cpp)", "new_one"),
                           ("add_executable(x main.cpp)", None),
                           ("kxlib_game(${NAME} SOURCES main.cpp)", None)]:
            with self.subTest(text=text):
                self.assertEqual(games.declared_name(self.folder(text)), want)

    def test_the_games_a_build_makes(self):
        folder = self.folder("")
        (Path(folder) / "kxlib-games.txt").write_text("space_race /g/build\nbroken\nother /g/build/with space\n")
        self.assertEqual(games.built(folder), {"space_race": Path("/g/build"), "other": Path("/g/build/with space")})
        self.assertEqual(games.built(folder + "/none"), {})


if __name__ == "__main__":
    unittest.main()
