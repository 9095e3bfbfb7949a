#!/usr/bin/env python3
"""The kit from outside: the library installed from this build as a kit (and
moved, so that nothing of it can lean on where it was installed), a game
made in a folder of its own beside it and built with its own CMake against
the kit alone, then run by the smoke driver as the samples' smoke runs are.

    kit_test.py OPTIONS game
    kit_test.py OPTIONS movie_sample CONTENT -- CHECKS...

OPTIONS: --source DIR --build DIR (the checkout and its Windows build, whose
kit is installed), --driver EXE (the smoke driver), --results DIR (where the
games' pictures are kept), --compiled-with FLAGS and --linked-with FLAGS (the
library's own, which every compile and the link of a game must have).

game: the starting project (the kit's share/kxlib/game, its @NAME@ filled in
as ./kx new does) with a picture of four coloured quadrants. Its window must
show its background, its line of text and all four colours of the picture
wherever it has turned to, the picture moving; afterwards a changed and an
added file of its Data folder reach the program's Data folder on the next
build, and a build after that has nothing to do.

movie_sample: samples/movie_sample's sources (copied) as a game of a project
whose game lies in a subfolder, with its content folder CONTENT of this
build, run with CHECKS, its in-tree smoke run's.

Either way no compile or link command, nor the game's CMake cache, names
this checkout's source or build folder, nor does any text file of the kit,
and the game's window has its menu bar (the library's resources). The
temporary folders are removed when the test passes and kept, named, when it
fails.
"""
import argparse
import json
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

# The starting project's background (KX.BackColorSet(32, 48, 96)).
GAME_BACKGROUND = "203060"
# The picture's quadrants, top left, top right, bottom left, bottom right:
# colours that nothing else in the game's window comes near.
QUADRANTS = [(0xFF, 0x00, 0xFF), (0xFF, 0xFF, 0x00), (0x00, 0xFF, 0xFF), (0xFF, 0x80, 0x00)]


class Failure(Exception):
    pass


def run(argv, cwd=None):
    """The command's output; Failure with it when the command fails."""
    done = subprocess.run([str(a) for a in argv], cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, errors="replace")
    print(done.stdout, end="", flush=True)
    if done.returncode != 0:
        raise Failure(f"{' '.join(map(str, argv))} exited with {done.returncode}")
    return done.stdout


def timed(what, argv, cwd=None):
    started = time.monotonic()
    out = run(argv, cwd)
    print(f"kit_test: {what} took {time.monotonic() - started:.1f} s", flush=True)
    return out


def picture_bmp(quadrants):
    """A 64 x 64 24-bit BMP of four coloured quadrants (its rows stored
    bottom up; 64 pixels fill whole 4-byte words, so no row is padded)."""
    size = 64
    rows = []
    for y in reversed(range(size)):
        rows.append(b"".join(bytes(reversed(quadrants[(y * 2 // size) * 2 + x * 2 // size]))
                             for x in range(size)))
    pixels = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pixels), 0, 0, 14 + len(info)) + info + pixels


class Checkout:
    """This checkout's folders, which nothing of the kit or the games built
    against it may name."""

    def __init__(self, source, build):
        self.source, self.build = Path(source), Path(build)
        self.names = {str(p) for folder in (self.source, self.build) for p in (folder, folder.resolve())}

    def named_in(self, text):
        return sorted(name for name in self.names if name in text)

    def inside(self, path):
        path = Path(path).resolve()
        return any(path == Path(name) or Path(name) in path.parents for name in self.names)


class Scratch:
    """A temporary folder outside the checkout, with the kit installed in it."""

    def __init__(self, checkout, compiled_with, linked_with):
        self.checkout = checkout
        self.compiled_with, self.linked_with = compiled_with, linked_with
        self.root = Path(tempfile.mkdtemp(prefix="kxlib-kit-"))
        if checkout.inside(self.root):
            raise Failure(f"the temporary folder {self.root} lies in the checkout (TMPDIR?): "
                          "it could not tell the kit's paths from the checkout's")
        self.kit = self.root / "kit"

    def install_kit(self):
        installed = self.root / "installed"
        timed("installing the kit", ["cmake", "--install", self.checkout.build, "--prefix", installed])
        installed.rename(self.kit)
        print(f"kit_test: the kit: {self.kit}", flush=True)
        named = {}
        for path in sorted(p for p in self.kit.rglob("*") if p.is_file()):
            data = path.read_bytes()
            if b"\0" not in data:
                for name in self.checkout.named_in(data.decode(errors="replace")):
                    named.setdefault(str(path.relative_to(self.kit)), []).append(name)
        if named:
            raise Failure(f"the kit names the checkout: {named}")
        # The build's own toolchain runs its programs through the checkout's
        # Wine, which a relative path would name just as well.
        if "CMAKE_CROSSCOMPILING_EMULATOR" in (self.kit / "share" / "kxlib" / "mingw-i686.cmake").read_text():
            raise Failure("the kit's toolchain file sets an emulator")

    def build_game(self, project, name):
        """Configures and builds the project against the kit; the folder of
        NAME.exe, as kxlib-games.txt gives it."""
        build = project / "build"
        configure = timed(f"configuring {name}", [
            "cmake", "-S", project, "-B", build, "-G", "Ninja",
            f"-DCMAKE_TOOLCHAIN_FILE={self.kit / 'share' / 'kxlib' / 'mingw-i686.cmake'}",
            f"-DCMAKE_PREFIX_PATH={self.kit}", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"])
        built = timed(f"building {name}", ["cmake", "--build", build, "--verbose"])

        compiles = [entry["command"] for entry in json.loads((build / "compile_commands.json").read_text())]
        compiler = compiles[0].split()[0]
        links = [line for line in built.splitlines()
                 if compiler in line and re.search(rf"\s-o\s(\S*/)?{name}\.exe\s", line)]
        if len(links) != 1:
            raise Failure(f"no link of {name}.exe among the build's commands")
        for command, wanted in [(c, self.compiled_with) for c in compiles] + [(links[0], self.linked_with)]:
            missing = [flag for flag in wanted if flag not in command.split()]
            if missing:
                raise Failure(f"{name} is built without the library's {missing}: {command}")
        for what, text in {"CMakeCache.txt": (build / "CMakeCache.txt").read_text(errors="replace"),
                           "the compile commands": "\n".join(compiles), "the link command": links[0],
                           "the configure output": configure}.items():
            if self.checkout.named_in(text):
                raise Failure(f"{what} of {name} names the checkout: {self.checkout.named_in(text)}")

        games = (build / "kxlib-games.txt").read_text().splitlines()
        listed = dict(line.split(" ", 1) for line in games)
        if len(games) != 1 or name not in listed:
            raise Failure(f"kxlib-games.txt lists {games}, not the game {name} alone")
        folder = Path(listed[name])
        if not (folder / f"{name}.exe").is_file() or not (folder / "Data" / "System").is_dir():
            raise Failure(f"{folder} (kxlib-games.txt) holds no {name}.exe with the library's Data beside it")
        return build, folder

    def close(self, passed):
        if passed:
            shutil.rmtree(self.root, ignore_errors=True)
        else:
            print(f"kit_test: kept for a look: {self.root}")


def smoke_run(args, folder, name, checks):
    """The smoke driver's run of folder/NAME.exe with CHECKS, and a menu bar
    (the library's resources are linked in); its pictures go to the results
    folder as NAME-kit*.png."""
    shot = f"{name}-kit.png"
    for old in Path(folder).glob(f"{name}-kit*.png"):
        old.unlink()
    try:
        timed(f"the smoke run of {name}", [Path(args.source) / "tools" / "wine-run", "--test", args.driver,
                                            "--exe", f"{name}.exe", "--shot", shot, "--menu"] + checks,
              cwd=folder)
    finally:
        results = Path(args.results)
        results.mkdir(parents=True, exist_ok=True)
        for picture in Path(folder).glob(f"{name}-kit*.png"):
            shutil.copy(picture, results / picture.name)


def game(args, scratch):
    name = "kitgame"
    project = scratch.root / name
    shutil.copytree(scratch.kit / "share" / "kxlib" / "game", project)
    for path in project.rglob("*"):
        if path.is_file():
            path.write_text(path.read_text().replace("@NAME@", name))
    (project / "Data").mkdir()
    (project / "Data" / "picture.bmp").write_bytes(picture_bmp(QUADRANTS))
    build, folder = scratch.build_game(project, name)
    sweep = "0,40,1280,720"  # where the picture may be: all but the line of text
    checks = [
        # The game writes no line before the library's first.
        "--first-line", "KXライブラリ 2011.00", "--expect", "KX.LibInit() 初期化 終了",
        "--forbid", "*** ERROR", "--forbid", "LoadError", "--forbid", "を開くことができませんでした",
        "--forbid", "形式ではありません",
        # The picture turns around (320, 240) within 240 x 120 and its own
        # half diagonal: these corners are never reached.
        "--pixel", f"1200,650,{GAME_BACKGROUND}", "--pixel", f"1000,100,{GAME_BACKGROUND}",
        "--pixel", f"20,700,{GAME_BACKGROUND}",
        # "kitgame on kxlib: ..." from (16, 16).
        "--drawn", f"16,16,170,32,{GAME_BACKGROUND},10",
        # Each quadrant whole but its blended edges, wherever it has turned.
        *[arg for rgb in QUADRANTS for arg in ("--colour-count", f"{sweep},{bytes(rgb).hex()},700")],
        "--box-changes", f"{sweep},500",
    ]
    smoke_run(args, folder, name, checks)

    # A build for each: a changed file re-copies the whole folder, which
    # would carry an added file along.
    (project / "Data" / "levels").mkdir()
    (project / "Data" / "levels" / "one.txt").write_text("added after the first build\n")
    run(["cmake", "--build", build])
    if not (folder / "Data" / "levels" / "one.txt").is_file():
        raise Failure("the added Data/levels/one.txt did not reach the program's Data folder")
    new_picture = picture_bmp(list(reversed(QUADRANTS)))
    (project / "Data" / "picture.bmp").write_bytes(new_picture)
    run(["cmake", "--build", build])
    if (folder / "Data" / "picture.bmp").read_bytes() != new_picture:
        raise Failure("the changed Data/picture.bmp did not reach the program's Data folder")
    if "no work to do" not in run(["cmake", "--build", build]):
        raise Failure("a build right after a build did something")


def movie_sample(args, scratch):
    name = "movie_sample"
    samples = Path(args.source) / "samples"
    project = scratch.root / "movie"
    game_folder = project / name
    (game_folder / "common").mkdir(parents=True)
    shutil.copy(samples / name / "main.cpp", game_folder)
    for source in ("sample_frame.cpp", "sample_frame.h"):
        shutil.copy(samples / "common" / source, game_folder / "common")
    (project / "CMakeLists.txt").write_text(
        "cmake_minimum_required(VERSION 3.20)\n"
        "project(movie LANGUAGES CXX)\n"
        "set(CMAKE_CXX_STANDARD 17)\n"
        "find_package(kxlib 1 REQUIRED)\n"
        f"add_subdirectory({name})\n")
    content = Path(args.content).as_posix()
    (game_folder / "CMakeLists.txt").write_text(
        f'kxlib_game({name} SOURCES main.cpp common/sample_frame.cpp DATA "{content}")\n'
        f"target_include_directories({name} PRIVATE ${{CMAKE_CURRENT_SOURCE_DIR}})\n")
    build, folder = scratch.build_game(project, name)
    if folder != build / name:
        raise Failure(f"kxlib-games.txt puts {name} in {folder}, not in its own folder {build / name}")
    smoke_run(args, folder, name, args.checks)


def main(argv):
    checks = argv[argv.index("--") + 1:] if "--" in argv else []
    argv = argv[:argv.index("--")] if "--" in argv else argv
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for option in ("--source", "--build", "--driver", "--results", "--compiled-with", "--linked-with"):
        parser.add_argument(option, required=True)
    games = parser.add_subparsers(dest="game", required=True)
    games.add_parser("game")
    games.add_parser("movie_sample").add_argument("content")
    args = parser.parse_args(argv)
    args.checks = checks
    scratch, passed = None, False
    try:
        scratch = Scratch(Checkout(args.source, args.build), args.compiled_with.split(), args.linked_with.split())
        scratch.install_kit()
        {"game": game, "movie_sample": movie_sample}[args.game](args, scratch)
        passed = True
    except Failure as failure:
        print(f"FAIL: {failure}", flush=True)
    finally:
        if scratch:
            scratch.close(passed)
    print(f"kit_test: {args.game} {'passed' if passed else 'FAILED'}")
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
