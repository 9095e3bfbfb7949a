"""What ./kx stop ends."""
import unittest

from kxtool import notes, procs, settings, stop

ROOT = "/co"
DEFAULT = settings.Paths.of(ROOT, {})
PRIVATE = settings.Paths.of(ROOT, {"KX_WINE_STATE": "/tmp/t/env"})


def proc(pid, comm, argv=(), env=None, ppid=1, pgid=None):
    return procs.Proc(pid, ppid, pgid or pid, 5, comm, tuple(argv), env or {})


def tagged(pid, comm, scope, owner=None, argv=None, ppid=1, **more):
    env = {procs.TAG_CHECKOUT: ROOT, procs.TAG_SCOPE: scope, **more}
    if owner:
        env[procs.TAG_OWNER] = owner.ident
    return proc(pid, comm, argv or (comm,), env, ppid)


def note(pid, argv, scope=DEFAULT.scope, sample=None):
    return notes.Note(pid, 1000 + pid, tuple(argv), scope, argv[0], sample)


class Plans(unittest.TestCase):
    def setUp(self):
        self.user_run = note(100, ["run", "draw2d_sample"], sample="draw2d_sample")
        self.killed_test = note(200, ["test"])
        self.test_run = note(300, ["run", "obj2d_sample"], scope=PRIVATE.scope, sample="obj2d_sample")
        test_env = "/tmp/t/env-run"
        self.table = [
            proc(1, "init"),
            proc(50, "bash", ("bash",)),  # the user's shell
            proc(51, "python3", ("python3", "kx", "stop"), ppid=50),  # ./kx stop itself
            tagged(100, "python3", DEFAULT.scope),
            tagged(101, "wine-run", DEFAULT.scope, self.user_run),
            tagged(102, "draw2d_sample.e", DEFAULT.scope, self.user_run, ("Z:\\draw2d_sample.exe",),
                   WINEPREFIX="/co/build/wine-env-run/prefix"),
            tagged(103, "wineserver32", DEFAULT.scope, WINEPREFIX="/co/build/wine-env-run/prefix",
                   KX_ENV="/co/build/wine-env-run"),
            # What the ./kx test killed outright left: its CTest, the tool's own
            # test with its ./kx run in the test's environments under /tmp.
            tagged(201, "ctest", DEFAULT.scope, self.killed_test),
            tagged(202, "bash", DEFAULT.scope, self.killed_test, ("bash", "kx_outright_test.sh"), ppid=201),
            tagged(300, "python3", DEFAULT.scope, self.killed_test, ppid=202),
            tagged(301, "obj2d_sample.e", PRIVATE.scope, self.test_run, ("Z:\\obj2d_sample.exe",),
                   WINEPREFIX=test_env + "/prefix"),
            tagged(302, "wineserver32", PRIVATE.scope, WINEPREFIX=test_env + "/prefix", KX_ENV=test_env),
            tagged(303, "Xvfb", PRIVATE.scope, KX_ENV=test_env),
            # Another checkout's, and a program of the user's own.
            proc(400, "draw2d_sample.e", ("Z:\\draw2d_sample.exe",),
                 {procs.TAG_CHECKOUT: "/other", "WINEPREFIX": "/other/build/wine-env-run/prefix"}),
            proc(401, "vim", ("vim",)),
        ]
        self.notes = [self.user_run, self.killed_test, self.test_run]
        self.live = {100, 300}

    def plan(self, paths, me=51, table=None):
        return stop.plan(paths, self.notes, table or self.table, me, alive=lambda n: n.pid in self.live)

    def test_the_checkouts_stop_ends_all_of_it_a_tests_environment_too(self):
        plan = self.plan(DEFAULT)
        self.assertEqual([n.pid for n in plan.commands], [100, 300])
        self.assertEqual({state: sorted(p.pid for p in found.all) for state, found in plan.environments},
                         {"/co/build/wine-env-run": [102, 103], "/tmp/t/env-run": [301, 302, 303]})
        self.assertEqual([(n.pid, sorted(p.pid for p in ps)) for n, ps in plan.left], [(200, [201, 202])])
        # The running commands' own processes end with them.
        self.assertEqual(plan.others, [])

    def test_a_tests_stop_ends_only_its_own(self):
        plan = self.plan(PRIVATE, me=310, table=self.table + [
            tagged(310, "python3", DEFAULT.scope, self.killed_test, ("python3", "kx", "stop"), ppid=202)])
        self.assertEqual([n.pid for n in plan.commands], [300])
        self.assertEqual([state for state, _ in plan.environments], ["/tmp/t/env-run"])
        self.assertEqual(plan.left, [])

    def test_the_stopping_command_and_its_callers_are_spared(self):
        # A ./kx stop run by a test that ./kx test runs: the test and the
        # ./kx test above it are not ended by it.
        me = tagged(310, "python3", DEFAULT.scope, self.killed_test, ("python3", "kx", "stop"), ppid=202)
        plan = self.plan(DEFAULT, me=310, table=self.table + [me])
        ended = {p.pid for _, ps in plan.left for p in ps} | {p.pid for p in plan.others} | \
            {n.pid for n in plan.commands}
        self.assertFalse(ended & {310, 202, 201})

    def test_nothing_runs(self):
        self.live = set()
        self.assertTrue(stop.plan(DEFAULT, [], [proc(1, "init"), proc(401, "vim")], 51).empty)

    def test_a_program_run_by_hand(self):
        hand = tagged(500, "wine-run", DEFAULT.scope, argv=("python3", "tools/wine-run", "x.exe"))
        plan = stop.plan(DEFAULT, [], [hand], 51)
        self.assertEqual(plan.others, [hand])

    def test_names_for_people(self):
        self.assertEqual(stop.names_of([proc(1, "ctest"), proc(2, "bash"), proc(3, "ctest")]), "bash ctest")
        self.assertEqual(stop.names_of([proc(1, "wine-run"), proc(2, "x.e", ("Z:\\x.exe",))]), "x.exe")


if __name__ == "__main__":
    unittest.main()
