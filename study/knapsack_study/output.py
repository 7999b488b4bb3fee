"""Readers shared by the knapsack tools: the instance file and the program's standard output."""

import re
from dataclasses import dataclass, field
from functools import cached_property

import numpy

from . import bounded
from .command import InputError  # the readers' error, where the tools have always found it

INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1
# The program reports a longer number as out of range without reading on.
MAX_DIGITS = 4096


@dataclass
class Instance:
    capacity: int
    items: list  # (value, weight) pairs in the program's gene order

    def decode(self, genes):
        """Value and weight of a bit string, summed exactly (a 1 million items of 32 bits sum
        within 64): the genes past the items, and every other than 1, pack nothing."""
        chosen = _bits(genes)[: len(self.items)]
        value, weight = self._table[: len(chosen)][chosen].sum(axis=0)
        return int(value), int(weight)

    def decode_each(self, strings):
        """decode of bit strings as long as the items, all at once."""
        if not strings:
            return []
        chosen = _bits("".join(strings)).reshape(len(strings), len(self.items))
        return [(int(v), int(w)) for v, w in chosen.astype(numpy.int64) @ self._table]

    @cached_property
    def _table(self):
        return numpy.array(self.items, dtype=numpy.int64).reshape(-1, 2)


def _bits(genes):
    """Whether each gene is a 1; a character past ASCII keeps its place, as a ?."""
    return numpy.frombuffer(genes.encode("ascii", "replace"), numpy.uint8) == ord("1")


def read_instances(path):
    """Every instance of a podaci.txt-format file, read by the program's rules and messages."""
    return parse_instances(instance_file(path), path)


def instance_file(path):
    """The bytes of an instance file, read once: a pipe or FIFO gives them only once."""
    try:
        return bounded.read(path, bounded.INSTANCE_FILE, "an instance file")
    except OSError as error:
        raise InputError(f"{path}: cannot open: {error.strerror}") from None


def parse_instances(data, path):
    # Tokens one at a time: a list of them would take many times the file's size.
    tokens = (match.group() for match in re.finditer(rb"\S+", data))
    instances = []

    def number(where, end_allowed=False):
        token = next(tokens, None)
        if token is None and end_allowed:
            return None
        place = f"{path}: instance {len(instances) + 1}, {where}"
        if token is None:
            raise InputError(f"{place}: the record is cut short")
        digits = re.match(rb"[+-]?([0-9]*)", token).group(1)
        if len(digits) > MAX_DIGITS:
            raise InputError(f"{place}: the number is outside the signed 32-bit range")
        if not re.fullmatch(rb"[+-]?[0-9]+", token):
            raise InputError(f"{place}: expected a decimal integer")
        if not INT32_MIN <= int(token) <= INT32_MAX:
            raise InputError(f"{place}: the number is outside the signed 32-bit range")
        return int(token)

    while (count := number("header", end_allowed=True)) is not None:
        capacity = number("header")
        if count < 0:
            raise InputError(f"{path}: instance {len(instances) + 1}, header: "
                             f"negative item count {count}")
        if count == 0:
            break
        items = [(number(f"item {i}"), number(f"item {i}")) for i in range(1, count + 1)]
        instances.append(Instance(capacity, items))
    if not instances:
        raise InputError(f"{path}: no instance before the end of the input")
    return instances


@dataclass
class Member:
    fitness: str  # as printed: six significant digits
    genes: str


@dataclass
class Generation:
    number: int
    best: float
    average: float
    deviation: float
    # knapsack-lab -I: the evaluations so far and the best value that fitted (None before one did)
    evaluations: int = None
    feasible: int = None


@dataclass
class Answer:
    """knapsack-lab's answer line: the best selection that fits, or none (selection None)."""

    selection: str = None  # bits in item order
    value: int = None
    weight: int = None


@dataclass
class Block:
    """The output of one instance, as far as it got."""

    initial: list = field(default_factory=list)
    generations: list = field(default_factory=list)
    stop: str = ""  # the STOP line
    final: list = None  # None until the final population has been read
    exception: str = ""  # the message of an Exception: line
    answer: Answer = None  # None when the output has no answer line

    @property
    def complete(self):
        return self.final is not None

    @property
    def stop_reason(self):
        for criterion, reason in STOP_REASONS.items():
            if self.stop.startswith("STOP in " + criterion):
                return reason
        return ""


STOP_REASONS = {
    "eoGenContinue": "generations",
    "eoSteadyFitContinue": "steady",
    "eoFitContinue": "target",
    "eoEvalBudget": "evaluations",
}

_SIZE = re.compile(r"\d+")
# A double as the program's streams print it; anything else ends the block instead of a crash.
_NUMBER = r"([+-]?(?:(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?|inf|nan))"
_FITNESS = re.compile(_NUMBER)
_BITS = re.compile(r"[01]*")
_ANSWER = re.compile(r"Answer: (?:none|([01]*) value ([+-]?\d+) weight ([+-]?\d+))")
_GENERATION = re.compile(rf"(\d+)\t{_NUMBER}\t{_NUMBER} {_NUMBER}\t(?:(\d+)\t(none|[+-]?\d+)\t)?")
_HEADER = "Gen.\tBest \tAverage & Stdev\t"
_COUNTS_HEADER = _HEADER + "Eval. \tFeasible \t"
_WATCH_NOTICE = "eoSteadyFitContinue: Done the minimum number of generations"
_EXCEPTION = "Exception: "
# The lab's lines with --feasible-stats after each generation's, and with --evaluations after the
# answer.
_FEASIBLE = "Feasible: "
_EVALUATIONS = "Evaluations: "


@dataclass
class Output:
    blocks: list
    trailer: str = ""  # the first line that belongs to no instance (a problem report, the help)


def parse_output(text):
    """Splits the program's standard output into one block per instance."""
    return parse_lines(text.splitlines())


def parse_lines(lines):
    """parse_output of the output's lines, taken one at a time as they come."""
    reader = _Lines(lines)
    blocks = []
    while not reader.done():
        if not _SIZE.fullmatch(reader.peek()) and not reader.peek().startswith(_EXCEPTION):
            return Output(blocks, reader.peek())
        block = Block()
        blocks.append(block)
        _read_block(reader, block)
    return Output(blocks)


class _Lines:
    """The lines with the next one in view."""

    def __init__(self, lines):
        self.lines = iter(lines)
        self.ahead = next(self.lines, None)

    def done(self):
        return self.ahead is None

    def peek(self):
        return self.ahead

    def next(self):
        line, self.ahead = self.ahead, next(self.lines, None)
        return line


def _read_block(reader, block):
    if reader.peek().startswith(_EXCEPTION):
        block.exception = reader.next()[len(_EXCEPTION) :]
        return
    block.initial = _read_population(reader)
    if block.initial is None:
        return
    while not reader.done() and reader.peek() not in (_HEADER, _COUNTS_HEADER):
        if reader.peek().startswith(_EXCEPTION):
            block.exception = reader.next()[len(_EXCEPTION) :]
            return
        reader.next()  # rate tables and the tournament warning
    if reader.done():
        return
    reader.next()
    while not reader.done():
        line = reader.peek()
        match = _GENERATION.fullmatch(line)
        if match:
            block.generations.append(Generation(
                int(match[1]), float(match[2]), float(match[3]), float(match[4]),
                None if match[5] is None else int(match[5]),
                None if match[6] in (None, "none") else int(match[6])))
        elif line.startswith(_EXCEPTION):
            block.exception = reader.next()[len(_EXCEPTION) :]
            return
        elif line.startswith("STOP in "):
            block.stop = reader.next()
            block.final = _read_population(reader)
            _read_answer(reader, block)
            return
        elif line != _WATCH_NOTICE and not line.startswith(_FEASIBLE):
            return
        reader.next()


def _read_population(reader):
    if reader.done() or not _SIZE.fullmatch(reader.peek()):
        return None
    size = int(reader.next())
    members = []
    for _ in range(size):
        member = None if reader.done() else _member(reader.peek())
        if member is None:
            return None
        reader.next()
        members.append(member)
    return members


def _member(line):
    """A member's line, `FITNESS  SIZE GENES`, or None. A line holds one string of many
    thousand genes: it is split, not matched whole, as a pattern of its forms takes ten times
    longer over an ordering."""
    fitness, _, rest = line.partition("  ")
    size, blank, genes = rest.partition(" ")
    if not (blank and size.isdecimal() and _FITNESS.fullmatch(fitness)):
        return None
    return Member(fitness, genes) if _BITS.fullmatch(genes) or _ordering(genes) else None


def _ordering(genes):
    """Genes as an ordering: the items' numbers separated by single blanks."""
    return (genes.replace(" ", "").isdecimal() and "  " not in genes
            and not genes.startswith(" ") and not genes.endswith(" "))


def _read_answer(reader, block):
    match = None if reader.done() else _ANSWER.fullmatch(reader.peek())
    if match:
        reader.next()
        block.answer = Answer(match[1], *(None if g is None else int(g) for g in match.group(2, 3)))
        if not reader.done() and reader.peek().startswith(_EVALUATIONS):
            reader.next()
