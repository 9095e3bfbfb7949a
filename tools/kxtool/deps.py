"""The Debian packages the builds, the tests and the runs need; the first
command on a fresh machine installs those missing (as root, or through
sudo)."""
import os
import subprocess

PACKAGES = (
    "g++-mingw-w64-i686", "mingw-w64-tools", "wine", "wine32:i386", "xvfb", "xauth", "locales",
    "libgl1:i386", "libgl1-mesa-dri:i386", "libglx-mesa0:i386",
    "x11-utils", "fonts-ipafont-mincho", "fonts-ipafont-gothic", "libz-mingw-w64-dev", "zlib1g-dev",
    "libpng-dev", "googletest", "cmake", "ninja-build", "clang", "libclang-rt-14-dev", "python3",
    "util-linux",
)


def missing(packages=PACKAGES):
    """The packages of the list that are not installed (one dpkg-query for
    all: it names each package it knows, with its architecture and status).
    A name without an architecture is the machine's own (or "all")."""
    native = subprocess.run(["dpkg", "--print-architecture"], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE).stdout.decode().strip()
    done = subprocess.run(["dpkg-query", "-W", "-f=${Package} ${Architecture} ${Status}\n"] + list(packages),
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    present = set()
    for line in done.stdout.decode(errors="replace").splitlines():
        fields = line.split(" ", 2)
        if len(fields) < 3 or not fields[2].endswith("ok installed"):
            continue
        name, arch = fields[0], fields[1]
        present.add(f"{name}:{arch}")
        if arch in (native, "all"):
            present.add(name)
    return [p for p in packages if p not in present]


def as_root(argv):
    return argv if os.geteuid() == 0 else ["sudo"] + argv


def ensure(say, run):
    """Installs what is missing; `run(argv, env=None)` runs a step and gives
    its status. False when an install failed."""
    wanted = missing()
    if not wanted:
        return True
    say(f"kx: installing {' '.join(wanted)}")
    foreign = subprocess.run(["dpkg", "--print-foreign-architectures"], stdout=subprocess.PIPE,
                             stdin=subprocess.DEVNULL).stdout.split()
    steps = [] if b"i386" in foreign else [as_root(["dpkg", "--add-architecture", "i386"])]
    steps += [as_root(["apt-get", "update", "-q"]),
              as_root(["env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "install", "-y", "-q",
                       "--no-install-recommends"] + wanted)]
    for step in steps:
        if run(step) != 0:
            say(f"kx: {' '.join(step)} failed")
            return False
    return True
