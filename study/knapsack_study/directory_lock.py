"""One experiment at a time in a result directory: an experiment and each of its resumes hold a
lock on it while they run, and a second one is refused with the name of the holder. The lock is
the kernel's on an open file, so it ends with its holder however that ends; the file stays."""

import atexit
import fcntl
import os
import shlex
import socket
import sys
import time

from . import bounded

LOCK_NAME = "lock"
EXIT_BUSY = 75  # try again later: the directory is in use


class Busy(Exception):
    """Another experiment holds the result directory."""


_held = []  # open for as long as the tool runs


def take(directory):
    path = directory / LOCK_NAME
    descriptor = os.open(path, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC, 0o644)
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        holder = os.pread(descriptor, bounded.SIDE_FILE, 0).decode(errors="replace").strip()
        os.close(descriptor)
        raise Busy(f"{directory}: in use by {holder or 'another knapsack-experiment'}; wait for "
                   "it to end or stop it, then try again") from None
    _held.append(descriptor)
    atexit.register(release, descriptor)
    try:
        os.ftruncate(descriptor, 0)
        os.pwrite(descriptor, holder_text().encode(), 0)
    except OSError:
        pass  # a full disk: the lock holds all the same, its holder unnamed


def release(descriptor):
    try:
        os.ftruncate(descriptor, 0)  # no holder named once it is free
    finally:
        os.close(descriptor)


def holder_text():
    since = time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime())
    command = shlex.join([os.path.basename(sys.argv[0]), *sys.argv[1:]])  # the tool's name
    return f"process {os.getpid()} on {socket.gethostname()} since {since} ({command})\n"
