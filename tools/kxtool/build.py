"""The CMake builds: the Windows build (build/win, mingw-w64 i686, its
tools run under Wine) and the native one (build/native, clang with
AddressSanitizer and UndefinedBehaviorSanitizer, for the platform-free
code). Builds of one tree take turns under a lock, held by flock(1) for as
long as the build runs, however its command ended (a build whose command
was killed outright holds the tree until it ends, at its next line of
output: nothing reads it any more); the lock is not handed down to the
build's processes (a wineserver that the build's tools start must not hold
it after the build)."""
import os
import subprocess

from . import files, procs, progress

FLAVOURS = {
    "win": dict(folder="win", env={}, args=[
        "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake", "-DKX_WERROR=ON"]),
    "native": dict(folder="native", env={"CC": "clang", "CXX": "clang++"}, args=[
        "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DKX_NATIVE=ON", "-DKX_FUZZ=ON", "-DKX_WERROR=ON"]),
}


class Build:
    """A build of one tree: configured when it has not been, then the
    targets (all when none) built with `jobs` jobs. Its output goes to `log`
    (a file) when given, else to the progress's stream; `label` names it on
    the status line. A flavour of the checkout ("win", "native"), or with
    `source`, `folder` and `args` any project (a game's)."""

    def __init__(self, paths, flavour, groups, show, jobs, label, log=None, nice=False, source=None,
                 folder=None, args=()):
        self.paths = paths
        flavour = FLAVOURS.get(flavour, dict(folder=None, env={}, args=[]))
        self.source = source or paths.root
        self.folder = folder or paths.build / flavour["folder"]
        self.env = flavour["env"]
        self.args = list(flavour["args"]) + list(args)
        self.groups = groups
        self.show = show
        self.jobs = jobs
        self.label = label
        self.log = log
        self.nice = nice

    @property
    def lock(self):
        return str(self.folder / ".kx-build.lock")

    def run(self, targets=()):
        """True when the build succeeded."""
        self.folder.mkdir(parents=True, exist_ok=True)
        if files.held_elsewhere(self.lock):
            self.show.line(f"kx: another ./kx command is building in {self.paths.relative(self.folder)}; "
                           "waiting for it")
        if not (self.folder / "build.ninja").exists():
            self.show.status(self.label, f"{self.label}: configuring")
            configure = ["cmake", "-S", str(self.source), "-B", str(self.folder), "-G", "Ninja"]
            if self._step(configure + self.args, quiet=self.show.tty) != 0:
                return False
        command = ["cmake", "--build", str(self.folder), "-j", str(self.jobs)]
        for target in targets:
            command += ["--target", target]
        self.show.status(self.label, f"{self.label}: starting")
        try:
            return self._step(command) == 0
        finally:
            self.show.status(self.label, None)

    def install(self, prefix):
        """Installs the build into `prefix` (files that have not changed are
        left as they are); True when it succeeded."""
        return self._step(["cmake", "--install", str(self.folder), "--prefix", str(prefix)],
                          quiet=True) == 0

    def _step(self, command, quiet=False):
        """Runs one step of the build in a process group of the command's;
        its exit status. `quiet`: its lines are shown only when it fails."""
        env = dict(os.environ, **self.env, NINJA_STATUS=progress.NINJA_STATUS)
        argv = ["flock", "-o", self.lock] + command
        if self.nice:
            argv = ["nice", "-n", "10"] + argv
        held = []
        log = open(self.log, "a", encoding="utf-8", errors="replace") if self.log else None
        try:
            child = self.groups.start(argv, cwd=str(self.source), env=env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            for raw in child.stdout:
                line = raw.decode(errors="replace").rstrip("\n")
                if quiet:
                    held.append(line)
                self._take(line, log, quiet)
            status = procs.exit_status(child.wait())
            self.groups.forget(child)
        finally:
            if log:
                log.close()
        if status != 0:
            for line in held:
                self.show.line(line)
        return status

    def _take(self, line, log, quiet):
        step = progress.ninja_step(line)
        if log:
            log.write(line + "\n")
            log.flush()
        if step:
            self.show.status(self.label, f"{self.label} [{step[0]}/{step[1]}]")
            if not self.show.tty and not log:
                self.show.line(line)
        elif not log and not quiet:
            self.show.line(line)
