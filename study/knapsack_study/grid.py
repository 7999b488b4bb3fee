"""The settings of a study: every program given with every explicit setting and every
combination of the varied values. A setting's words are the shared ones without those giving an
option it sets itself, then its explicit words, then its varied values in the letter form, which
the program reads over the same option given in either form there or in the parameter file."""

import itertools
import re
import shlex
from decimal import Decimal, InvalidOperation
from typing import NamedTuple

from .options import given_options, without

NAME = re.compile(r"[A-Za-z0-9_]+")
PROGRAM_NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9._-]*")


class GridError(Exception):
    """A --vary or --program argument that cannot be used; the message says why."""


class Vary(NamedTuple):
    name: str  # as the user wrote it: a letter or a long name
    values: list


class Explicit(NamedTuple):
    name: str
    words: list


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


def parts(varies):
    """Every option of the axes, each linked one on its own."""
    return [part for vary in varies
            for part in (vary.varies if isinstance(vary, Linked) else [vary])]


def part_values(varies, values):
    """The value of every option of `parts(varies)` for one value of each axis."""
    return [part for vary, value in zip(varies, values)
            for part in (value if isinstance(vary, Linked) else (value,))]


def varied_names(varies):
    return [vary.name for vary in parts(varies)]


class Setting(NamedTuple):
    label: str
    program: str
    words: list  # the program's option words, the shared ones first
    values: dict  # varied option name -> value
    name: str = ""  # the explicit setting's name
    own: list = []  # the words that are this setting's own, beyond the shared ones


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
    # The plain form: 1E+1 would be read by a whole-number option as 1.
    return [plain(start + k * step) for k in range(count)]


def plain(value):
    text = format(value, "f")
    return text.rstrip("0").rstrip(".") if "." in text else text


def parse_setting(text):
    """NAME=WORDS, the words split as a shell would."""
    name, equals, words = text.partition("=")
    if not equals or not PROGRAM_NAME.fullmatch(name):
        raise GridError(f"--setting {text}: expected NAME=WORDS, NAME of letters, digits, '.', "
                        "'_' or '-'")
    try:
        return Explicit(name, shlex.split(words))
    except ValueError as error:
        raise GridError(f"--setting {text}: {error}") from None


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


def varied_options(program, table, varies):
    """The option each --vary names in the program's table, each once."""
    found = []
    for vary in varies:
        option = table.find(vary.name)
        if option is None:
            raise GridError(f"--vary {vary.name}: {program} has no option of that letter or "
                            "name")
        if option in found:
            other = varies[found.index(option)].name
            raise GridError(f"--vary {other} and --vary {vary.name} are one option (-{option[0]}, "
                            f"--{option[1]}); give all its values in one --vary")
        found.append(option)
    return found


def settings(programs, varies, base, tables, explicit=()):
    """Every program with every explicit setting and every combination of the varied values,
    labelled s1, s2, ...; `tables` gives each program's option table (needed for those). A
    Linked axis gives all its options at once."""
    names = varied_names(varies)
    grid = []
    for program in programs:
        table = tables.get(program)
        options = varied_options(program, table, parts(varies)) if varies else []
        for chosen in explicit or [Explicit("", [])]:
            own_options = given_options(chosen.words, table) if table else []
            shared = without(base, options + own_options)
            for axes in itertools.product(*(vary.values for vary in varies)):
                values = part_values(varies, axes)
                own = without(chosen.words, options) + [
                    table.word(option, value) for option, value in zip(options, values)]
                grid.append(Setting(f"s{len(grid) + 1}", program, shared + own,
                                    dict(zip(names, values)), chosen.name, own))
    return grid


def setting_count(programs, varies, explicit=()):
    count = len(programs) * max(1, len(explicit))
    for vary in varies:
        count *= len(vary.values)
    return count
