"""./kx's words: each command, its help, and wrong words."""
import unittest

from kxtool import cli


class Words(unittest.TestCase):
    def test_commands_and_their_words(self):
        for argv, command, args in [
            (["run", "draw2d_sample"], "run", ["draw2d_sample"]),
            (["run", "draw2d_sample", "--help"], "run", ["draw2d_sample", "--help"]),  # the sample's words
            (["run"], "run", []),  # says the samples, exit 2
            (["picture", "toon_sample", "a.png"], "picture", ["toon_sample", "a.png"]),
            (["bench", "math"], "bench", ["math"]),
            (["stop"], "stop", []),
        ]:
            with self.subTest(argv=argv):
                words = cli.parse(argv)
                self.assertEqual((words.command, words.args, words.error, words.help_text), (command, args, None, None))

    def test_help(self):
        for argv, want in [(["--help"], "usage: ./kx COMMAND"), (["-h"], "usage: ./kx COMMAND"),
                           (["help"], "usage: ./kx COMMAND"), (["help", "run"], "usage: ./kx run SAMPLE"),
                           (["run", "--help"], "KX_RUN_SECONDS=N"), (["test", "-h"], "KX_JOBS=N"),
                           (["help", "stop"], "Ends every ./kx command")]:
            with self.subTest(argv=argv):
                self.assertIn(want, cli.parse(argv).help_text or "")

    def test_every_command_has_its_help(self):
        for command in cli.COMMANDS:
            with self.subTest(command=command.word):
                text = cli.command_help(command)
                self.assertTrue(text.startswith(f"usage: ./kx {command.word}"))
                for setting in command.settings:
                    self.assertIn(cli.SETTINGS[setting][0], text)

    def test_wrong_words(self):
        for argv, want in [([], ""), (["nosuch"], "kx: no command 'nosuch'"), (["help", "nosuch"], "no command"),
                           (["test", "now"], "kx: test takes no words"), (["stop", "-f"], "stop takes no words")]:
            with self.subTest(argv=argv):
                words = cli.parse(argv)
                self.assertIsNone(words.command)
                self.assertIn(want, words.error)


if __name__ == "__main__":
    unittest.main()
