"""The record of clock seconds handed out to experiments on this machine.

The program seeds its generator with the clock second, so two runs at one second are one sample
twice. Every experiment books its seconds in one file under the user's state directory, locked
while it is read and extended, so experiments started together or one after another never share
a second; an explicit first second is booked too and named when it repeats booked ones."""

import fcntl
import os
import time
from pathlib import Path
from typing import NamedTuple

from . import bounded

LAST_SECOND = 2**32 - 1  # the program keeps the second's low 32 bits: past that, seeds repeat


class PastLastSecond(Exception):
    """The runs' seconds would pass the last one the program tells apart."""


class Booking(NamedTuple):
    first: int
    last: int
    directory: str


def ledger_path():
    state = os.environ.get("XDG_STATE_HOME", "")
    if not os.path.isabs(state):  # unset, empty or relative: the default, as the convention says
        state = os.path.join(os.path.expanduser("~"), ".local", "state")
    return Path(state) / "knapsack" / "clock-seconds"


def _read(stream, path, warn):
    """The bookings of the record; lines that are not UTF-8 text are skipped, said once."""
    data = stream.read(bounded.CLOCK_RECORD + 1)
    if len(data) > bounded.CLOCK_RECORD:
        raise bounded.TooLarge(f"{path}: longer than {bounded.CLOCK_RECORD:,} bytes, the bound "
                               "of the record of clock seconds; move it away to start a new one")
    bookings, unreadable = [], 0
    for raw in data.splitlines():
        try:
            line = raw.decode("utf-8")
        except UnicodeDecodeError:
            unreadable += 1
            continue
        first, last, directory = (line.split("\t", 2) + ["", ""])[:3]
        if first.isdigit() and last.isdigit():
            bookings.append(Booking(int(first), int(last), directory))
    if unreadable and warn:
        warn(f"{path}: {unreadable} line(s) of the record of clock seconds are not UTF-8 text "
             "and were skipped: the seconds they booked may repeat")
    return bookings


def free_start(bookings, count, earliest):
    """The first second from `earliest` on that starts `count` seconds no booking touches."""
    start = earliest
    for booking in sorted(bookings):
        if booking.last < start:
            continue
        if booking.first >= start + count:
            break
        start = booking.last + 1
    return start


def overlapping(bookings, first, last):
    return [b for b in bookings if b.first <= last and first <= b.last]


def book(count, directory, first=None, warn=None):
    """Books `count` seconds for the experiment in `directory`: from `first` when given, else the
    earliest free ones from now. Returns (first second, bookings it overlaps, problem): problem
    says why the record could not be kept (the seconds then start at now, unchecked)."""
    path = ledger_path()
    try:
        path.parent.mkdir(parents=True, exist_ok=True)
        with open(path, "a+b") as stream:
            fcntl.flock(stream, fcntl.LOCK_EX)
            stream.seek(0)
            bookings = _read(stream, path, warn)
            start = first if first is not None else free_start(bookings, count, int(time.time()))
            if start + count - 1 > LAST_SECOND:
                raise PastLastSecond()
            stream.write(f"{start}\t{start + count - 1}\t{directory}\n".encode(
                errors="backslashreplace"))  # a name that is not UTF-8 stays readable text
            stream.flush()
            return start, overlapping(bookings, start, start + count - 1), None
    except OSError as error:
        start = first if first is not None else int(time.time())
        if start + count - 1 > LAST_SECOND:
            raise PastLastSecond() from None
        return start, [], f"{path}: cannot keep the record of clock seconds: {error.strerror}"
