"""A tuning's clock seconds: each run (configuration, instance id, seed) gets the next of those
the tuning booked, kept in seconds.tsv, so no two runs share one, and a run asked again gets its
own again. The race hands out each batch's seconds in irace's order before the batch starts, so
a tuning repeats whatever -j and wherever it runs. Light on purpose: the race calls it once a
batch."""

import fcntl
import sys
from pathlib import Path

from . import seconds

SECONDS = "seconds.tsv"  # run key, its clock second
BOOKED = "seconds-booked.tsv"  # first and last second of each range booked


def tune_directory():
    return Path(sys.argv[0]).resolve().parent.parent


def second_for(directory, key):
    """The run's clock second (see seconds_for)."""
    return seconds_for(directory, [key])[0]


def seconds_for(directory, keys):
    """The runs' clock seconds: those they got before, else the next booked ones in the order
    given, booking more when the tuning's run out."""
    with open(directory / SECONDS, "a+") as stream:
        fcntl.flock(stream, fcntl.LOCK_EX)
        stream.seek(0)
        given = dict(line.split("\t") for line in stream.read().splitlines() if "\t" in line)
        found = []
        for key in keys:
            if key not in given:
                given[key] = str(next_second(directory, len(given)))
                stream.write(f"{key}\t{given[key]}\n")
            found.append(int(given[key]))
        stream.flush()
        return found


def next_second(directory, used):
    """The booked second after the first `used` ones, booking another range when they are all
    used."""
    ranges = [tuple(map(int, line.split("\t")))
              for line in (directory / BOOKED).read_text().splitlines()]
    for first, last in ranges:
        if used <= last - first:
            return first + used
        used -= last - first + 1
    count = max(1, ranges[0][1] - ranges[0][0] + 1)
    first, _, _ = seconds.book(count, str(directory.resolve()))
    with open(directory / BOOKED, "a") as booked:
        booked.write(f"{first}\t{first + count - 1}\n")
    return first


def hand_out_seconds():
    """Called by the race before each batch of runs with their keys in irace's order: the
    seconds then follow that order, not the order in which parallel runs happen to start."""
    try:
        seconds_for(tune_directory(), sys.argv[1:])
    except OSError as error:
        print(f"knapsack-tune's seconds: {error.filename}: {error.strerror}", file=sys.stderr)
        sys.exit(1)
