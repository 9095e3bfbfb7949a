"""An X display for the Windows programs: a private Xvfb that picks a free
display itself (-displayfd) and ends by itself a while after its last client
has gone (-terminate), and a connection that counts as a client while a
command needs the display.
"""
import contextlib
import os
import select
import socket
import struct
import subprocess
import time

# Xvfb stays this long after its last client; longer than the wineserver
# stays after its last program (wineenv.SERVER_LINGER), so that the display
# of an environment outlives the Wine processes drawn on it.
XVFB_LINGER = 15
XVFB_START_SECONDS = 10
SCREEN = "1280x1024x24"


class DisplayError(Exception):
    pass


def socket_path(number):
    return f"/tmp/.X11-unix/X{number}"


def hold(number, timeout=5.0):
    """A connection to display :number that the server has accepted, or
    None. While it is open the server has a client: an Xvfb started with
    -terminate stays up. Closing it (or the holder's end, however it ends)
    lets the server go."""
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM | socket.SOCK_CLOEXEC)
    sock.settimeout(timeout)
    try:
        sock.connect(socket_path(number))
        # The connection set-up: byte order 'l' (little-endian), protocol
        # 11.0, no authorization (Xvfb's default lets local clients in).
        sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
        head = b""
        while len(head) < 8:
            part = sock.recv(8 - len(head))
            if not part:
                raise OSError("the server closed the connection")
            head += part
        if head[0] != 1:
            raise OSError("the server refused the connection")
    except OSError:
        sock.close()
        return None
    sock.settimeout(None)
    return sock


def xvfb_start(env, log_path, timeout=XVFB_START_SECONDS):
    """Starts an Xvfb on the first free display; returns (process, display
    number) once it accepts clients. One that has not said its display
    within `timeout` seconds is ended, and DisplayError raised."""
    read_end, write_end = os.pipe()
    try:
        with open(log_path, "wb") as log:
            server = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-terminate", str(XVFB_LINGER),
                 "-screen", "0", SCREEN, "-nolisten", "tcp"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                start_new_session=True, env=env)
    except OSError as error:
        os.close(read_end)
        os.close(write_end)
        raise DisplayError(f"could not start Xvfb: {error}") from None
    os.close(write_end)
    text = b""
    deadline = time.monotonic() + timeout
    try:
        while not text.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                break
            part = os.read(read_end, 32)
            if not part:
                break
            text += part
    finally:
        os.close(read_end)
    if text.strip().isdigit():
        return server, int(text)
    # Whatever it did, it is no display of ours: it must not stay.
    with contextlib.suppress(ProcessLookupError):
        server.kill()
    server.wait()
    said = ""
    with contextlib.suppress(OSError), open(log_path, "rb") as log:
        lines = log.read().decode(errors="replace").strip().splitlines()
        if lines:
            said = f" (it said: {lines[-1]})"
    raise DisplayError(f"could not start Xvfb: no display within {timeout} s{said}")


def display_opens(name):
    """A display given by the user answers (xdpyinfo asks it with the user's
    authorization)."""
    try:
        return subprocess.run(["xdpyinfo", "-display", name], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=20).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False
