"""A Wine environment's state on disk, and what runs in it."""
import os
import tempfile
import unittest
from pathlib import Path
from unittest import mock

from kxtool import procs, wineenv


def proc(pid, comm, argv=(), env=None, start=100, ppid=1, pgid=None):
    return procs.Proc(pid, ppid, pgid or pid, start, comm, tuple(argv), env or {})


class StateOnDisk(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.state = Path(self.folder.name) / "env with space"
        self.state.mkdir()

    def tearDown(self):
        self.folder.cleanup()

    def whole_locale(self, name=wineenv.LOCALE):
        for f in wineenv.LOCALE_FILES:
            path = self.state / "locale" / name / f
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(b"x")

    def steps(self):
        return wineenv.needs(wineenv.read_disk(self.state), wineenv.setup_version())

    def test_a_new_folder_needs_every_step(self):
        self.assertEqual(self.steps(), ["locale", "sound", "prefix"])

    def test_a_set_up_cut_short_is_made_again_where_it_was_cut(self):
        (self.state / "home").mkdir()
        (self.state / "home" / ".asoundrc").write_text(wineenv.ASOUNDRC)
        (self.state / "prefix.ready").write_text(wineenv.setup_version() + "\n")
        cases = [
            # localedef cut short: only the folder beside its place holds files.
            ("locale built beside its place", lambda: self.whole_locale(wineenv.LOCALE + ".new"), ["locale"]),
            # A locale written in place and cut short lacks some of its files.
            ("locale missing a file", lambda: (self.whole_locale(),
                                               (self.state / "locale" / wineenv.LOCALE / "LC_TIME").unlink()),
             ["locale"]),
            ("whole", self.whole_locale, []),
        ]
        for name, make, want in cases:
            with self.subTest(name):
                make()
                self.assertEqual(self.steps(), want)

    def test_a_prefix_of_another_set_up_is_made_again(self):
        self.whole_locale()
        (self.state / "home").mkdir()
        (self.state / "home" / ".asoundrc").write_text(wineenv.ASOUNDRC)
        for mark, want in [("2\n", ["prefix"]), ("", ["prefix"]), (wineenv.setup_version(), [])]:
            with self.subTest(mark=mark):
                (self.state / "prefix.ready").write_text(mark)
                self.assertEqual(self.steps(), want)

    def test_sound_settings_of_other_content(self):
        self.whole_locale()
        (self.state / "home").mkdir()
        (self.state / "home" / ".asoundrc").write_text("pcm.!default { type hw }\n")
        (self.state / "prefix.ready").write_text(wineenv.setup_version())
        self.assertEqual(self.steps(), ["sound"])

    def test_the_version_follows_the_registry(self):
        before = wineenv.setup_version()
        with mock.patch.object(wineenv, "FONT_MAP", wineenv.FONT_MAP[:-1]):
            self.assertNotEqual(wineenv.setup_version(), before)
        with mock.patch.object(wineenv, "SETUP_STEPS", wineenv.SETUP_STEPS + 1):
            self.assertNotEqual(wineenv.setup_version(), before)
        self.assertEqual(wineenv.setup_version(), before)

    def test_the_registry_maps_every_face_name(self):
        text = wineenv.registry_text()
        self.assertTrue(text.endswith("\r\n"))
        self.assertIn('"ＭＳ 明朝"="IPAMincho"', text)
        self.assertIn('"MS UI Gothic"="IPAPGothic"', text)
        self.assertIn('"ShowCrashDialog"=dword:00000000', text)


class WineProcesses(unittest.TestCase):
    def test_the_program_of_a_command_line(self):
        for argv, want in [
            (("C:\\windows\\system32\\services.exe                    ",), "services.exe"),
            (("C:\\windows\\system32\\explorer.exe /desktop          ",), "explorer.exe"),
            (("Z:\\work\\a b\\build\\win\\samples\\draw2d_sample\\draw2d_sample.exe  ",), "draw2d_sample.exe"),
            (("Z:\\w\\toon_sample.EXE --x",), "toon_sample.EXE"),
            (("./draw2d_sample.exe",), "draw2d_sample.exe"),
            (("/usr/lib/wine/wine", "./x.exe"), None),  # before Wine writes the command line
            (("python3", "kx"), None),
            ((), None),
        ]:
            with self.subTest(argv=argv):
                self.assertEqual(wineenv.windows_program(argv), want)

    def test_what_runs_in_an_environment(self):
        state = "/b/wine-env-run"
        prefix = {"WINEPREFIX": state + "/prefix"}
        table = [
            proc(10, "wineserver32", ("/usr/lib/wine/wineserver32", "-p10"), prefix),
            proc(11, "services.exe", ("C:\\windows\\system32\\services.exe   ",), prefix),
            proc(12, "draw2d_sample.e", ("Z:\\b\\draw2d_sample.exe   ",), prefix),
            proc(13, "wine", ("/usr/lib/wine/wine", "./toon_sample.exe"), prefix),
            proc(14, "Xvfb", ("Xvfb", "-displayfd", "4"), {procs.TAG_ENV: state}),
            proc(15, "xkbcomp", ("/usr/bin/xkbcomp", "-xkm", "-"), {procs.TAG_ENV: state}),
            # Another environment's, and one whose path only begins like it.
            proc(20, "wineserver32", (), {"WINEPREFIX": "/b/wine-env/prefix"}),
            proc(21, "obj2d_sample.e", ("Z:\\obj2d_sample.exe",), {"WINEPREFIX": state + "-x/prefix"}),
            proc(22, "Xvfb", ("Xvfb",), {procs.TAG_ENV: "/b/wine-env"}),
        ]
        found = wineenv.processes_of(state, table)
        self.assertEqual(found.server.pid, 10)
        self.assertEqual([p.pid for p in found.wine], [11, 12, 13])
        self.assertEqual([(p.pid, name) for p, name in found.programs], [(12, "draw2d_sample.exe"), (13, "wine")])
        self.assertEqual([p.pid for p in found.display], [14, 15])

    def test_a_server_with_no_process_for_a_while_is_idle(self):
        tick = os.sysconf("SC_CLK_TCK")
        server = proc(10, "wineserver32", start=1000)
        service = proc(11, "services.exe", ("C:\\windows\\system32\\services.exe",))
        for found, now, want in [
            (wineenv.Processes(server), 1000 + 10 * tick, True),
            (wineenv.Processes(server), 1000 + tick, False),  # just started: its first program comes
            (wineenv.Processes(server, (service,)), 1000 + 10 * tick, False),
            (wineenv.Processes(), 1000 + 10 * tick, False),
        ]:
            with self.subTest(found=found, now=now):
                self.assertEqual(wineenv.server_idle(found, now), want)


if __name__ == "__main__":
    unittest.main()
