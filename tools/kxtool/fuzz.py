"""fuzz/run-all: runs every libFuzzer target of a native KX_FUZZ build for
a bounded time.

    fuzz/run-all BUILD_DIR [SECONDS_PER_TARGET]

Each target starts from its seed corpus (fuzz/corpus/<target>, and the seeds
the build writes with its <target>_seeds program) when there is one; the
run's findings go to BUILD_DIR/fuzz-work, never into the sources. Targets
run side by side, KX_FUZZ_JOBS at once (the machine's cores by default);
each one's report is printed whole, in the targets' order, once all ended.
"""
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from . import procs, settings

SOURCES = Path(__file__).resolve().parents[2] / "fuzz"

# An input that runs this long counts as a hang. The targets run under the
# sanitizers, several at once and beside the Wine tests: an input of half a
# second on an idle machine has taken over ten seconds on a loaded one.
HANG_SECONDS = 60


def targets(build):
    folder = Path(build) / "fuzz"
    return sorted(p for p in folder.glob("*_fuzz") if p.is_file() and os.access(p, os.X_OK))


def fuzz_one(exe, work, seconds, groups):
    """Runs one target; (passed, report)."""
    name = exe.name
    corpus = work / f"{name}-corpus"
    corpus.mkdir(parents=True, exist_ok=True)
    report = []
    passed = True
    seeds = [str(SOURCES / "corpus" / name)] if (SOURCES / "corpus" / name).is_dir() else []
    # Seeds written by the project's own file writers, when the target has them.
    writer = exe.with_name(name + "_seeds")
    if writer.is_file():
        folder = work / f"{name}-seeds"
        folder.mkdir(exist_ok=True)
        if groups.run([str(writer), str(folder)], stdin=subprocess.DEVNULL) != 0:
            report.append(f"fuzz {name}: seeds FAILED")
            passed = False
        seeds.append(str(folder))
    log = work / f"{name}.log"
    with open(log, "wb") as out:
        status = groups.run([str(exe), f"-max_total_time={seconds}", f"-timeout={HANG_SECONDS}", "-rss_limit_mb=1024",
                             f"-artifact_prefix={work}/{name}-", str(corpus)] + seeds,
                            stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
    lines = log.read_text(errors="replace").splitlines()
    if status == 0:
        report.append(f"fuzz {name}: ok ({sum(1 for l in lines if l.startswith('#'))} status lines, {seconds}s)")
    else:
        report += [f"fuzz {name}: FAILED"] + lines[-40:]
        passed = False
    return passed, report


def main(args):
    if not args or len(args) > 2:
        print("usage: fuzz/run-all BUILD_DIR [SECONDS]", file=sys.stderr)
        return 2
    try:
        seconds = settings.whole("SECONDS", args[1], 1) if len(args) > 1 else settings.number("KX_FUZZ_SECONDS")
        jobs = settings.number("KX_FUZZ_JOBS") or os.cpu_count()
    except settings.SettingError as error:
        print(f"fuzz: {error}", file=sys.stderr)
        return 2
    seconds = seconds or 30
    work = Path(args[0]) / "fuzz-work"
    work.mkdir(parents=True, exist_ok=True)
    found = targets(args[0])
    signals = procs.Signals().install()
    groups = procs.Groups(grace=5)
    pool = ThreadPoolExecutor(max_workers=jobs)
    try:
        futures = [pool.submit(fuzz_one, exe, work, seconds, groups) for exe in found]
        results = [future.result() for future in futures]
    except procs.Interrupted as stop:
        signals.shield()
        pool.shutdown(wait=False, cancel_futures=True)
        groups.end_all()
        return stop.code
    finally:
        pool.shutdown()
    for _, report in results:
        print("\n".join(report))
    print(f"fuzz: {len(found)} targets run, {jobs} at once")
    return 0 if all(passed for passed, _ in results) else 1
