"""A ./kx test that ./kx stop ends says so, and what had passed by then;
the test run of one killed outright runs on until ./kx stop ends it, and
keeps another from starting meanwhile.

It runs in a checkout of the tool's own whose builds, tests and Wine are
stand-ins: the builds succeed at once, the Windows tests pass two tests and
then take their time, Wine runs nothing."""
import os
import signal
import unittest

from kx_harness import Checkout, cmdline

WIN_TESTS = r'''case " $* " in
  *" --test-dir "*build/win" "*)
    printf '      Start  1: first_test\n1/3 Test  #1: first_test .......   Passed    0.10 sec\n'
    printf '      Start  2: second_test\n2/3 Test  #2: second_test ......   Passed    0.20 sec\n'
    printf '      Start  3: third_test\n'
    exec sleep 600 ;;
esac
printf '1/1 Test  #1: native_test ......   Passed    0.01 sec\n100%% tests passed\n'
'''
# Wine's set-up leaves what Wine's would in the registry (Windows's own
# keys, the font names); anything else does nothing.
WINE = r'''case $1 in
  cmd) printf '[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion]\n' >"$WINEPREFIX/system.reg" ;;
  regedit) printf '"MS UI Gothic"="IPAPGothic"\n' >"$WINEPREFIX/user.reg" ;;
esac
'''
BUILD = r'''case " $* " in
  *" --build "*) printf '[1/2] Building a\n[2/2] Linking b\n' ;;
  *) while [ "$1" != -B ]; do shift; done; mkdir -p "$2"; touch "$2/build.ninja" ;;
esac
'''


class TestStopped(unittest.TestCase):
    def setUp(self):
        self.checkout = Checkout()
        self.addCleanup(self.checkout.close)
        self.checkout.stand_in("cmake", BUILD)
        self.checkout.stand_in("ctest", WIN_TESTS)
        self.checkout.stand_in("wineserver", "exit 0")
        self.checkout.stand_in("wine", WINE)

    def test_a_test_run_ended_by_stop_says_what_had_passed(self):
        test = self.checkout.start("test", "./kx test", KX_DISPLAY=":97")
        self.assertTrue(test.wait_said(r"== Windows tests under Wine: started", 120), test.text)
        self.assertTrue(test.running(), test.text)
        stop = self.checkout.run("stop", "./kx stop", timeout=120)
        self.assertEqual(stop.rc, 0, stop.text)
        self.assertTrue(stop.said(r"stopping \./kx test"), stop.text)
        self.assertEqual(test.wait(60), 128 + signal.SIGTERM, test.text)
        after = test.text.split("== Windows tests under Wine: started", 1)[1]
        self.assertRegex(after, r"(?i)stopped")
        self.assertRegex(after, r"2 Wine tests passed and 0 failed", after)
        # Nothing of it runs on.
        self.assertEqual([cmdline(p) for p in self.checkout.processes() if "sleep" in cmdline(p)], [])

    def test_the_test_run_of_one_killed_outright_is_ended_by_stop(self):
        test = self.checkout.start("test", "./kx test", KX_DISPLAY=":97")
        self.assertTrue(test.wait_said(r"== Windows tests under Wine: started", 120), test.text)
        os.kill(test.pid, signal.SIGKILL)
        test.wait(30)
        tests_run = lambda: [p for p in self.checkout.processes() if "sleep 600" in cmdline(p)]
        self.assertTrue(tests_run())
        again = self.checkout.run("again", "./kx test", timeout=60, KX_DISPLAY=":97")
        self.assertEqual(again.rc, 2, again.text)
        self.assertTrue(again.said(r"the test run of a \./kx test that was ended outright .* still runs"), again.text)
        stop = self.checkout.run("stop", "./kx stop", timeout=120)
        self.assertEqual(stop.rc, 0, stop.text)
        self.assertTrue(stop.said(r"stopping what \./kx test \(process \d+, ended\) left running: \S"), stop.text)
        self.assertEqual(tests_run(), [])


    def test_what_a_program_left_running_starts_as_it_ends_is_ended_too(self):
        # The Windows tests start a program of a session of their own as
        # they are ended (and give it the time to leave their process group).
        self.checkout.stand_in("ctest", WIN_TESTS.replace(
            "exec sleep 600",
            "trap 'setsid -f sleep 601 </dev/null >/dev/null 2>&1; sleep 1; exit 0' TERM\n    sleep 600 & wait"))
        test = self.checkout.start("test", "./kx test", KX_DISPLAY=":97")
        self.assertTrue(test.wait_said(r"== Windows tests under Wine: started", 120), test.text)
        os.kill(test.pid, signal.SIGKILL)
        test.wait(30)
        stop = self.checkout.run("stop", "./kx stop", timeout=120)
        self.assertEqual(stop.rc, 0, stop.text)
        self.assertTrue(stop.said(r"stopping what started while the stop worked: sleep"), stop.text)
        self.assertEqual([cmdline(p) for p in self.checkout.processes() if "sleep" in cmdline(p)], [])


if __name__ == "__main__":
    unittest.main()
