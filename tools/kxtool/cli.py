"""./kx: the words, the help, and how each command's end becomes its exit
code (0 done, 1 failed, 2 wrong words or refused before anything started,
128 + N ended by signal N: Ctrl-C 130, SIGTERM 143, a closed terminal 129;
./kx run ended by Ctrl-C gives its sample's exit code)."""
import os
import sys
import textwrap
from dataclasses import dataclass

from . import commands, display, notes, procs, samples, settings, wineenv

OVERVIEW = """\
usage: ./kx COMMAND [ARGS...]

Builds, tests and runs kxlib on Debian: the library and its programs are
cross-compiled with mingw-w64 (i686) and run under Wine on a private Xvfb
display. The first command on a fresh machine installs what is missing.

commands:
{table}

./kx help COMMAND (or ./kx COMMAND --help) says what a command does and
which settings it takes.
"""

# Setting -> (how it is written, what it does).
SETTINGS = {
    "KX_JOBS": ("KX_JOBS=N", "build jobs at once (default: the machine's cores)"),
    "KX_RUN_SECONDS": ("KX_RUN_SECONDS=N", "close the sample after N seconds, as Ctrl-C does"),
    "KX_CLOSE_SECONDS": ("KX_CLOSE_SECONDS=N", "seconds the sample has to exit after WM_CLOSE before it is "
                         "ended from outside (default 10)"),
    "DISPLAY": ("DISPLAY, KX_DISPLAY", "a display of yours to use instead of the private Xvfb (KX_DISPLAY "
                "first)"),
    "KX_RESULTS": ("KX_RESULTS=DIR", "keep the pictures of ./kx run and ./kx picture (without FILE) in DIR"),
    "KX_WINE_STATE": ("KX_WINE_STATE=DIR", "the Wine environments' state folders (default build/wine-env; "
                      "the tests of ./kx give their own)"),
    "KX_FUZZ": ("KX_FUZZ_SECONDS=N", "each fuzz target's time (default 30); KX_FUZZ_JOBS=N, how many at "
                "once"),
}
NUMBERS_NOTE = "Settings in numbers take whole decimal numbers (08 is 8); anything else is refused before anything starts."


@dataclass(frozen=True)
class Command:
    word: str
    words: str  # its words, for the usage
    summary: str
    text: str
    settings: tuple = ()


COMMANDS = (
    Command("run", "run SAMPLE|DIR [ARGS...]", "build a sample, or a game's folder, and run it under Wine", """\
Installs what is missing, builds what the sample needs (the library, the
build's tools and data, the sample and its data folder, the picture tool)
and runs it with ARGS. With DIR, a game's folder (./kx new), it builds the
game in DIR/build against the checkout's kit (build/kit, installed anew
when the library changed) and runs it the same way (its picture in
DIR/build). Without a display of yours it runs on a private Xvfb,
and says which display and how to look at it. Ctrl-C ends the run as a
player would: a picture of the window, WM_CLOSE, and the program's own exit
(further Ctrl-Cs are ignored meanwhile); a SIGTERM or a closed terminal
ends it the same way, with exit code 143 or 129. The picture is
build/win/samples/SAMPLE/SAMPLE-run.png. Any number of samples may run at
once, one of each name.""", ("KX_RUN_SECONDS", "KX_CLOSE_SECONDS", "KX_JOBS", "DISPLAY", "KX_RESULTS",
                             "KX_WINE_STATE")),
    Command("picture", "picture [SAMPLE] [FILE.png]", "save what a sample that ./kx run started shows", """\
Saves the client area of a running sample's window as FILE.png (relative
to the folder it is called in; build/picture.png without FILE) and prints
its path; SAMPLE says which when several run. The picture is that sample's
own window even where another window lies over it (lifted off for the
moment and put back); a window that stays covered gives no picture and
exit code 1. It starts nothing: it looks at what ./kx run started.""", ("DISPLAY", "KX_RESULTS", "KX_WINE_STATE")),
    Command("test", "test", "build both flavours and run every test", """\
Installs what is missing, builds the Windows flavour (build/win) and the
native one (build/native, under AddressSanitizer and
UndefinedBehaviorSanitizer), and runs every test: the Windows tests under
Wine, the native tests and the fuzz runs, side by side. It says when each
stage starts and ends, then prints each test stage's output whole (a
build's only when it failed); every log stays in build/test-logs. One
./kx test or ./kx pictures runs at a time in a checkout.""", ("KX_JOBS", "KX_FUZZ")),
    Command("pictures", "pictures", "run the samples' smoke runs, keep their pictures in docs/pictures", """\
Builds the samples and the smoke driver, runs every sample's smoke run and
keeps their pictures as docs/pictures/SAMPLE.png (and SAMPLE-keyN.png after
the Nth key). A failed run leaves docs/pictures as it was.""", ("KX_JOBS",)),
    Command("bench", "bench [SECTION...]", "build and run the benchmarks under Wine", """\
Builds kx_bench and runs it under Wine with the given words (a section's
name runs that section: math, textures, ...). It prints figures; nothing
is gated on them.""", ("KX_JOBS",)),
    Command("new", "new DIR [NAME]", "write the starting project of a game of your own into DIR", """\
Writes a small game into DIR (a new or empty folder outside the checkout):
its CMakeLists.txt, which finds the kit with find_package(kxlib), main.cpp
(WinMain and the three hooks: a picture turning across the window and a
line of text; Esc and the close box quit), Data/picture.bmp and a README.
NAME (DIR's own name by default) names the game, its program and its
window: letters, digits and _, not first a digit. ./kx run DIR builds and
runs it."""),
    Command("kit", "kit DIR", "install the library as a kit for games of your own into DIR", """\
Builds the library and installs the kit into DIR: the public headers
(include/kxlib), the static library and the resources a program links
with it, the library's data (share/kxlib/Data), the CMake package
(find_package(kxlib): the target kxlib::kxlib and kxlib_game()) and the
cross toolchain file (share/kxlib/mingw-i686.cmake). Nothing in it points
back into the checkout.""", ("KX_JOBS",)),
    Command("stop", "stop", "stop whatever of this checkout runs", """\
Ends every ./kx command of the checkout as a SIGTERM would (a sample is
closed with its picture), then what commands killed outright left running,
the programs run by hand in the checkout's Wine environments (a CTest run
by hand included) and the environments themselves; says what it stopped.
What a program starts as it is ended is ended in turn; what still runs
after that is named, and the exit code is 1. A command started meanwhile
waits for it, then runs."""),
    Command("deps", "deps", "install the Debian packages the others need", """\
Installs what is missing (dpkg --add-architecture i386, then mingw-w64,
Wine, Xvfb, GoogleTest's source, clang, CMake, Ninja, zlib, libpng, the
IPA Japanese fonts and the rest), as root or through sudo. Every other
command does this first."""),
    Command("help", "help [COMMAND]", "this, or what COMMAND does and its settings", """\
Says what COMMAND does and which settings it takes."""),
)
BY_WORD = {c.word: c for c in COMMANDS}


def overview():
    table = "\n".join(f"  {c.words:28} {c.summary}" for c in COMMANDS)
    return OVERVIEW.format(table=table)


def command_help(command, root=settings.ROOT):
    text = f"usage: ./kx {command.words}\n\n{command.text}\n"
    if command.word == "run":
        text += "\nThe samples: " + " ".join(samples.names(root)) + "\n"
    if command.settings:
        text += "\nSettings:\n"
        for setting in command.settings:
            written, does = SETTINGS[setting]
            lines = textwrap.wrap(does, 76 - 23)
            text += f"  {written:21}{lines[0]}\n" + "".join(f"{'':23}{line}\n" for line in lines[1:])
        if any(s in settings.NUMBERS or s == "KX_FUZZ" for s in command.settings):
            text += NUMBERS_NOTE + "\n"
    return text


class Words:
    """What the words ask for: (command, its words), a help text to print, or
    a usage error."""

    def __init__(self, command=None, args=(), help_text=None, error=None, usage=None):
        self.command = command
        self.args = list(args)
        self.help_text = help_text
        self.error = error
        self.usage = usage  # what follows the error: the overview when None


def parse(argv):
    if not argv:
        return Words(error="")
    word, rest = argv[0], argv[1:]
    if word in ("-h", "--help") or (word == "help" and not rest):
        return Words(help_text=overview())
    if word == "help":
        if len(rest) == 1 and rest[0] in BY_WORD:
            return Words(help_text=command_help(BY_WORD[rest[0]]))
        return Words(error=f"kx: no command '{' '.join(rest)}'")
    if word == "_setup":  # ./kx test's own: its Wine environments set up while it builds
        return Words("_setup", rest)
    command = BY_WORD.get(word)
    if not command:
        return Words(error=f"kx: no command '{word}'")
    if rest and rest[0] in ("-h", "--help"):
        return Words(help_text=command_help(command))
    if word in ("test", "pictures", "stop", "deps") and rest:
        return Words(error=f"kx: {word} takes no words",
                     usage=f"usage: ./kx {command.words}\n(./kx help {word} says more)")
    return Words(word, rest)


def err(text):
    try:
        print(text, file=sys.stderr, flush=True)
    except OSError:
        pass


def main(argv):
    words = parse(argv)
    if words.help_text is not None:
        print(words.help_text, end="")
        return 0
    if words.error is not None:
        if words.error:
            err(words.error)
        err((words.usage or overview()).rstrip("\n"))
        return 2
    caller_dir = os.getcwd()
    os.chdir(settings.ROOT)
    signals = procs.Signals().install()
    ctx = commands.Context(settings.Paths.of(), signals, caller_dir)
    try:
        handlers = {
            "run": lambda args: commands.run(ctx, args[0] if args else None, args[1:]),
            "picture": lambda args: commands.picture_command(ctx, args),
            "_setup": lambda args: commands.setup(ctx, args),
            "new": lambda args: commands.new(ctx, args),
            "kit": lambda args: commands.kit(ctx, args),
            "bench": lambda args: commands.bench(ctx, args),
            "test": lambda _: commands.test(ctx),
            "pictures": lambda _: commands.pictures(ctx),
            "stop": lambda _: commands.stop_command(ctx),
            "deps": lambda _: commands.deps_command(ctx),
        }
        return handlers[words.command](words.args)
    except commands.UsageError as error:
        ctx.show.clear()
        err(str(error))
        return 2
    except (settings.SettingError, notes.Refused) as error:
        ctx.show.clear()
        err(f"kx: {error}")
        return 2
    except (wineenv.EnvError, display.DisplayError) as error:
        ctx.show.clear()
        err(f"kx: the Wine environment: {error}")
        return 1
    except commands.Failed as error:
        ctx.show.clear()
        if error.args and error.args[0]:
            err(str(error))
        return 1
    except procs.Interrupted as stopped:
        return stopped.code
    finally:
        signals.shield()
        ctx.groups.end_all()
        ctx.show.clear()
