"""Bounded reading: every file the tools read has a size past which it is no input the programs
or the tools make, and is refused there, naming the file, before it can fill the memory."""

import csv

from .command import InputError

MIB = 1024 * 1024
# An instance of 1,000,000 items with every number at its widest (a sign and ten digits) is 24 MB.
INSTANCE_FILE = 64 * MIB
# The program's output: two populations of P members of n genes each. The default population of
# ten on 1,000,000 items prints 20 MB; this allows some 120 members at that size.
PROGRAM_OUTPUT = 256 * MIB
# runs.csv of 1,000,000 runs (the most an experiment makes) takes about 250 MB; the other tables,
# the record of an experiment and parallel's job log are smaller for the same runs.
TABLE = 512 * MIB
# A command line: Linux passes at most a quarter of the stack limit (2 MiB by default) of words.
COMMAND_LINE = 4 * MIB
# One line per experiment on the machine, its result directory at most PATH_MAX (4096) bytes.
CLOCK_RECORD = 64 * MIB
SIDE_FILE = MIB  # the build's list of programs, a run's process number, the lock's holder

# A table's field may be as long as its file: knapsack-optimum's selection has a bit per item.
csv.field_size_limit(TABLE)


class TooLarge(InputError):
    """A file larger than any the tools make of its kind."""


def read(path, limit, what):
    """The bytes of the file, at most `limit` of them; OSError as open and read raise it."""
    with open(path, "rb") as stream:
        data = stream.read(limit + 1)
    if len(data) > limit:
        raise TooLarge(f"{path}: longer than {limit:,} bytes, the bound of {what}")
    return data
