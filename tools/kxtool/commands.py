"""The ./kx commands. Each is a function of a Context and its words, and
returns the command's exit code; cli.py parses the words and says the help.

Every command that starts something is noted first (notes.py), after the
refusals that start nothing; it starts its builds, test runs and sample in
process groups of its own and ends them on every way out (done, failed,
Ctrl-C, SIGTERM, a closed terminal). The Wine environments it joins end by
themselves once nothing runs in them (wineenv.py).
"""
import os
import select
import shutil
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

from . import build, deps, display, games, notes, picture, procs, samples, settings, stop, wineenv, winerun
from .progress import Progress


class UsageError(Exception):
    """Wrong words: the usage is printed and the command exits 2."""


class Context:
    def __init__(self, paths, signals, caller_dir):
        self.paths = paths
        self.signals = signals
        self.caller_dir = caller_dir
        self.groups = procs.Groups()
        self.show = Progress(sys.stdout)

    def say(self, text):
        self.show.line(text)

    def jobs(self):
        return settings.number("KX_JOBS") or os.cpu_count()

    def deps(self):
        if not deps.ensure(self.say, lambda argv: self.groups.run(argv, stdin=subprocess.DEVNULL)):
            raise Failed("kx: the packages could not be installed")

    def build(self, targets=(), label="building"):
        if not build.Build(self.paths, "win", self.groups, self.show, self.jobs(), label).run(targets):
            raise Failed("kx: the build failed")

    def environment(self, seat):
        return winerun.environment(self.paths, seat, self.say)


class Failed(Exception):
    """The command failed and says why (exit 1)."""


def user_display(ctx, sample=None):
    """The caller's display (KX_DISPLAY, else DISPLAY), checked; None when
    there is none. One that cannot be opened is told before anything else
    (Wine would end at once without a word: its error channel is off)."""
    name = os.environ.get("KX_DISPLAY") or os.environ.get("DISPLAY")
    if not name:
        return None
    if not display.display_opens(name):
        ctx.say(f"kx: cannot open the display {name}: no X server answers there.")
        if sample:
            ctx.say(f"kx: start one, or run without a display (env -u DISPLAY ./kx run {sample}) "
                    "to use a private Xvfb.")
        raise Failed(None)
    os.environ["KX_DISPLAY"] = name
    return name


# --- ./kx run ----------------------------------------------------------------

def run(ctx, word, args):
    """./kx run SAMPLE, or ./kx run DIR for a game of one's own."""
    names = samples.names(ctx.paths.root)
    if word in names:
        return run_sample_command(ctx, word, args)
    if word and ("/" in word or word.startswith(".") or Path(ctx.caller_dir, word).is_dir()):
        return run_game_command(ctx, Path(ctx.caller_dir, word).resolve(), args)
    raise UsageError((f"kx: no sample '{word}'\n" if word else "")
                     + "usage: ./kx run SAMPLE [ARGS...]   or   ./kx run DIR [ARGS...] (a game's folder)\n"
                     + "the samples: " + " ".join(names))


def run_sample_command(ctx, sample, args):
    wanted = settings.numbers(["KX_RUN_SECONDS", "KX_CLOSE_SECONDS", "KX_JOBS"])
    mine = user_display(ctx, sample)
    with notes.noted(ctx.paths, "run", ["run", sample] + list(args), sample, ctx.say):
        ctx.deps()
        # The samples and the tools of their build run in an environment of
        # their own: a sample's window never meets the tests' (nor they its).
        os.environ["KX_WINE_SEAT"] = "run"
        # Only what the sample needs: the library, the build's tools and data,
        # the sample with its data folder, and the tool that takes its picture.
        ctx.build([sample, "kx_window_picture"], label=f"building {sample}")
        return run_program(ctx, sample, ctx.paths.win / "samples" / sample, ctx.paths.run_picture(sample), args,
                           wanted, mine)


def run_game_command(ctx, folder, args):
    """A game of one's own: built in its own folder (DIR/build) against the
    checkout's kit (build/kit, installed anew when the library has changed),
    then run as a sample runs."""
    if not (folder / "CMakeLists.txt").is_file():
        raise UsageError(f"kx: {folder} holds no CMakeLists.txt: there is no game to build there\n"
                         "(./kx new DIR makes one)")
    name = games.declared_name(folder)
    if not name or games.name_refusal(name):
        raise UsageError(f"kx: {folder / 'CMakeLists.txt'} makes no game: it calls no kxlib_game(NAME ...) "
                         "with a name of letters, digits and _")
    wanted = settings.numbers(["KX_RUN_SECONDS", "KX_CLOSE_SECONDS", "KX_JOBS"])
    mine = user_display(ctx, name)
    with notes.noted(ctx.paths, "run", ["run", str(folder)] + list(args), name, ctx.say):
        ctx.deps()
        os.environ["KX_WINE_SEAT"] = "run"
        kit = kit_refresh(ctx, also=["kx_window_picture"])
        game_build = folder / "build"
        if not build.Build(ctx.paths, None, ctx.groups, ctx.show, ctx.jobs(), f"building {name}",
                           source=folder, folder=game_build,
                           args=[f"-DCMAKE_TOOLCHAIN_FILE={kit / 'share' / 'kxlib' / 'mingw-i686.cmake'}",
                                 f"-DCMAKE_PREFIX_PATH={kit}"]).run():
            raise Failed(f"kx: the build of {name} failed")
        made = games.built(game_build)
        if name not in made:
            raise Failed(f"kx: the build in {game_build} made no game {name} (kxlib-games.txt lists "
                         f"{' '.join(made) or 'none'})")
        return run_program(ctx, name, made[name], ctx.paths.run_picture(name, game_build), args, wanted, mine)


def kit_refresh(ctx, prefix=None, also=()):
    """The kit built (with the targets `also`) and installed into `prefix`
    (the checkout's build/kit by default). The files that have not changed
    are left as they are, so a game's build does nothing again for them; in
    the checkout's own kit, what the library no longer has is removed."""
    own = prefix is None
    prefix = prefix or ctx.paths.build / "kit"
    windows = build.Build(ctx.paths, "win", ctx.groups, ctx.show, ctx.jobs(), "building the kit")
    if not windows.run(["kx_kit"] + list(also)):
        raise Failed("kx: the build failed")
    if not windows.install(prefix):
        raise Failed(f"kx: the kit could not be installed into {prefix}")
    if own:
        installed = {Path(line) for line in (ctx.paths.win / "install_manifest.txt").read_text().splitlines()}
        for path in prefix.rglob("*"):
            if path.is_file() and path not in installed:
                path.unlink()
    return prefix


def run_program(ctx, name, folder, shot, args, wanted, mine):
    """Runs NAME.exe of `folder` in the samples' environment, saying where
    its window is when it is on the private display."""
    with ctx.environment("run").join() as joined:
        if not mine:
            number = joined.display.lstrip(":")
            ctx.say(f"kx: there is no display here: {name}'s window is on the private Xvfb display :{number}.")
            ctx.say("kx: to look at it, './kx picture FILE.png' in another terminal saves what it shows,")
            ctx.say("kx: or a VNC server on that display lets a VNC viewer watch: install x11vnc first")
            ctx.say(f"kx: (apt-get install x11vnc), then x11vnc -display :{number}.")
        return run_sample(ctx, name, folder, shot, args, wanted["KX_RUN_SECONDS"], wanted["KX_CLOSE_SECONDS"])


def run_sample(ctx, sample, folder, shot, args, run_seconds, close_seconds):
    """Runs the program until it ends by itself, or Ctrl-C, SIGTERM, a closed
    terminal or KX_RUN_SECONDS ends the run as a player would: a picture of
    its window (as `shot`), WM_CLOSE, and the program's own exit. Its exit
    code; 143 when a SIGTERM ended it, 129 a closed terminal."""
    with_suppressed(lambda: shot.unlink())
    if run_seconds is not None:
        ctx.say(f"kx: {sample} closes by WM_CLOSE in {run_seconds} s, after a picture of its window ({shot}); "
                "Ctrl-C ends it sooner.")
    else:
        ctx.say(f"kx: Ctrl-C ends the run: a picture of the window ({shot}), then the window is closed.")
    signals = ctx.signals
    # From here every signal is only noted: the run ends through the close,
    # and a second or third Ctrl-C does not cut the close short. The program
    # has a process group of its own, so no Ctrl-C reaches it: it ends by
    # WM_CLOSE as a player's click on its close box ends it.
    with signals.noting():
        child = ctx.groups.start([str(ctx.paths.root / "tools" / "wine-run"), f"./{sample}.exe"] + list(args),
                                 cwd=str(folder))
        ended = wait_run(child, signals, run_seconds)
        if ended:
            status = procs.exit_status(child.wait())
            ctx.say(f"kx: {sample} ended by itself (exit code {status}); its window is gone, so there is no picture")
        else:
            status = close_sample(ctx, sample, child, shot, 10 if close_seconds is None else close_seconds)
        ctx.groups.forget(child)
    for signum, code in ((signal.SIGHUP, 129), (signal.SIGTERM, 143)):
        if signum in signals.received:
            return code
    return status


def with_suppressed(action):
    try:
        action()
    except OSError:
        pass


def wait_run(child, signals, run_seconds):
    """Waits until the program ends (True), or a signal or the run's time
    ends the run (False)."""
    deadline = None if run_seconds is None else time.monotonic() + run_seconds
    fd = os.pidfd_open(child.pid)
    try:
        while not signals.received:
            left = None if deadline is None else deadline - time.monotonic()
            if left is not None and left <= 0:
                return False
            ready, _, _ = select.select([fd, signals.wakeup], [], [], left)
            if fd in ready:
                return True
            signals.drain()
        return False
    finally:
        os.close(fd)


def close_sample(ctx, sample, child, shot, grace):
    """A picture of the running sample's window, then WM_CLOSE, then its own
    exit within `grace` seconds; its exit code (1 when it had to be ended
    from outside)."""
    # The run has joined the environment: the tool may start its server (the
    # sample's own may not have come yet, when the run ends as it starts).
    taken, said = picture.take(ctx.paths, sample, shot, close=True, start=True)
    sent = taken in (picture.SAVED, picture.NOT_SAVED)
    if said:
        ctx.say(said)
    if taken == picture.NOT_SAVED:
        ctx.say(f"kx: no picture: {sample}'s window could not be read or the picture not written; "
                "WM_CLOSE was sent")
    elif not sent:
        ctx.say(f"kx: no picture: {sample} shows no window" if taken == picture.NO_WINDOW else
                f"kx: no picture: the picture tool failed (exit {taken}); sending WM_CLOSE")
        # A sample interrupted while it starts may show its window a moment later.
        for _ in range(5):
            if child.poll() is not None:
                break
            if picture.close_only(ctx.paths, sample) == 0:
                ctx.say(f"kx: WM_CLOSE sent to {sample}'s window")
                sent = True
                break
            time.sleep(1)
    if sent:
        try:
            child.wait(grace)
        except subprocess.TimeoutExpired:
            pass
    if child.poll() is None:
        ctx.say(f"kx: {sample} did not exit within {grace} s of WM_CLOSE: ended from outside" if sent else
                f"kx: {sample} has no window to send WM_CLOSE to: ended from outside")
        procs.end_groups([child.pid], 5)
        child.wait()
        return 1
    status = procs.exit_status(child.returncode)
    ctx.say(f"kx: {sample} closed its window and exited with code {status}" if sent else
            f"kx: {sample} exited with code {status}")
    return status


# --- ./kx picture ----------------------------------------------------------------

def picture_command(ctx, words):
    running = samples.running(ctx.paths, procs.snapshot())
    sample = words.pop(0) if words and words[0] in set(samples.names(ctx.paths.root)) | set(running) else None
    if len(words) > 1:
        raise UsageError("usage: ./kx picture [SAMPLE] [FILE.png]")
    if not words:
        file = ctx.paths.default_picture()
    else:
        file = Path(ctx.caller_dir, words[0])
    user_display(ctx)
    with notes.noted(ctx.paths, "picture", ["picture"] + ([sample] if sample else []) + words):
        if not running:
            ctx.say("kx: no sample is running; start one with ./kx run <sample>")
            return 1
        if sample is None:
            if len(running) > 1:
                raise UsageError(f"kx: several samples run ({' '.join(running)}): ./kx picture SAMPLE [FILE.png]")
            sample = running[0]
        elif sample not in running:
            ctx.say(f"kx: {sample} is not running (running: {' '.join(running)})")
            return 1
        if not picture.tool(ctx.paths).exists():
            ctx.build(["kx_window_picture"], label="building the picture tool")
        # It looks at what ./kx run started and starts no environment itself.
        try:
            taken, said = picture.take(ctx.paths, sample, file)
        except (wineenv.EnvError, display.DisplayError):
            ctx.say("kx: no sample is running; start one with ./kx run <sample>")
            return 1
        if said:
            ctx.say(said)
        return taken


# --- ./kx test, ./kx pictures, ./kx bench --------------------------------------

class Stages:
    """The stages of ./kx test: each says when it starts and how it ended
    (with its time); its output goes to its log."""

    def __init__(self, ctx):
        self.ctx = ctx
        self.running = {}
        self.results = {}

    def run(self, name, log, action):
        self.ctx.say(f"== {name}: started")
        start = time.monotonic()
        self.running[name] = log
        ok = False
        try:
            ok = action(log)
        finally:
            del self.running[name]
            self.results[name] = ok
        self.ctx.say(f"== {name}: {'ok' if ok else 'FAILED'} ({int(time.monotonic() - start)} s)")
        return ok


def logged(ctx, argv, log):
    """Runs argv in a process group of the command's with its output in
    `log`; True when it succeeded."""
    with open(log, "ab") as out:
        return ctx.groups.run(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT) == 0


def ctest(ctx, build_dir, log, extra=(), nice=False):
    argv = ["ctest", "--test-dir", str(build_dir), "--output-on-failure"] + list(extra)
    return logged(ctx, (["nice", "-n", "10"] if nice else []) + argv, log)


def log_show(ctx, heading, path):
    if path.exists():
        ctx.say("")
        ctx.say(f"== {heading} ({ctx.paths.relative(path)})")
        ctx.say(path.read_text(errors="replace").rstrip("\n"))


def ctest_counts(path):
    """(passed, failed) of CTest's lines in a log so far."""
    passed = failed = 0
    try:
        text = path.read_text(errors="replace")
    except OSError:
        return 0, 0
    for line in text.splitlines():
        if " Test " in line and "#" in line and " sec" in line:
            if "Passed" in line:
                passed += 1
            else:
                failed += 1
    return passed, failed


def test(ctx):
    jobs = ctx.jobs()
    paths = ctx.paths
    with notes.noted(paths, "test", ["test"], say=ctx.say):
        ctx.deps()
        logs = paths.build / "test-logs"
        second_starts = paths.build / "wine-run-second-starts.log"
        shutil.rmtree(logs, ignore_errors=True)
        with_suppressed(lambda: second_starts.unlink())
        logs.mkdir(parents=True)
        # Every test program runs its tests in a new random order each time:
        # no test may depend on another having run first.
        os.environ["GTEST_SHUFFLE"] = "1"
        stages = Stages(ctx)
        log = {name: logs / f"{name}.log" for name in
               ("native-build", "native-tests", "fuzz", "win-build", "wine-env", "wine-tests")}
        started = time.monotonic()

        # Nothing orders the native side after the Windows build: it runs
        # alongside at a lower priority, so the Windows build and then the
        # Wine tests keep the cores they need and the native side takes what
        # is left.
        def native_side():
            native = build.Build(paths, "native", ctx.groups, ctx.show, jobs, "native build",
                                 log=log["native-build"], nice=True)
            try:
                if stages.run("native build", log["native-build"], lambda _: native.run()):
                    stages.run("native tests (AddressSanitizer, UndefinedBehaviorSanitizer)", log["native-tests"],
                               lambda l: ctest(ctx, paths.native, l, ["-j", str(jobs)], nice=True))
                    stages.run("fuzz runs", log["fuzz"], lambda l: logged(
                        ctx, ["nice", "-n", "10", str(paths.root / "fuzz" / "run-all"), str(paths.native)], l))
            except RuntimeError:
                pass  # the command is ending: nothing more starts

        native_thread = threading.Thread(target=native_side, daemon=True)
        native_thread.start()
        # The Wine environments are set up while the Windows build starts (the
        # build's own Wine runs wait for theirs).
        with open(log["wine-env"], "ab") as out:
            envs = ctx.groups.start([sys.executable, str(paths.root / "tools" / "kxtool" / "__main__.py"),
                                     "_setup", "", "smoke", "fullscreen"],
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=out)
        ok = True
        try:
            windows = build.Build(paths, "win", ctx.groups, ctx.show, jobs, "Windows build", log=log["win-build"])
            if stages.run("Windows build", log["win-build"], lambda _: windows.run()):
                if procs.exit_status(envs.wait()) != 0:
                    ctx.say(log["wine-env"].read_text(errors="replace"))
                    ok = False
                else:
                    ok = stages.run("Windows tests under Wine", log["wine-tests"],
                                    lambda l: ctest(ctx, paths.win, l, ["-j", str(jobs)])) and ok
            else:
                ok = False
            envs.wait()
            ctx.groups.forget(envs)
            native_thread.join()
        except procs.Interrupted as stopped:
            ctx.signals.shield()
            ctx.show.clear()
            during = ", ".join(stages.running) or "its start"
            ctx.say(f"kx test: ended by {stopped} during {during}; ending what it started")
            ctx.groups.end_all()
            native_thread.join(30)
            test_report(ctx, stages, log, second_starts, started, stopped)
            raise
        ok = ok and all(stages.results.values()) and len(stages.results) == 5
        test_report(ctx, stages, log, second_starts, started, None, ok)
        return 0 if ok else 1


def test_report(ctx, stages, log, second_starts, started, stopped, ok=False):
    """The builds' output only when they failed; then every test stage whole,
    CTest's summary of the Wine tests last; then the test programs started a
    second time and the outcome."""
    if stages.results.get("native build") is False:
        log_show(ctx, "native build", log["native-build"])
    if stages.results.get("Windows build") is False:
        log_show(ctx, "Windows build", log["win-build"])
    log_show(ctx, "native tests (AddressSanitizer, UndefinedBehaviorSanitizer)", log["native-tests"])
    log_show(ctx, "fuzz runs", log["fuzz"])
    log_show(ctx, "Windows tests under Wine", log["wine-tests"])
    ctx.say("")
    if second_starts.exists() and second_starts.stat().st_size:
        ctx.say("kx test: test programs started a second time, their Wine process having died before they had")
        ctx.say(f"written their result ({ctx.paths.relative(second_starts)}):")
        for line in second_starts.read_text(errors="replace").splitlines():
            ctx.say("  " + line)
    else:
        ctx.say("kx test: no test program was started a second time")
    spent = int(time.monotonic() - started)
    where = ctx.paths.relative(log["wine-tests"].parent)
    if stopped:
        done = []
        for name, key in (("Wine", "wine-tests"), ("native", "native-tests")):
            passed, failed = ctest_counts(log[key])
            if passed or failed:
                done.append(f"{passed} {name} tests passed and {failed} failed")
        for name, result in stages.results.items():
            done.append(f"{name} {'ok' if result else 'FAILED'}")
        ctx.say(f"kx test: STOPPED by {stopped} after {spent // 60} min {spent % 60} s; by then: "
                + ("; ".join(done) if done else "no stage had ended") + f" (logs in {where})")
    else:
        ctx.say(f"kx test: {'passed' if ok else 'FAILED'} in {spent // 60} min {spent % 60} s (logs in {where})")


def setup(ctx, seats):
    """The given environments set up (./kx test's, while it builds)."""
    for seat in seats:
        with ctx.environment(seat).join():
            pass
    return 0


def pictures(ctx):
    """The gallery: every sample's smoke run saves pictures of its window
    (the first, and one after each key); they are kept in docs/pictures as
    <sample>.png and <sample>-keyN.png."""
    paths = ctx.paths
    ctx.jobs()
    with notes.noted(paths, "pictures", ["pictures"], say=ctx.say):
        ctx.deps()
        names = samples.names(paths.root)
        ctx.build(names + ["kx_smoke_driver"], label="building the samples")
        listed = [line.split(" ", 1) for line in
                  (paths.win / "smoke-pictures.txt").read_text().splitlines() if " " in line]
        for name, folder in listed:
            for old in Path(folder).glob(f"{name}-smoke*.png"):
                old.unlink()
        pattern = "^smoke_(" + "|".join(name for name, _ in listed) + ")$"
        log = paths.build / "pictures-smoke.log"
        log.unlink(missing_ok=True)
        if not ctest(ctx, paths.win, log, ["-R", pattern]):
            ctx.say(log.read_text(errors="replace"))
            raise Failed("kx: a smoke run failed; docs/pictures is left as it was")
        gallery = paths.root / "docs" / "pictures"
        gallery.mkdir(parents=True, exist_ok=True)
        for old in gallery.glob("*.png"):
            old.unlink()
        for name, folder in listed:
            shutil.copy(Path(folder) / f"{name}-smoke.png", gallery / f"{name}.png")
            for key in sorted(Path(folder).glob(f"{name}-smoke-key*.png")):
                shutil.copy(key, gallery / f"{name}-{key.name.split('-smoke-', 1)[1]}")
        ctx.say("kx: the gallery in docs/pictures:")
        for png in sorted(gallery.glob("*.png")):
            ctx.say(f"  {paths.relative(png):45} {(png.stat().st_size + 1023) // 1024:4} KB")
        return 0


def bench(ctx, args):
    ctx.jobs()
    with notes.noted(ctx.paths, "bench", ["bench"] + list(args), say=ctx.say):
        ctx.deps()
        ctx.build(["kx_bench"], label="building the benchmarks")
        return ctx.groups.run([str(ctx.paths.root / "tools" / "wine-run"), "./kx_bench.exe"] + list(args),
                              cwd=str(ctx.paths.win / "bench"))


def stop_command(ctx):
    return stop.run(ctx.paths, ctx.say)


def deps_command(ctx):
    ctx.deps()
    return 0


# --- A game of one's own ------------------------------------------------------

def new(ctx, words):
    """./kx new DIR [NAME]: the starting project of a game, in DIR."""
    if not words or len(words) > 2:
        raise UsageError("usage: ./kx new DIR [NAME]")
    target = Path(ctx.caller_dir, words[0]).resolve()
    name = words[1] if len(words) > 1 else target.name
    try:
        games.check_new(ctx.paths.root, target, name)
    except games.GameError as refused:
        raise UsageError(f"kx: {refused}") from None
    made = games.make(ctx.paths.root / "kit" / "game", target, name)
    ctx.say(f"kx: made the game {name} in {target}: {', '.join(made)}")
    ctx.say(f"kx: ./kx run {target} builds it against this checkout's kit and runs it; its README says more")
    return 0


def kit(ctx, words):
    """./kx kit DIR: the kit (headers, library, resources, data, CMake
    package, toolchain file) installed into DIR."""
    if len(words) != 1:
        raise UsageError("usage: ./kx kit DIR")
    prefix = Path(ctx.caller_dir, words[0]).resolve()
    ctx.jobs()
    with notes.noted(ctx.paths, "kit", ["kit", str(prefix)], say=ctx.say):
        ctx.deps()
        kit_refresh(ctx, prefix)
        size = sum(f.stat().st_size for f in prefix.rglob("*") if f.is_file())
        ctx.say(f"kx: the kit is in {prefix} ({size / 1e6:.1f} MB): find_package(kxlib) finds it with "
                f"-DCMAKE_PREFIX_PATH={prefix}; its toolchain file is {prefix}/share/kxlib/mingw-i686.cmake")
        return 0
