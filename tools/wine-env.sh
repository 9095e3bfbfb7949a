# Shared by tools/wine-run and ./kx: prepares the private Wine environment that
# every Windows program of the build runs in, and tears it down again.
#   - its own prefix, so nothing of the user's Wine set-up leaks in;
#   - a private ja_JP.UTF-8 locale: code page 932 for the library's Shift-JIS
#     texts, and Japanese file names that resolve on disk as UTF-8;
#   - an ALSA null device, so DirectSound and DirectMusic start with no sound card;
#   - a persistent wineserver, started detached so that nothing inherits the
#     caller's pipes (CTest would otherwise wait for Wine's services forever);
#   - an Xvfb display at 1280x1024x24 unless a display is given;
#   - the Japanese face names that programs and dialogs ask for, mapped to the
#     IPA fonts that ./kx installs (Wine has no font of those names, and its
#     fallback has no Japanese glyphs: every such text would show as boxes).
# Each piece is made whole or not at all: a set-up cut short at any point
# (Ctrl-C, a kill, a power cut) leaves nothing that a later set-up takes for
# done, and that set-up makes the piece again.

# The prefix's set-up steps. "prefix.ready" holds the version they were made
# with; a prefix without it (made by older steps, or whose set-up did not
# finish) is made anew. Bump it whenever kx_wine_prefix_setup changes.
kx_wine_prefix_version=2

# Face name the programs ask for -> installed face (fonts-ipafont-mincho,
# fonts-ipafont-gothic), full-width and ASCII spellings; Wine's Japanese
# dialog font ("MS Shell Dlg" there) is "MS UI Gothic".
kx_wine_font_map=(
  "ＭＳ 明朝=IPAMincho"      "MS Mincho=IPAMincho"
  "ＭＳ Ｐ明朝=IPAPMincho"   "MS PMincho=IPAPMincho"
  "ＭＳ ゴシック=IPAGothic"  "MS Gothic=IPAGothic"
  "ＭＳ Ｐゴシック=IPAPGothic" "MS PGothic=IPAPGothic"
  "MS UI Gothic=IPAPGothic"
)

# The state folder of the environment programs run in. KX_WINE_SEAT names a
# further environment beside it, with a prefix, wineserver and display of its
# own: the smoke runs use "smoke", so that nothing else's windows come near
# theirs; the tests that go full screen use "fullscreen", since a full-screen
# device is deactivated whenever another program's window takes the
# foreground; the samples of ./kx run use "run".
kx_wine_state_default() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  echo "${KX_WINE_STATE:-$root/build/wine-env}${KX_WINE_SEAT:+-$KX_WINE_SEAT}"
}

# kx_wine_export STATE: sets the environment that Wine runs with; the locale is
# given to wine alone (env LC_ALL=ja_JP.UTF-8 wine ...), since the shell itself
# has no such locale.
kx_wine_export() {
  local state=$1
  export WINEPREFIX="$state/prefix"
  export WINEDEBUG=${WINEDEBUG:--all}
  # No Mono or Gecko installer prompts on a machine without network.
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
  export LOCPATH="$state/locale"
  export HOME="$state/home"
  if [ -n "${KX_DISPLAY:-}" ]; then
    export DISPLAY="$KX_DISPLAY"
  elif [ -f "$state/display" ]; then
    export DISPLAY=":$(cat "$state/display")"
  fi
}

kx_xvfb_alive() {
  local state=$1
  [ -f "$state/xvfb.pid" ] && [ -f "$state/display" ] &&
    kx_proc_start "$(cat "$state/xvfb.pid")" >/dev/null &&
    [ -S "/tmp/.X11-unix/X$(cat "$state/display")" ]
}

# kx_display_taken N: an X server holds display N. A lock whose process has
# ended (a server killed outright leaves its lock and socket) holds nothing:
# Xvfb takes such a display over.
kx_display_taken() {
  local pid
  if pid=$(tr -d ' \n' 2>/dev/null <"/tmp/.X$1-lock"); then
    [ -n "$pid" ] && kx_proc_start "$pid" >/dev/null
  else
    [ -e "/tmp/.X11-unix/X$1" ]
  fi
}

# kx_xvfb_start STATE: an Xvfb on the first free display from :50 to :150.
kx_xvfb_start() {
  local state=$1 n
  for n in $(seq 50 150); do
    kx_display_taken "$n" && continue
    setsid Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 9>&- &
    local pid=$! i
    echo "$pid" >"$state/xvfb.pid"
    echo "$n" >"$state/display"
    for i in $(seq 1 100); do
      # Environments made at the same time may start servers for the same
      # display: it is this one's only when its server holds the lock.
      [ -S "/tmp/.X11-unix/X$n" ] && [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$pid" ] && return 0
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  done
  echo "wine-env: could not start Xvfb" >&2
  return 1
}

# kx_file_put FILE TEXT: FILE holds TEXT, or (cut short) is as it was.
kx_file_put() {
  printf '%s' "$2" >"$1.new" && mv -f "$1.new" "$1"
}

# kx_wine_locale_make STATE: the private ja_JP.UTF-8 locale, built beside its
# place and moved there once whole.
kx_wine_locale_make() {
  local dir="$1/locale"
  [ -d "$dir/ja_JP.UTF-8" ] && return 0
  mkdir -p "$dir"
  rm -rf "$dir/ja_JP.UTF-8.new"
  # localedef may warn with a non-zero status and still write the locale.
  localedef -i ja_JP -f UTF-8 "$dir/ja_JP.UTF-8.new" >/dev/null 2>&1 || true
  if [ ! -f "$dir/ja_JP.UTF-8.new/LC_CTYPE" ] || ! mv "$dir/ja_JP.UTF-8.new" "$dir/ja_JP.UTF-8"; then
    echo "wine-env: localedef failed (is 'locales' installed?)" >&2
    return 1
  fi
}

# kx_wine_prefix_setup STATE: makes the prefix anew, with the environment
# exported and no server running for it; "prefix.ready" is written last,
# once all of it is on disk.
kx_wine_prefix_setup() {
  local state=$1 entry reg="$state/prefix-setup.reg"
  rm -f "$state/prefix.ready"
  rm -rf "${state:?}/prefix"
  mkdir -p "$state/prefix"
  setsid wineserver -p </dev/null >/dev/null 2>&1 9>&- || true
  setsid env LC_ALL=ja_JP.UTF-8 wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    # A crash prints its backtrace and ends the process; Wine's crash dialog
    # would wait for a click that never comes.
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n"ShowCrashDialog"=dword:00000000\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
    for entry in "${kx_wine_font_map[@]}"; do
      printf '"%s"="%s"\r\n' "${entry%%=*}" "${entry#*=}"
    done
  } | { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } >"$reg"
  # Regedit reads a UTF-16 file whatever the code page, so the Japanese value
  # names arrive as written.
  setsid env LC_ALL=ja_JP.UTF-8 wine regedit /S "Z:$(cd "$state" && pwd | tr / '\\')\\prefix-setup.reg" \
    </dev/null >/dev/null 2>&1 9>&- || { echo "wine-env: could not import $reg" >&2; return 1; }
  # The wineserver holds the registry in memory and writes it out as it
  # ends: only then is the set-up on disk, and only then is it marked done.
  kx_wineserver_end
  sync -f "$state/prefix" 2>/dev/null || true
  kx_file_put "$state/prefix.ready" "$kx_wine_prefix_version"$'\n'
  sync -f "$state/prefix.ready" 2>/dev/null || true
}

# kx_wineserver_end: ends the exported prefix's wineserver and with it every
# Wine process of the prefix; returns once it has gone (within 10 s).
kx_wineserver_end() {
  [ -d "$WINEPREFIX" ] || return 0
  wineserver -k 2>/dev/null || true
  timeout 10 wineserver -w 2>/dev/null || true
}

# --- Who uses an environment, and when it is stopped -----------------------
# Several commands may use one environment at once (a sample and the tests,
# two samples, a picture of one, the programs of a CTest run by hand). Each
# holds an entry in STATE/users while it runs: a file named by its process
# id that holds the process's start time (so that the entry of a process
# killed outright is not taken for a later process of the same id), what it
# runs and its kind: "kx" for a ./kx command, "program" for tools/wine-run.
# Besides the entries, every Windows program that runs in the environment
# keeps it up (one whose wine-run was killed outright too). An environment
# that ./kx started (STATE/kx-started names its wineserver) is stopped by the
# last of them to end; one started by anything else (a CTest run by hand) is
# left as it is. A mark whose wineserver has gone marks nothing.

# kx_proc_start PID: the process's start time in clock ticks since boot
# (field 22 of /proc/PID/stat, read after the command name, which may hold
# spaces); nothing, and false, when there is no such process or it has
# ended and waits to be reaped (a killed server's socket outlives it).
kx_proc_start() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  set -- $stat
  case $1 in Z | X | x) return 1 ;; esac
  [ -n "${20:-}" ] && echo "${20}"
}

# kx_wine_users STATE [KIND]: the entries (of KIND, else all) of the
# processes that use the environment and still run, one path a line; entries
# of ended processes are removed. Under the environment's lock.
kx_wine_users() {
  local entry pid start line what kind
  for entry in "$1"/users/*; do
    [ -f "$entry" ] || continue
    pid=${entry##*/}
    start=$(kx_proc_start "$pid") || start=""
    line="" what="" kind=""
    { read -r line; read -r what; read -r kind; } 2>/dev/null <"$entry" || true
    if [ -z "$start" ] || [ "$start" != "$line" ]; then
      rm -f "$entry"
    elif [ -z "${2:-}" ] || [ "$kind" = "$2" ]; then
      echo "$entry"
    fi
  done
}

# kx_wine_exe CMDLINE: the file name of the Windows program that a Wine
# process's command line (its first field, which Wine pads with spaces)
# starts; false when it starts none.
kx_wine_exe() {
  local line=$1 lower head
  line="${line%"${line##*[! ]}"}"
  lower=${line,,}
  head=${lower%%.exe *}
  [ "$head" != "$lower" ] || head=${lower%.exe}
  [ "$head" != "$lower" ] || return 1
  line=${line:0:${#head}+4}
  echo "${line##*[\\/]}"
}

# kx_wine_program PID: the file name of the Windows program that the process
# runs; false when it runs none, or one of Wine's own (under C:\windows).
kx_wine_program() {
  local line=""
  IFS= read -r -d '' line 2>/dev/null <"/proc/$1/cmdline" || [ -n "$line" ] || return 1
  case ${line,,} in 'c:\windows\'*) return 1 ;; esac
  kx_wine_exe "$line"
}

# kx_wine_programs STATE: the Windows programs that run in the environment,
# "PID NAME.exe" a line: its Wine processes but the wineserver and Wine's own.
kx_wine_programs() {
  local environs environ pid exe
  # (grep says 2 when a process ended while it read.)
  environs=$(grep -lszxF "WINEPREFIX=$1/prefix" /proc/[0-9]*/environ) || true
  while IFS= read -r environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    exe=$(kx_wine_program "$pid") && echo "$pid $exe"
  done <<<"$environs"
  return 0
}

# kx_wine_doing STATE: what runs in the environment, a name a line, each
# once: what its users noted and its programs' names (without ".exe").
kx_wine_doing() {
  [ -d "$1/users" ] || [ -d "$1/prefix" ] || return 0
  (
    flock 9
    local entry
    kx_wine_users "$1" | while IFS= read -r entry; do sed -n 2p "$entry"; done
    kx_wine_programs "$1" | while read -r _ exe; do echo "${exe%.[eE][xX][eE]}"; done
  ) 9>"$1/lock" | grep . | sort -u
}

# kx_wine_use STATE PID [WHAT] [KIND]: the process PID uses the environment
# (WHAT: what it runs there, e.g. a sample's name) until kx_wine_release.
# KIND is "kx" (the default) or "program". A ./kx command with a WHAT gets
# false (and nothing noted) while the same WHAT runs there already: one
# sample of a name at a time.
kx_wine_use() {
  local state=$1 pid=$2 what=${3:-} kind=${4:-kx} start
  start=$(kx_proc_start "$pid") || return 1
  mkdir -p "$state/users"
  (
    flock 9
    if [ -n "$what" ] && [ "$kind" = kx ]; then
      local entry
      while IFS= read -r entry; do
        [ "$(sed -n 2p "$entry")" != "$what" ] || exit 1
      done < <(kx_wine_users "$state")
      ! kx_wine_programs "$state" | cut -d ' ' -f 2- | grep -ixF -- "$what.exe" >/dev/null || exit 1
    fi
    printf '%s\n%s\n%s\n' "$start" "$what" "$kind" >"$state/users/$pid"
  ) 9>"$state/lock"
}

# kx_wineserver_pid STATE: the process id of the environment's wineserver;
# false when none runs.
kx_wineserver_pid() {
  local pid
  for pid in $(pgrep '^wineserver'); do
    grep -qszxF "WINEPREFIX=$1/prefix" "/proc/$pid/environ" && kx_proc_start "$pid" >/dev/null &&
      { echo "$pid"; return 0; }
  done
  return 1
}

# kx_wine_marked STATE: ./kx started the environment: its mark names the
# wineserver that runs now, by process id and start time. A mark whose
# server has gone is removed.
kx_wine_marked() {
  local pid start
  read -r pid start 2>/dev/null <"$1/kx-started" || return 1
  [ -n "$start" ] && [ "$(kx_proc_start "$pid")" = "$start" ] && return 0
  rm -f "$1/kx-started"
  return 1
}

# kx_wine_release STATE PID: the process PID no longer uses the environment;
# when nothing else does (no entry, no program) and ./kx started it, it is
# stopped (within the lock, so that a command that comes meanwhile finds it
# stopped and starts it anew).
kx_wine_release() {
  local state=$1 pid=$2
  [ -f "$state/users/$pid" ] || return 0
  (
    flock 9
    rm -f "$state/users/$pid"
    [ -z "$(kx_wine_users "$state")" ] || exit 0
    kx_wine_marked "$state" || exit 0
    [ -z "$(kx_wine_programs "$state")" ] || exit 0
    kx_wine_stop "$state"
  ) 9>"$state/lock"
}

# kx_wine_prepare STATE: idempotent and safe to call from parallel test runs.
# A wineserver that it starts while a ./kx command uses the environment is
# ./kx's to stop.
kx_wine_prepare() {
  local state=$1
  mkdir -p "$state/home"
  (
    flock 9
    kx_wine_locale_make "$state" || exit 1
    # ALSA has no null sequencer: Wine's MIDI part, which DirectMusic starts,
    # finds none and ALSA prints "open /dev/snd/seq failed" (harmless; the
    # sound output is the null PCM device; see the README).
    [ -f "$state/home/.asoundrc" ] ||
      kx_file_put "$state/home/.asoundrc" $'pcm.!default { type null }\nctl.!default { type hw card 0 }\n'
    if [ -z "${KX_DISPLAY:-}" ] && ! kx_xvfb_alive "$state"; then
      kx_xvfb_start "$state" || exit 1
    fi
    kx_wine_export "$state"
    if [ "$(cat "$state/prefix.ready" 2>/dev/null)" != "$kx_wine_prefix_version" ]; then
      # Whatever of it runs (a set-up cut short goes on in the background)
      # ends before the prefix is made anew.
      kx_wineserver_end
      kx_wine_prefix_setup "$state" || exit 1
    fi
    if ! kx_wineserver_pid "$state" >/dev/null; then
      rm -f "$state/kx-started"
      setsid wineserver -p </dev/null >/dev/null 2>&1 9>&- || true
      local pid
      if [ -n "$(kx_wine_users "$state" kx)" ] && pid=$(kx_wineserver_pid "$state"); then
        echo "$pid $(kx_proc_start "$pid")" >"$state/kx-started"
      fi
    fi
  ) 9>"$state/lock"
}

# kx_wine_stop STATE: ends the environment's Wine processes and its Xvfb, and
# returns once the wineserver has gone (within 10 s).
kx_wine_stop() {
  local state=$1
  kx_wine_export "$state"
  kx_wineserver_end
  if [ -f "$state/xvfb.pid" ]; then
    kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
    rm -f "$state/xvfb.pid" "$state/display"
  fi
  rm -f "$state/kx-started"
}
