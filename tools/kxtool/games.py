"""A game of one's own: its starting project (kit/game, written by ./kx new
into a folder outside the checkout), its name, and where its build puts it.

A game's folder holds a CMake project that finds the kit (find_package
(kxlib)) and makes its program with kxlib_game(NAME ...); the build lists
the games it makes in kxlib-games.txt ("NAME FOLDER" a line)."""
import os
import re
import shutil
import struct
import tempfile
from pathlib import Path

# Names Windows keeps for devices: no file may be called so, whatever its
# extension.
DEVICE_NAMES = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"} | \
    {f"{port}{n}" for port in ("COM", "LPT") for n in range(1, 10)}
LONGEST_NAME = 64
PICTURE = "picture.bmp"


class GameError(Exception):
    """Refused words: nothing is made (exit 2)."""


def name_refusal(name):
    """Why `name` cannot name a game (its program, its CMake project, its
    window), or None: a C identifier, short enough, and no device name."""
    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
        return (f"'{name}' is no name for a game: it takes letters, digits and _ only, "
                "and does not begin with a digit")
    if len(name) > LONGEST_NAME:
        return f"'{name}' is no name for a game: it has more than {LONGEST_NAME} characters"
    if name.upper() in DEVICE_NAMES:
        return f"'{name}' is no name for a game: Windows keeps it for a device"
    return None


def picture_bmp(size=64):
    """The starting project's picture, a 24-bit BMP: an amber square in a
    white frame with a dark cross, so that it shows which way it turns."""
    rows = []
    for y in range(size - 1, -1, -1):  # BMP rows go bottom first
        row = bytearray()
        for x in range(size):
            edge = min(x, y, size - 1 - x, size - 1 - y)
            if edge < 4:
                blue, green, red = 255, 255, 255
            elif abs(x - y) < 3 or abs(x + y - size + 1) < 3:
                blue, green, red = 40, 30, 20
            else:
                blue, green, red = 32, 160, 255
            row += bytes((blue, green, red))
        row += bytes(-len(row) % 4)
        rows.append(bytes(row))
    pixels = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def check_new(root, target, name):
    """Refuses what ./kx new may not make (GameError)."""
    why = name_refusal(name)
    if why:
        raise GameError(why)
    try:
        Path(target).relative_to(root)
    except ValueError:
        pass
    else:
        raise GameError(f"{target} is inside this checkout: a game of your own lives in a folder of its own")
    if target.exists() and (not target.is_dir() or any(target.iterdir())):
        raise GameError(f"{target} exists and is not empty: ./kx new makes a game in a new or empty folder")


def make(template, target, name):
    """Writes the starting project into `target` (a new or empty folder):
    beside it first, then moved in whole, so that a cut leaves no half-made
    game. Returns the files made, relative to it."""
    target.parent.mkdir(parents=True, exist_ok=True)
    fresh = Path(tempfile.mkdtemp(prefix=f".{name}.", dir=target.parent))
    try:
        mask = os.umask(0)
        os.umask(mask)
        fresh.chmod(0o777 & ~mask)  # a folder as mkdir makes it, not mkdtemp's private one
        made = []
        for path in sorted(Path(template).rglob("*")):
            if path.is_file():
                relative = path.relative_to(template)
                (fresh / relative).parent.mkdir(parents=True, exist_ok=True)
                (fresh / relative).write_text(path.read_text(encoding="utf-8").replace("@NAME@", name),
                                              encoding="utf-8")
                made.append(str(relative))
        (fresh / "Data").mkdir(exist_ok=True)
        (fresh / "Data" / PICTURE).write_bytes(picture_bmp())
        made.append(f"Data/{PICTURE}")
        if target.exists():
            target.rmdir()
        os.rename(fresh, target)
    except BaseException:
        shutil.rmtree(fresh, ignore_errors=True)
        raise
    return made


def declared_name(folder):
    """The game's name as its CMakeLists.txt declares it (the first
    kxlib_game), or None."""
    try:
        text = (Path(folder) / "CMakeLists.txt").read_text(errors="replace")
    except OSError:
        return None
    text = re.sub(r"#[^\n]*", "", text)
    match = re.search(r"\bkxlib_game\s*\(\s*([A-Za-z_][A-Za-z0-9_]*)", text)
    return match.group(1) if match else None


def built(build_folder):
    """The games a build makes: {name: folder of NAME.exe}."""
    games = {}
    try:
        lines = (Path(build_folder) / "kxlib-games.txt").read_text(errors="replace").splitlines()
    except OSError:
        return games
    for line in lines:
        name, _, folder = line.partition(" ")
        if name and folder:
            games[name] = Path(folder)
    return games
