"""Work on many runs' files spread over processes of this machine: forked, so that each has the
tool's data as it stands, and deaf to the signals the tool itself answers."""

import multiprocessing
import os
import signal

from . import runner

_WORK = []  # (function, items) of the pool's processes, which they have from the fork
# Fewer bytes than this are read by one process sooner than more processes start.
WORTH_PROCESSES = 32 * 1024 * 1024


def each(function, items, jobs):
    """Calls function on every item, `jobs` at a time; the order in which they end is free."""
    global _WORK
    items = list(items)
    if jobs <= 1 or len(items) <= 1:
        for item in items:
            function(item)
        return
    _WORK = (function, items)
    pool = multiprocessing.get_context("fork").Pool(min(jobs, len(items)), initializer=_deaf,
                                                    initargs=(os.getpid(),))
    try:
        for _ in pool.imap_unordered(_call, range(len(items))):
            pass
    finally:
        # Closed, not terminated: the pool's SIGTERM would leave processes deaf to it waiting
        # on the queue's lock, and the tool waiting for them.
        pool.close()
        pool.join()
        _WORK = []


def count(jobs, sizes):
    """The processes of -j N (by default the cores) for files of these sizes: one for a few."""
    return (jobs or os.cpu_count() or 1) if sum(sizes) > WORTH_PROCESSES else 1


def _call(number):
    function, items = _WORK
    function(items[number])


def _deaf(tool):
    """A signal is the tool's to answer: it finishes the tables. Killed outright, it takes the
    processes with it, which would otherwise wait for work for ever."""
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, signal.SIG_IGN)
    runner.end_with_the_tool(signal.SIGKILL)
    if os.getppid() != tool:
        os._exit(0)  # it ended before the process could ask
