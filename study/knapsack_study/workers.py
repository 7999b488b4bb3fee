"""Work on many runs' files spread over processes of this machine: forked, so that each has the
tool's data as it stands, and deaf to the signals the tool itself answers."""

import multiprocessing
import os
import signal

_WORK = []  # (function, items) of the pool's processes, which they have from the fork


def each(function, items, jobs):
    """Calls function on every item, `jobs` at a time; the order in which they end is free."""
    global _WORK
    items = list(items)
    if jobs <= 1 or len(items) <= 1:
        for item in items:
            function(item)
        return
    _WORK = (function, items)
    try:
        with multiprocessing.get_context("fork").Pool(min(jobs, len(items)),
                                                      initializer=_deaf) as pool:
            for _ in pool.imap_unordered(_call, range(len(items))):
                pass
    finally:
        _WORK = []


def count(jobs):
    """The processes of -j N, by default the cores."""
    return jobs or os.cpu_count() or 1


def _call(number):
    function, items = _WORK
    function(items[number])


def _deaf():
    """A signal is the tool's to answer: it finishes the tables."""
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, signal.SIG_IGN)
