"""Locks, and files that are written whole or not at all.

A lock is an flock on a file: the kernel lets it go when its holder ends,
however it ends. Python opens every descriptor close-on-exec, so no child
holds a lock of its parent.
"""
import contextlib
import fcntl
import json
import os
import tempfile


@contextlib.contextmanager
def flock(path, shared=False, waiting=None):
    """Holds the lock on `path` (made when missing) for the block. When it
    is held elsewhere, `waiting()` is called once before the wait (to say
    so)."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    fd = os.open(path, os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o644)
    mode = fcntl.LOCK_SH if shared else fcntl.LOCK_EX
    try:
        try:
            fcntl.flock(fd, mode | fcntl.LOCK_NB)
        except BlockingIOError:
            if waiting:
                waiting()
            fcntl.flock(fd, mode)
        yield fd
    finally:
        os.close(fd)


def held_elsewhere(path):
    """True when another process holds the lock on `path` (a moment's look)."""
    try:
        fd = os.open(path, os.O_RDWR | os.O_CLOEXEC)
    except OSError:
        return False
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return False
    except BlockingIOError:
        return True
    finally:
        os.close(fd)


def put(path, data, sync=False):
    """Writes `path` whole: beside it first, then moved over it, so that a
    cut at any point leaves the old file or the new one, never a part."""
    if isinstance(data, str):
        data = data.encode()
    folder = os.path.dirname(path) or "."
    os.makedirs(folder, exist_ok=True)
    fd, temporary = tempfile.mkstemp(dir=folder, prefix=os.path.basename(path) + ".", suffix=".new")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            if sync:
                f.flush()
                os.fsync(f.fileno())
        os.replace(temporary, path)
    except BaseException:
        with contextlib.suppress(OSError):
            os.unlink(temporary)
        raise
    if sync:
        sync_folder(folder)


def sync_folder(folder):
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


def read_json(path):
    """The JSON object in `path`, or None when it is missing or is no JSON
    object (a record of an older tool, or damaged)."""
    try:
        with open(path, "rb") as f:
            value = json.loads(f.read())
    except (OSError, ValueError):
        return None
    return value if isinstance(value, dict) else None


def put_json(path, value, sync=False):
    put(path, json.dumps(value, indent=1, sort_keys=True) + "\n", sync)
