"""./kx new writes a game's starting project, and refuses what it may not
make with exit 2, making nothing; ./kx run of a folder that holds no game
is refused so too."""
import os
import unittest

from kx_harness import Checkout


class NewGame(unittest.TestCase):
    def setUp(self):
        self.checkout = Checkout()
        self.addCleanup(self.checkout.close)
        self.games = self.checkout.folder / "games here"
        self.games.mkdir()

    def made(self):
        """What the games folder holds, every file."""
        return sorted(str(p.relative_to(self.games)) for p in self.games.rglob("*"))

    def test_a_starting_project(self):
        new = self.checkout.run("new", f"./kx new '{self.games}/space_race'", timeout=60)
        self.assertEqual(new.rc, 0, new.text)
        game = self.games / "space_race"
        self.assertEqual(sorted(os.listdir(game)), [".gitignore", "CMakeLists.txt", "Data", "README.md", "main.cpp"])
        self.assertIn("kxlib_game(space_race SOURCES main.cpp", (game / "CMakeLists.txt").read_text())
        self.assertIn('const char UserWindowTitle[] = "space_race";', (game / "main.cpp").read_text())
        self.assertNotIn("@NAME@", "".join(p.read_text() for p in game.glob("*") if p.is_file()))
        self.assertEqual((game / "Data" / "picture.bmp").read_bytes()[:2], b"BM")
        # Into an empty folder, with a name of its own.
        (self.games / "empty").mkdir()
        named = self.checkout.run("named", f"./kx new '{self.games}/empty' Second_Game", timeout=60)
        self.assertEqual(named.rc, 0, named.text)
        self.assertIn("kxlib_game(Second_Game", (self.games / "empty" / "CMakeLists.txt").read_text())

    def test_refusals_make_nothing(self):
        (self.games / "taken").mkdir()
        (self.games / "taken" / "notes.txt").write_text("mine")
        before = self.made()
        for words, said in [
            (f"'{self.games}/taken'", "exists and is not empty"),
            (f"'{self.games}/x' 9lives", "no name for a game"),
            (f"'{self.games}/x' 'my game'", "no name for a game"),
            (f"'{self.games}/con'", "Windows keeps it for a device"),
            (f"'{self.games}/my-game'", "no name for a game"),
            (f"'{self.checkout.root}/build/mine'", "inside this checkout"),
            ("", "usage: ./kx new DIR"),
            (f"'{self.games}/x' a b", "usage: ./kx new DIR"),
        ]:
            with self.subTest(words=words):
                new = self.checkout.run("refused", f"./kx new {words}", timeout=60)
                self.assertEqual(new.rc, 2, new.text)
                self.assertIn(said, new.text)
                self.assertEqual(self.made(), before)
                self.assertFalse((self.checkout.root / "build" / "mine").exists())

    def test_a_folder_that_holds_no_game_is_refused(self):
        (self.games / "nothing").mkdir()
        (self.games / "other").mkdir()
        (self.games / "other" / "CMakeLists.txt").write_text("add_executable(other main.cpp)\n")
        before = self.made()
        for folder, said in [("nothing", "holds no CMakeLists.txt"), ("other", "makes no game")]:
            with self.subTest(folder=folder):
                run = self.checkout.run("run", f"./kx run '{self.games}/{folder}'", timeout=60)
                self.assertEqual(run.rc, 2, run.text)
                self.assertIn(said, run.text)
                self.assertEqual(self.made(), before)
        self.assertFalse((self.checkout.root / "build" / "kit").exists())


if __name__ == "__main__":
    unittest.main()
