"""What a ./kx command may start beside the others, and its note."""
import json
import os
import tempfile
import unittest

from kxtool import notes, procs

SCOPE = "/co/build/wine-env"
RUN_STATE = SCOPE + "-run"


def note(pid, kind, sample=None, scope=SCOPE, argv=None):
    return notes.Note(pid, 1000 + pid, tuple(argv or ([kind, sample] if sample else [kind])), scope, kind, sample)


def proc(pid, comm, argv=(), env=None):
    return procs.Proc(pid, 1, pid, 5, comm, tuple(argv), env or {})


def owned_by(n, pid, comm="ctest", argv=("ctest",)):
    return proc(pid, comm, argv, {procs.TAG_OWNER: n.ident})


def sample_program(pid, sample, state=RUN_STATE):
    return proc(pid, sample[:15], (f"Z:\\co\\build\\win\\samples\\{sample}\\{sample}.exe   ",),
                {"WINEPREFIX": state + "/prefix"})


class Refusals(unittest.TestCase):
    def refusal(self, kind, sample, note_list, table, live=()):
        return notes.refusal(kind, sample, SCOPE, note_list, table, RUN_STATE,
                             alive=lambda n: n.pid in live)

    def test_one_sample_of_a_name(self):
        running = note(7, "run", "draw2d_sample")
        cases = [
            ("its ./kx run runs", [running], [], {7}, "draw2d_sample already runs .*process 7.*close it first"),
            ("its program runs, its ./kx run was ended outright", [running], [sample_program(50, "draw2d_sample")],
             set(), "draw2d_sample already runs .* has ended: end it with ./kx stop"),
            ("another sample runs", [note(8, "run", "toon_sample")], [sample_program(51, "toon_sample")], {8}, None),
            ("a test's sample, in the test's own environments",
             [note(9, "run", "draw2d_sample", scope="/tmp/t/env")],
             [sample_program(52, "draw2d_sample", "/tmp/t/env-run")], {9}, None),
            ("its ./kx run has ended and its program too", [running], [], set(), None),
        ]
        for name, note_list, table, live, want in cases:
            with self.subTest(name):
                why = self.refusal("run", "draw2d_sample", note_list, table, live)
                if want:
                    self.assertRegex(why or "", want)
                else:
                    self.assertIsNone(why)

    def test_one_test_run_at_a_time(self):
        other = note(7, "pictures")
        wine_own = proc(61, "services.exe", ("C:\\windows\\system32\\services.exe",), {procs.TAG_OWNER: other.ident})
        cases = [
            ("another runs", [other], [], {7}, r"another ./kx pictures \(process 7\) runs"),
            ("the test run of one ended outright runs on", [other], [owned_by(other, 60)], set(),
             r"the test run of a ./kx pictures that was ended outright \(process 7\) still runs.*./kx stop"),
            # Wine's own services started by its programs serve the
            # environment, and end with it.
            ("only Wine's own of one ended outright", [other], [wine_own], set(), None),
            ("a ./kx run beside", [note(8, "run", "toon_sample")], [], {8}, None),
        ]
        for name, note_list, table, live, want in cases:
            with self.subTest(name):
                why = self.refusal("test", None, note_list, table, live)
                if want:
                    self.assertRegex(why or "", want)
                else:
                    self.assertIsNone(why)

    def test_a_run_may_start_beside_a_test_run(self):
        self.assertIsNone(self.refusal("run", "toon_sample", [note(7, "test")], [], {7}))

    def test_stale_notes(self):
        ended = note(7, "run", "draw2d_sample")
        left_something = note(8, "test")
        running = note(9, "bench")
        stale = notes.stale([ended, left_something, running], [owned_by(left_something, 70)],
                            alive=lambda n: n.pid == 9)
        self.assertEqual(stale, [ended])


class NoteFiles(unittest.TestCase):
    def test_a_note_keeps_its_words_whole(self):
        with tempfile.TemporaryDirectory() as folder:
            # A word with a line end in it stays one word (no line of a note
            # is read as anything else).
            written = note(os.getpid(), "run", "draw2d_sample", argv=["run", "draw2d_sample", "a\n4242 1"])
            with open(notes.path_of(folder, written), "w") as f:
                json.dump(written.to_json(), f)
            self.assertEqual(notes.read_all(folder), [written])

    def test_damaged_or_foreign_notes_are_no_notes(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, text in [("12.json", "{"), ("13.json", "[1]"), ("14.json", '{"pid": 15, "start": 1, '
                               '"argv": [], "scope": "s", "kind": "run"}'), ("lock", "")]:
                with open(os.path.join(folder, name), "w") as f:
                    f.write(text)
            self.assertEqual(notes.read_all(folder), [])

    def test_remove_leaves_a_later_note_of_the_same_id(self):
        with tempfile.TemporaryDirectory() as folder:
            old, new = note(5, "run", "a"), notes.Note(5, 9999, ("test",), SCOPE, "test")
            with open(notes.path_of(folder, new), "w") as f:
                json.dump(new.to_json(), f)
            notes.remove(folder, old)
            self.assertEqual(notes.read_all(folder), [new])
            notes.remove(folder, new)
            self.assertEqual(notes.read_all(folder), [])


if __name__ == "__main__":
    unittest.main()
