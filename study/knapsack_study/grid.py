"""The settings of a study: every program given with every combination of the varied values,
each setting the shared option words followed by its varied ones (the program lets a later word
override an earlier one and the command line override a parameter file)."""

import itertools
import re
from decimal import Decimal, InvalidOperation
from typing import NamedTuple

NAME = re.compile(r"[A-Za-z0-9_]+")
PROGRAM_NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9._-]*")


class GridError(Exception):
    """A --vary or --program argument that cannot be used; the message says why."""


class Vary(NamedTuple):
    name: str  # as the user wrote it: a letter or a long name
    values: list

    def word(self, value):
        return f"-{self.name}{value}" if len(self.name) == 1 else f"--{self.name}={value}"


class Linked(NamedTuple):
    """Options whose values go in step (--link): the k-th values of all of them make one choice,
    so a population may come with the generations that give it the same budget."""

    varies: list

    @property
    def values(self):
        return list(zip(*(vary.values for vary in self.varies)))


def linked(varies):
    """The --link options as one axis of the grid; their value lists must be of one length."""
    if len({len(vary.values) for vary in varies}) > 1:
        raise GridError("--link: every linked option needs as many values as the others (" +
                        ", ".join(f"{vary.name} has {len(vary.values)}" for vary in varies) + ")")
    return Linked(varies)


def components(vary, value):
    """(option, value) pairs of one axis' value: one for --vary, each linked one for --link."""
    if isinstance(vary, Linked):
        return list(zip(vary.varies, value))
    return [(vary, value)]


def varied_names(varies):
    return [part.name for vary in varies for part, _ in components(vary, vary.values[0])]


class Setting(NamedTuple):
    label: str
    program: str
    words: list  # the program's option words, the shared ones first
    values: dict  # varied option name -> value


def parse_vary(text, limit):
    """NAME=V1,V2,... where a value may be a range START:STOP:STEP (whole or decimal numbers,
    STOP included when a step lands on it); at most `limit` values."""
    name, equals, listing = text.partition("=")
    if not equals or not NAME.fullmatch(name):
        raise GridError(f"--vary {text}: expected NAME=VALUES, NAME an option's letter or long "
                        "name")
    values = []
    for item in listing.split(","):
        if not item:
            raise GridError(f"--vary {text}: an empty value")
        values += expand_range(text, item, limit - len(values), limit) if ":" in item else [item]
        if len(values) > limit:
            raise GridError(f"--vary {text}: more than {limit} values")
    if len(set(values)) < len(values):
        raise GridError(f"--vary {text}: a value is given twice")
    return Vary(name, values)


def expand_range(text, item, room, limit):
    parts = item.split(":")
    try:
        start, stop, step = (Decimal(part) for part in parts) if len(parts) == 3 else (None,) * 3
    except InvalidOperation:
        start = None
    if start is None or not all(x.is_finite() for x in (start, stop, step)):
        raise GridError(f"--vary {text}: {item}: a range is START:STOP:STEP, three numbers")
    if step == 0 or (stop - start) * step < 0:
        raise GridError(f"--vary {text}: {item}: the step must lead from start to stop")
    count = int((stop - start) / step) + 1
    if count > room:
        raise GridError(f"--vary {text}: more than {limit} values")
    return [str(start + k * step) for k in range(count)]


def parse_program(text, find):
    """NAME=PATH; `find` turns the path into the program's place or None."""
    name, equals, path = text.partition("=")
    if not equals or not PROGRAM_NAME.fullmatch(name) or not path:
        raise GridError(f"--program {text}: expected NAME=PATH, NAME of letters, digits, '.', "
                        "'_' or '-'")
    place = find(path)
    if place is None:
        raise GridError(f"--program {text}: {path}: not an executable program")
    return name, place


def settings(programs, varies, base):
    """Every program with every combination of the varied values, labelled s1, s2, ..."""
    names = varied_names(varies)
    if len(set(names)) < len(names):
        raise GridError("an option is varied twice; give all its values in one --vary")
    grid = []
    for program in programs:
        for values in itertools.product(*(vary.values for vary in varies)):
            chosen = [pair for vary, value in zip(varies, values)
                      for pair in components(vary, value)]
            words = base + [vary.word(value) for vary, value in chosen]
            grid.append(Setting(f"s{len(grid) + 1}", program, words,
                                {vary.name: value for vary, value in chosen}))
    return grid


def setting_count(programs, varies):
    count = len(programs)
    for vary in varies:
        count *= len(vary.values)
    return count
