"""OR-Library's multidimensional knapsack files, read by knapsack-lab's rules: the count of
problems, then per problem `n m opt`, the n values, m rows of n weights and the m capacities, every
number a non-negative decimal integer below 2^31, nothing after the last problem. A file that
breaks them is refused with the lab's words, naming the file and the problem, before any run."""

import csv
import io
import re
from dataclasses import dataclass
from pathlib import Path

from . import bounded
from .command import InputError

# The lab's bounds: a problem it would refuse is refused here, before any run.
MOST_PROBLEMS, MOST_ITEMS, MOST_CONSTRAINTS, MOST_WEIGHTS = 100_000, 100_000, 1_000, 10_000_000
BELOW = 2**31
LONGEST_TOKEN = 32
REFERENCE_NAME = "reference.csv"  # beside the published files: Chu and Beasley's values
REFERENCE_COLUMNS = ("file", "index", "chu_beasley_ga_best")
# What a reference value is: never an optimum the tools proved.
PUBLISHED = "Chu-Beasley GA best (a published heuristic value, not a proven optimum)"
STATED = "the value the file states (not proven here)"
REFERENCE_KINDS = (PUBLISHED, STATED)


@dataclass
class Problem:
    values: list
    rows: list  # m rows of n weights
    capacities: list
    stated: int  # the file's `opt`: 0 when it states none

    @property
    def capacity(self):
        """The capacities as the table of runs shows them."""
        return " ".join(map(str, self.capacities))

    @property
    def items(self):
        return self.values

    def decode(self, bits):
        """Value and every load of a selection (one bit per item), summed exactly."""
        chosen = [j for j, bit in enumerate(bits) if bit == "1"]
        return (sum(self.values[j] for j in chosen),
                [sum(row[j] for j in chosen) for row in self.rows])


class _Numbers:
    def __init__(self, data, path):
        self.tokens = (match.group() for match in re.finditer(rb"\S+", data))
        self.path, self.problem = path, 0

    def fail(self, what):
        where = "header" if self.problem == 0 else f"problem {self.problem}"
        raise InputError(f"{self.path}: {where}: {what}")

    def next(self, what):
        token = next(self.tokens, None)
        if token is None:
            self.fail(f"the file ends before {what}")
        if not re.fullmatch(rb"[0-9]+", token):
            self.fail(f"{what} is not a non-negative decimal integer")
        if len(token) > LONGEST_TOKEN or int(token) >= BELOW:
            self.fail(f"{what} is 2^31 or more")
        return int(token)

    def more(self):
        return next(self.tokens, None) is not None


def parse_problems(data, path):
    """Every problem of an MKP file's bytes."""
    numbers = _Numbers(data, path)
    announced = numbers.next("the count of problems")
    if announced > MOST_PROBLEMS:
        numbers.fail(f"more than {MOST_PROBLEMS} problems announced")
    problems = []
    for numbers.problem in range(1, announced + 1):
        problems.append(_problem(numbers))
    if numbers.more():
        numbers.fail(f"more follows the {announced} problems announced")
    if not problems:
        raise InputError(f"{path}: the file announces no problem")
    return problems


def _problem(numbers):
    n, m = numbers.next("the item count"), numbers.next("the constraint count")
    stated = numbers.next("the stated optimum")
    if not 1 <= n <= MOST_ITEMS:
        numbers.fail(f"the item count lies between 1 and {MOST_ITEMS}")
    if not 1 <= m <= MOST_CONSTRAINTS:
        numbers.fail(f"the constraint count lies between 1 and {MOST_CONSTRAINTS}")
    if n * m > MOST_WEIGHTS:
        numbers.fail(f"more than {MOST_WEIGHTS} weights")
    values = [numbers.next("a value") for _ in range(n)]
    rows = [[numbers.next("a weight") for _ in range(n)] for _ in range(m)]
    capacities = [numbers.next("a capacity") for _ in range(m)]
    return Problem(values, rows, capacities, stated)


def read_problems(path):
    try:
        data = bounded.read(path, bounded.INSTANCE_FILE, "an instance file")
    except OSError as error:
        raise InputError(f"{path}: cannot open: {error.strerror}") from None
    return parse_problems(data, path)


def looks_like_mkp(data):
    """Whether bytes the program's reader refused read as an MKP file: the hint to give --mkp."""
    try:
        parse_problems(data, "")
        return True
    except InputError:
        return False


def read_reference(path):
    """The reference values of a reference.csv: (file name, problem index) -> value."""
    try:
        text = bounded.read(path, bounded.TABLE, "a table").decode("utf-8")
        reader = csv.DictReader(io.StringIO(text, newline=""))
        rows = list(reader)
    except OSError as error:
        raise InputError(f"{path}: cannot open: {error.strerror}") from None
    except (UnicodeDecodeError, csv.Error) as error:
        raise InputError(f"{path}: not a readable table: {error}") from None
    missing = [c for c in REFERENCE_COLUMNS if c not in (reader.fieldnames or [])]
    if missing:
        raise InputError(f"{path}: not a table of reference values: no column "
                         f"{', '.join(missing)}")
    values = {}
    for line, row in enumerate(rows, 2):
        index, value = row["index"] or "", row["chu_beasley_ga_best"] or ""
        if not (index.isdigit() and value.isdigit()) or int(index) < 1:
            raise InputError(f"{path}: line {line}: the index and the value are not whole "
                             "numbers")
        values[(row["file"], int(index))] = int(value)
    return values


def references(files, problems, given):
    """Per (file number, problem) the reference value and what it is: the reference table's
    (given, or the one beside the file) where it names the file, else the file's stated value."""
    tables = {}
    known = {}
    for number, (path, file_problems) in enumerate(zip(files, problems), 1):
        table_path = Path(given) if given else Path(path).parent / REFERENCE_NAME
        if str(table_path) not in tables:
            tables[str(table_path)] = (read_reference(table_path)
                                       if given or table_path.is_file() else {})
        table = tables[str(table_path)]
        for index, problem in enumerate(file_problems, 1):
            if (Path(path).name, index) in table:
                known[(number, index)] = (table[(Path(path).name, index)], PUBLISHED)
            elif problem.stated:
                known[(number, index)] = (problem.stated, STATED)
    return known
