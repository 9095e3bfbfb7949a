"""For the tests that drive ./kx from outside, as a user does: a checkout of
the tool's own (its files copied from the checkout under test, with the
built programs a test needs), stand-ins for the programs it calls, and
commands run each in a terminal of its own (a pseudo-terminal, through
script(1)).

Such a checkout has its own notes, locks and Wine environments, so its
./kx stop ends nothing of the checkout the tests run in. Its path holds a
space. The checkout under test is KX_TEST_ROOT, its Windows build
KX_TEST_BUILD; KX_TEST_TOOL, when set, is another checkout whose tool is
copied instead (to run a test against another version of the tool).
"""
import os
import re
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

ROOT = Path(os.environ.get("KX_TEST_ROOT", Path(__file__).resolve().parents[2]))
TOOL = Path(os.environ.get("KX_TEST_TOOL") or ROOT)
BUILD = Path(os.environ.get("KX_TEST_BUILD") or ROOT / "build" / "win")  # the Windows build's programs

# The tool's files: whatever of these the tool's checkout has.
TOOL_FILES = ("kx", "tools/kxtool", "tools/wine-run", "tools/wine-env.sh", "tools/gtest-repeat",
              "fuzz/run-all", "samples/CMakeLists.txt", "kit/game")


def environ_of(pid):
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            return f.read()
    except OSError:
        return b""


def processes_naming(text):
    """The processes whose environment names `text` (a path of a checkout or
    an environment: every process the tool started there)."""
    me = os.getpid()
    needle = text.encode()
    return [int(n) for n in os.listdir("/proc") if n.isdigit() and int(n) != me and needle in environ_of(n)]


def cmdline(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return ""


def described(pids):
    """Processes as a failure shows them: pid, parent, state and command."""
    lines = []
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            state, parent = fields[0], fields[1]
        except OSError:
            state, parent = "?", "?"
        lines.append(f"{pid} (parent {parent}, {state}): {cmdline(pid)}")
    return "\n".join(lines)


def wait_until(check, seconds, step=0.1):
    end = time.monotonic() + seconds
    while True:
        value = check()
        if value or time.monotonic() > end:
            return value
        time.sleep(step)


class Checkout:
    def __init__(self, samples=(), picture_tool=False, bench=False):
        self.folder = Path(tempfile.mkdtemp(prefix="kx checkout "))
        self.root = self.folder / "co"
        self.bin = self.folder / "bin"
        self.bin.mkdir()
        for name in TOOL_FILES:
            source = TOOL / name
            target = self.root / name
            target.parent.mkdir(parents=True, exist_ok=True)
            if source.is_dir():
                shutil.copytree(source, target, ignore=shutil.ignore_patterns("__pycache__"))
            elif source.exists():
                shutil.copy2(source, target)
        win = self.root / "build" / "win"
        for sample in samples:
            shutil.copytree(BUILD / "samples" / sample, win / "samples" / sample)
        if picture_tool:
            (win / "tools").mkdir(parents=True)
            shutil.copy2(BUILD / "tools" / "kx_window_picture.exe", win / "tools")
        if bench:
            (win / "bench").mkdir(parents=True)
            shutil.copy2(BUILD / "bench" / "kx_bench.exe", win / "bench")
        if samples or picture_tool or bench:
            # Its programs are built: a build of them has nothing to do.
            (win / "build.ninja").touch()
            self.stand_in("cmake", 'case " $* " in *" --build "*) exit 0 ;; esac\nexec /usr/bin/cmake "$@"')
        self.commands = []

    def stand_in(self, name, body):
        path = self.bin / name
        path.write_text("#!/bin/bash\n" + body + "\n")
        path.chmod(0o755)

    def env(self, **more):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "KX_DISPLAY", "KX_WINE_SEAT", "KX_WINE_STATE", "KX_RESULTS")}
        env["PATH"] = f"{self.bin}:{env['PATH']}"
        env.update(more)
        return env

    def start(self, name, words, cwd=None, **env):
        """Starts a command (a string, as a shell reads it) in a terminal of
        its own, from the checkout (or `cwd`)."""
        command = Command(self, name, words, cwd or self.root, self.env(**env))
        self.commands.append(command)
        return command

    def run(self, name, words, timeout=300, **env):
        command = self.start(name, words, **env)
        command.wait(timeout)
        return command

    def processes(self):
        return processes_naming(str(self.folder))

    def close(self):
        """Ends everything the checkout's commands started, and removes it."""
        for command in self.commands:
            command.kill()
        for pid in self.processes():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        wait_until(lambda: not self.processes(), 10)
        shutil.rmtree(self.folder, ignore_errors=True)


class Command:
    def __init__(self, checkout, name, words, cwd, env):
        self.name = name
        self.words = words
        self.out_path = checkout.folder / f"{name}.out"
        self.keys_read, self.keys = os.pipe()
        with open(self.out_path, "wb") as out:
            self.script = subprocess.Popen(
                ["script", "-qefc", f"cd {shlex.quote(str(cwd))} && exec {words}", "/dev/null"],
                stdin=self.keys_read, stdout=out, stderr=subprocess.STDOUT, env=env, start_new_session=True)
        os.close(self.keys_read)
        self.rc = None

    @property
    def pid(self):
        """The command's own process (script's child)."""
        def child():
            try:
                with open(f"/proc/{self.script.pid}/task/{self.script.pid}/children") as f:
                    found = f.read().split()
            except OSError:
                return None
            return int(found[0]) if found else None
        return wait_until(child, 10)

    def type(self, text):
        os.write(self.keys, text)

    def ctrl_c(self):
        self.type(b"\x03")

    def signal(self, signum):
        pid = self.pid
        if pid:
            os.kill(pid, signum)

    def wait(self, timeout=300):
        """Its exit status (124 when it ran past `timeout`, and was killed)."""
        if self.rc is None:
            try:
                self.rc = self.script.wait(timeout)
            except subprocess.TimeoutExpired:
                self.kill()
                self.rc = 124
            with_suppressed(lambda: os.close(self.keys))
        return self.rc

    def running(self):
        return self.script.poll() is None

    def kill(self):
        if self.script.poll() is None:
            with_suppressed(lambda: os.killpg(self.script.pid, signal.SIGKILL))
            self.script.wait()

    @property
    def text(self):
        return self.out_path.read_text(errors="replace").replace("\r", "")

    def said(self, pattern):
        return re.search(pattern, self.text, re.M) is not None

    def wait_said(self, pattern, seconds):
        return wait_until(lambda: self.said(pattern) or not self.running() and self.said(pattern), seconds)


def with_suppressed(action):
    try:
        action()
    except OSError:
        pass
