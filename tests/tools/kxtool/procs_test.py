"""Processes, the process groups a command starts and ends, and signals."""
import os
import signal
import subprocess
import sys
import time
import unittest

from kxtool import procs

# A process that ignores SIGTERM and starts a child of its own that ignores
# it too: only SIGKILL ends them.
STUBBORN = ("import signal, subprocess, sys, time\n"
            "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
            "subprocess.Popen([sys.executable, '-c', 'import signal, time\\n"
            "signal.signal(signal.SIGTERM, signal.SIG_IGN)\\nprint(1, flush=True)\\ntime.sleep(600)'])\n"
            "time.sleep(600)\n")


class Stat(unittest.TestCase):
    def test_names_with_spaces_and_parentheses(self):
        rest = " S 1 44 44 0 -1 4194560 1 2 3 4 5 6 7 8 20 0 1 0 123456 999 9"
        for name in ["a", "a b", "x) S 9 9", "(())"]:
            with self.subTest(name=name):
                self.assertEqual(procs.parse_stat(f"77 ({name}){rest}"), ("S", 1, 44, 123456))

    def test_this_process(self):
        me = procs.read_proc(os.getpid())
        self.assertEqual(me.pid, os.getpid())
        self.assertEqual(me.start, procs.start_of(os.getpid()))
        self.assertTrue(procs.alive(me.pid, me.start))
        self.assertFalse(procs.alive(me.pid, me.start + 1))  # an id taken by another process
        self.assertIn(me.pid, procs.ancestors(me.pid, procs.snapshot(with_env=False)))


class GroupsEnd(unittest.TestCase):
    def test_a_group_is_ended_whole_past_its_grace(self):
        groups = procs.Groups(grace=0.5)
        leader = groups.start([sys.executable, "-c", STUBBORN], stdout=subprocess.PIPE)
        leader.stdout.readline()  # the grandchild runs
        members = procs.group_members(leader.pid)
        self.assertEqual(len(members), 2)
        began = time.monotonic()
        groups.end_all()
        self.assertLess(time.monotonic() - began, 10)
        self.assertEqual(procs.group_members(leader.pid), [])
        self.assertFalse(any(procs.alive(pid, start) for pid, start in members))
        with self.assertRaises(RuntimeError):  # nothing starts once the command ends
            groups.start(["true"])

    def test_a_group_that_ended_is_forgotten(self):
        groups = procs.Groups()
        self.assertEqual(groups.run(["sh", "-c", "exit 3"]), 3)
        self.assertEqual(groups._leaders, [])

    def test_a_death_by_signal_reads_as_a_shell_gives_it(self):
        self.assertEqual(procs.exit_status(-9), 137)
        self.assertEqual(procs.exit_status(2), 2)


class SignalsEndACommandOnce(unittest.TestCase):
    def setUp(self):
        self.saved = {s: signal.getsignal(s) for s in procs.Signals.HANDLED}

    def tearDown(self):
        for s, handler in self.saved.items():
            signal.signal(s, handler)

    def test_the_first_raises_the_next_are_noted(self):
        signals = procs.Signals().install()
        with self.assertRaises(procs.Interrupted) as raised:
            os.kill(os.getpid(), signal.SIGTERM)
            time.sleep(1)
        self.assertEqual(raised.exception.code, 143)
        os.kill(os.getpid(), signal.SIGINT)  # on the way out: noted only
        time.sleep(0.1)
        self.assertEqual(signals.received, [signal.SIGTERM, signal.SIGINT])

    def test_while_noting_none_raises_and_the_wakeup_turns_readable(self):
        signals = procs.Signals().install()
        with signals.noting():
            os.kill(os.getpid(), signal.SIGINT)
            time.sleep(0.1)
            self.assertEqual(signals.received, [signal.SIGINT])
            self.assertTrue(os.read(signals.wakeup, 16))

    def test_a_signal_while_a_program_starts_raises_once_it_is_recorded(self):
        procs.Signals().install()
        groups = procs.Groups()
        blocked = "SigBlk:\t0000000000000000"
        with self.assertRaises(procs.Interrupted) as raised:
            with procs.signals_deferred():
                os.kill(os.getpid(), signal.SIGINT)
                time.sleep(0.1)
                child = groups.start(["grep", "-c", blocked, "/proc/self/status"], stdout=subprocess.PIPE)
        self.assertEqual(raised.exception.code, 130)
        # The program was recorded, and starts with no signal blocked: one
        # can end it as any other.
        self.assertEqual(child.communicate()[0].strip(), b"1")
        groups.forget(child)


if __name__ == "__main__":
    unittest.main()
