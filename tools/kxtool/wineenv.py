"""A private Wine environment: the state folder that holds its set-up, and
the servers its programs run with.

The state folder keeps (and nothing else):
  lock              the flock that set-ups and joins take in turn
  locale/           a private ja_JP.UTF-8 locale: code page 932 for the
                    library's Shift-JIS texts, and Japanese file names that
                    resolve on disk as UTF-8
  home/.asoundrc    an ALSA null device, so that DirectSound and DirectMusic
                    start with no sound card
  prefix/           the Wine prefix, with the Japanese face names mapped to
                    the IPA fonts (Wine has none of those names, and its
                    fallback has no Japanese glyphs)
  prefix.ready      the version of the set-up the prefix was made with,
                    written once all of it is on disk
  prefix-setup.reg  the registry the set-up imports (kept for reference)
  xvfb.json         the environment's private display: its number, and the
                    Xvfb's process id and start time (a later command must
                    put its programs on the display the others use)
  xvfb.log          what that Xvfb said

Each piece is made whole or not at all, so a set-up cut short at any point
(Ctrl-C, a kill, a power cut) leaves nothing a later set-up takes for done.

No record says who uses an environment: its servers keep their own
lifetimes. The wineserver (started with -p) stays SERVER_LINGER seconds
after its last Wine program, and Xvfb (display.py) a while after its last
client: the Wine processes drawing on it, and every command that joined the
environment, which holds a connection to it while it runs. So an
environment stays up while anything runs in it, whoever started it, and
ends by itself afterwards.
"""
import contextlib
import hashlib
import os
import shutil
import subprocess
import time
from dataclasses import dataclass
from pathlib import Path

from . import display, files, procs

SERVER_LINGER = 10
# A wineserver with no Wine process at all for this long is idle, or shutting
# down: a program started on it could meet its shutdown, so it is ended and
# a new one started.
SERVER_IDLE_SECONDS = 3
SERVER_END_SECONDS = 10
# How long a prefix's set-up may take (its first start fills it, about 15 s
# on an idle machine).
SETUP_SECONDS = 300

# The prefix's set-up steps; raise it whenever they change in a way that the
# registry below does not show (the registry's text is in the version itself).
SETUP_STEPS = 3

LOCALE = "ja_JP.UTF-8"
# The files of a whole locale as localedef writes them.
LOCALE_FILES = ("LC_CTYPE", "LC_COLLATE", "LC_TIME", "LC_NUMERIC", "LC_MONETARY",
                "LC_MESSAGES/SYS_LC_MESSAGES", "LC_PAPER", "LC_NAME", "LC_ADDRESS",
                "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION")

# ALSA has no null sequencer: Wine's MIDI part, which DirectMusic starts,
# finds none and ALSA prints "open /dev/snd/seq failed" (harmless; the sound
# output is the null PCM device).
ASOUNDRC = "pcm.!default { type null }\nctl.!default { type hw card 0 }\n"

# Face name the programs ask for -> installed face (fonts-ipafont-mincho,
# fonts-ipafont-gothic), full-width and ASCII spellings; Wine's Japanese
# dialog font ("MS Shell Dlg" there) is "MS UI Gothic".
FONT_MAP = (
    ("ＭＳ 明朝", "IPAMincho"), ("MS Mincho", "IPAMincho"),
    ("ＭＳ Ｐ明朝", "IPAPMincho"), ("MS PMincho", "IPAPMincho"),
    ("ＭＳ ゴシック", "IPAGothic"), ("MS Gothic", "IPAGothic"),
    ("ＭＳ Ｐゴシック", "IPAPGothic"), ("MS PGothic", "IPAPGothic"),
    ("MS UI Gothic", "IPAPGothic"),
)


class EnvError(Exception):
    pass


def registry_text():
    lines = ["Windows Registry Editor Version 5.00", "",
             # A crash prints its backtrace and ends the process; Wine's crash
             # dialog would wait for a click that never comes.
             r"[HKEY_CURRENT_USER\Software\Wine\WineDbg]", '"ShowCrashDialog"=dword:00000000', "",
             r"[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]"]
    lines += [f'"{face}"="{font}"' for face, font in FONT_MAP]
    return "\r\n".join(lines) + "\r\n"


def setup_version():
    """The set-up's version: its steps' number and its registry's digest, so
    a prefix made by another set-up is made again."""
    return f"{SETUP_STEPS}-{hashlib.sha256(registry_text().encode()).hexdigest()[:16]}"


# --- The state on disk -------------------------------------------------------

@dataclass(frozen=True)
class OnDisk:
    locale: bool  # the private locale is whole
    sound: bool  # home/.asoundrc holds the null device
    mark: str  # prefix.ready's text ("" when missing)


def read_disk(state):
    state = Path(state)
    locale = state / "locale" / LOCALE
    try:
        sound = (state / "home" / ".asoundrc").read_text() == ASOUNDRC
    except OSError:
        sound = False
    try:
        mark = (state / "prefix.ready").read_text().strip()
    except OSError:
        mark = ""
    return OnDisk(all((locale / f).is_file() for f in LOCALE_FILES), sound, mark)


def needs(on_disk, version):
    """The set-up steps that the state on disk asks for, in their order."""
    steps = []
    if not on_disk.locale:
        steps.append("locale")
    if not on_disk.sound:
        steps.append("sound")
    if on_disk.mark != version:
        steps.append("prefix")
    return steps


# --- The processes of an environment -----------------------------------------

def windows_program(argv):
    """The file name of the Windows program a Wine process runs (Wine writes
    its Windows command line over the process's first argument, padded with
    spaces), or None before it does or for a process that runs none."""
    if not argv:
        return None
    line = argv[0].rstrip(" ")
    lower = line.lower()
    end = lower.find(".exe ")
    if end < 0:
        end = len(lower) - 4 if lower.endswith(".exe") else -1
    if end < 0:
        return None
    name = line[:end + 4]
    return name.replace("/", "\\").rsplit("\\", 1)[-1]


def wine_own(argv):
    """A process of Wine's own (its services, its desktop): under C:\\windows."""
    return bool(argv) and argv[0].lower().startswith("c:\\windows\\")


def is_server(proc):
    return proc.comm.startswith("wineserver")


def of_prefix(proc, prefix):
    return proc.env.get("WINEPREFIX") == str(prefix)


@dataclass(frozen=True)
class Processes:
    """What runs in an environment: its wineserver, its other Wine processes
    (Wine's own and the programs), and its display: the Xvfb and what that
    started (the keymap compiler)."""

    server: procs.Proc = None
    wine: tuple = ()
    display: tuple = ()

    @property
    def programs(self):
        """(process, program name) of the Windows programs that run there, but
        Wine's own."""
        return [(p, windows_program(p.argv) or p.comm) for p in self.wine if not wine_own(p.argv)]

    @property
    def all(self):
        return ([self.server] if self.server else []) + list(self.wine) + list(self.display)


def processes_of(state, table):
    prefix = str(Path(state) / "prefix")
    server, wine, shown = None, [], []
    for p in table:
        if of_prefix(p, prefix):
            if is_server(p):
                server = server or p
            else:
                wine.append(p)
        elif p.env.get(procs.TAG_ENV) == str(state):
            # Of the servers, only the Xvfb is no Wine process; what it runs
            # inherits its tag.
            shown.append(p)
    return Processes(server, tuple(wine), tuple(shown))


def uptime_ticks():
    with open("/proc/uptime") as f:
        return float(f.read().split()[0]) * os.sysconf("SC_CLK_TCK")


def server_idle(found, now_ticks):
    """The wineserver runs with no Wine process, and has for a while: it is
    idle or shutting down (a fresh one has none yet either)."""
    return bool(found.server) and not found.wine and \
        now_ticks - found.server.start > SERVER_IDLE_SECONDS * os.sysconf("SC_CLK_TCK")


# --- An environment ------------------------------------------------------------

class Environment:
    """One state folder and the servers of its programs. `tags` are the
    environment names that mark its processes (procs.TAG_*); `user_display`
    is a display of the user's to use instead of a private Xvfb."""

    def __init__(self, state, tags, user_display=None, say=None):
        self.state = Path(state)
        self.prefix = self.state / "prefix"
        self.tags = dict(tags)
        self.user_display = user_display
        self.say = say or (lambda text: None)

    @property
    def lock_path(self):
        return self.state / "lock"

    def base_env(self):
        """The environment of the servers: the caller's, tagged with this
        environment and with no owner (they serve whoever uses them)."""
        env = dict(os.environ)
        env.pop(procs.TAG_OWNER, None)
        env.update({k: v for k, v in self.tags.items() if k != procs.TAG_OWNER})
        env[procs.TAG_ENV] = str(self.state)
        return env

    def wine_env(self, display_name, for_server=False):
        env = self.base_env() if for_server else dict(os.environ, **self.tags)
        env.update({
            "WINEPREFIX": str(self.prefix),
            "WINEDEBUG": os.environ.get("WINEDEBUG", "-all"),
            # No Mono or Gecko installer prompts on a machine without network.
            "WINEDLLOVERRIDES": os.environ.get("WINEDLLOVERRIDES", "mscoree,mshtml="),
            "LOCPATH": str(self.state / "locale"),
            "HOME": str(self.state / "home"),
            "LC_ALL": LOCALE,
            "DISPLAY": display_name,
        })
        return env

    def processes(self, table=None):
        return processes_of(self.state, procs.snapshot() if table is None else table)

    # --- Joining ---

    @contextlib.contextmanager
    def join(self, start=True):
        """The environment, set up and running, for the block: a `Joined`
        whose `spawn` starts a program in it. With start=False nothing is
        made or started: EnvError when it does not run. The caller's display
        connection keeps a private display up until the block ends."""
        self.state.mkdir(parents=True, exist_ok=True)
        holder = None
        try:
            with self._locked():
                steps = needs(read_disk(self.state), setup_version())
                if steps and not start:
                    raise EnvError("it is not set up")
                if "locale" in steps:
                    self._make_locale()
                if "sound" in steps:
                    files.put(str(self.state / "home" / ".asoundrc"), ASOUNDRC)
                name, holder = self._display(start)
                env = self.wine_env(name)
                if "prefix" in steps:
                    self._make_prefix(name)
                if not start and not self.processes().server:
                    raise EnvError("its wineserver does not run")
            yield Joined(self, env, name)
        finally:
            if holder:
                holder.close()

    def _locked(self):
        return files.flock(str(self.lock_path), waiting=lambda: self.say(
            f"kx: waiting for the Wine environment {self.state} (another command sets it up or starts it)"))

    def _make_locale(self):
        """The private locale, built beside its place and moved there once
        whole."""
        locale = self.state / "locale"
        fresh = locale / (LOCALE + ".new")
        shutil.rmtree(fresh, ignore_errors=True)
        locale.mkdir(parents=True, exist_ok=True)
        # localedef may warn with a non-zero status and still write the locale.
        subprocess.run(["localedef", "-i", "ja_JP", "-f", "UTF-8", str(fresh)],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not all((fresh / f).is_file() for f in LOCALE_FILES):
            raise EnvError("localedef failed (is 'locales' installed?)")
        shutil.rmtree(locale / LOCALE, ignore_errors=True)
        os.replace(fresh, locale / LOCALE)

    def _display(self, start):
        """(DISPLAY, connection holding it up or None)."""
        if self.user_display:
            return self.user_display, None
        record = files.read_json(str(self.state / "xvfb.json")) or {}
        number = record.get("display")
        if isinstance(number, int) and procs.alive(record.get("pid"), record.get("start")):
            holder = display.hold(number)
            if holder:
                return f":{number}", holder
        if not start:
            raise EnvError("its display does not run")
        server, number = display.xvfb_start(self.base_env(), str(self.state / "xvfb.log"))
        holder = display.hold(number)
        if not holder:
            server.kill()
            server.wait()
            raise EnvError(f"the Xvfb on :{number} does not accept clients")
        files.put_json(str(self.state / "xvfb.json"),
                       {"display": number, "pid": server.pid, "start": procs.start_of(server.pid)})
        return f":{number}", holder

    def _server(self, display_name):
        """A wineserver that stays a while after its last program, for a
        program about to start (under the lock). A server never ends by
        itself before its first program has come and gone, so one is started
        only right before a program."""
        found = self.processes()
        if server_idle(found, uptime_ticks()):
            self._end_server(found.server)
            found = self.processes()
        if found.server:
            return
        # Detached (no descriptor of ours, a session of its own): a server
        # that inherited a pipe would hold it open long after the program.
        subprocess.run(["wineserver", f"-p{SERVER_LINGER}"], env=self.wine_env(display_name, for_server=True),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       start_new_session=True)

    def _end_server(self, server=None, env=None):
        """Ends the prefix's wineserver and with it every Wine process of the
        prefix; True once it has gone (within SERVER_END_SECONDS). The
        registry is on disk only then: the server writes it as it ends."""
        server = server or self.processes().server
        if not server:
            return True
        subprocess.run(["wineserver", "-k"], env=env or self.wine_env(":0", for_server=True),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return not procs.wait_ended([(server.pid, server.start)], SERVER_END_SECONDS)

    def _make_prefix(self, display_name):
        """Makes the prefix anew; prefix.ready is written last, once all of it
        is on disk. Cut short, whatever of it runs is ended."""
        self.say(f"kx: setting up the Wine environment {self.state}")
        if not self._end_server():
            raise EnvError(f"the wineserver of {self.prefix} did not end; the prefix cannot be made anew")
        mark = self.state / "prefix.ready"
        with contextlib.suppress(FileNotFoundError):
            mark.unlink()
        shutil.rmtree(self.prefix, ignore_errors=True)
        self.prefix.mkdir(parents=True)
        env = self.wine_env(display_name, for_server=True)
        quiet = dict(env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                     start_new_session=True)
        done = False
        try:
            # The first program fills the prefix: Wine runs wineboot, whose
            # work goes on in processes of its own after the program has
            # ended. The server that Wine starts for it ends once all of them
            # have, and writes the registry as it ends: only then is that
            # part on disk.
            subprocess.run(["wine", "cmd", "/c", "exit"], **quiet)
            self._settle("filling the prefix")
            reg = self.state / "prefix-setup.reg"
            # Regedit reads a UTF-16 file whatever the code page, so the
            # Japanese value names arrive as written.
            files.put(str(reg), b"\xff\xfe" + registry_text().encode("utf-16-le"))
            windows_path = "Z:" + str(reg).replace("/", "\\")
            if subprocess.run(["wine", "regedit", "/S", windows_path], **quiet).returncode != 0:
                raise EnvError(f"could not import {reg}")
            self._settle("importing the registry")
            missing = self._registry_missing()
            if missing:
                raise EnvError(f"the prefix {self.prefix} lacks {missing} after its set-up; "
                               "the next command makes it again")
            os.sync()
            files.put(str(mark), setup_version() + "\n", sync=True)
            done = True
        finally:
            if not done:
                with procs.signals_deferred():
                    self._end_server(env=env)

    def _settle(self, what):
        """Waits until the prefix's server has ended by itself (the set-up's
        work is done and its registry written), SETUP_SECONDS at most."""
        server = self.processes().server
        if server and procs.wait_ended([(server.pid, server.start)], SETUP_SECONDS):
            raise EnvError(f"the Wine set-up of {self.prefix} was still {what} after {SETUP_SECONDS} s, so "
                           "its registry is not on disk; the next command makes the prefix again")

    def _registry_missing(self):
        """What of the set-up the registry files lack ("" when nothing)."""
        try:
            system = (self.prefix / "system.reg").read_text(errors="replace")
            user = (self.prefix / "user.reg").read_text(encoding="utf-8", errors="replace")
        except OSError as error:
            return f"its registry ({error.strerror})"
        if r"[Software\\Microsoft\\Windows NT\\CurrentVersion]" not in system:
            return "Windows's own keys (wineboot did not finish)"
        if '"MS UI Gothic"="IPAPGothic"' not in user:
            return "the font names"
        return ""

    # --- Stopping ---

    def stop(self, found=None):
        """Ends what runs in the environment: its Wine processes with their
        server, then its display."""
        found = found or self.processes()
        left = [(p.pid, p.start) for p in found.wine]
        if found.server and not self._end_server(found.server):
            # A server that does not end when told is killed: its programs
            # then end as they lose it.
            left.append((found.server.pid, found.server.start))
        procs.end_processes(left, 5)
        shown = [(p.pid, p.start) for p in found.display]
        record = files.read_json(str(self.state / "xvfb.json")) or {}
        if procs.alive(record.get("pid"), record.get("start")):
            shown.append((record["pid"], record["start"]))
        procs.end_processes(shown, 5)


class Joined:
    """An environment a command has joined: `env` is what its Wine programs
    run with."""

    def __init__(self, environment, env, display_name):
        self.environment = environment
        self.env = env
        self.display = display_name

    def spawn(self, argv, record=None, **popen):
        """Starts a program in the environment. Under the environment's lock,
        its server is made sure of and the program started: a later joiner
        sees it among the environment's processes and leaves the server be.
        `record(child)` is called before any signal handler can run."""
        env = dict(self.env, **(popen.pop("env", None) or {}))
        with self.environment._locked():
            self.environment._server(self.display)
            with procs.signals_deferred():
                child = subprocess.Popen(argv, env=env, **popen)
                if record:
                    record(child)
            return child
