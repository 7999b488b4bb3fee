"""knapsack-lab's output on an MKP file (`--mkp`): per problem its header, the answer line, the
evaluations spent and the LP bound; and the row of the table of runs made from it, the answer
checked against the problem by the tools' own decoding. The quality of a run is its best
feasible value, its gap to the LP bound (an upper bound, never an optimum) and, where one is
known, its gap to the reference value, each named for what it is."""

import re
from dataclasses import dataclass, field

# The run words of an MKP study: the run script copies each file to podaci.txt in the run's folder.
FILE_WORD = "--mkp=podaci.txt"
# The lab's own words a study decides itself: the file, each run's seed (its clock second) and
# every problem of the file.
STUDY_OWN = ("--mkp", "--seed", "--problem")
RUN_COLUMNS = ["lp_bound", "lp_gap_percent", "reference", "reference_kind",
               "reference_gap_percent"]

_HEADER = re.compile(r"Problem (\d+): (\d+) items, (\d+) constraints, seed (\d+)")
_ANSWER = re.compile(r"Answer: (?:none|([01]+) value (\d+) loads((?: \d+)+))")
_EVALUATIONS = re.compile(r"Evaluations: (\d+)")
_BOUND = re.compile(r"LP bound: (?:unavailable \(.*\)|(\d+\.\d+)(?: gap -?\d+\.\d+%)?)")
_FEASIBLE = re.compile(r"Feasible: \d+ \d+ \d\.\d+ (?:-|\d+)")
_EXCEPTION = "Exception: "
BOUND_SLACK = 1e-9  # the bound is printed to six decimals


@dataclass
class Block:
    problem: int
    items: int
    constraints: int
    selection: str = None  # None: "Answer: none", or no answer line yet
    value: int = None
    loads: list = field(default_factory=list)
    answered: bool = False
    evaluations: int = None
    bound: float = None  # None: unavailable, or no bound line yet
    ended: bool = False  # the bound line, the problem's last, was read
    problem_text: str = ""  # what broke the block's structure


@dataclass
class Output:
    blocks: list
    trailer: str = ""  # a line outside any problem: an exception, a refused file


def parse_output(text):
    return parse_lines(text.splitlines())


def parse_lines(lines):
    blocks, trailer = [], ""
    for line in lines:
        header = _HEADER.fullmatch(line)
        if header:
            blocks.append(Block(*map(int, header.groups()[:3])))
        elif not blocks or blocks[-1].ended or line.startswith(_EXCEPTION):
            trailer = trailer or line
            if blocks and not blocks[-1].ended:
                blocks[-1].problem_text = blocks[-1].problem_text or line
        else:
            _read_line(blocks[-1], line)
    return Output(blocks, trailer)


def _read_line(block, line):
    answer, evaluations, bound = (_ANSWER.fullmatch(line), _EVALUATIONS.fullmatch(line),
                                  _BOUND.fullmatch(line))
    if answer and not block.answered:
        block.answered = True
        if answer[1] is not None:
            block.selection, block.value = answer[1], int(answer[2])
            block.loads = [int(load) for load in answer[3].split()]
    elif evaluations and block.answered and block.evaluations is None:
        block.evaluations = int(evaluations[1])
    elif bound and block.evaluations is not None:
        block.bound = None if bound[1] is None else float(bound[1])
        block.ended = True
    elif not (_FEASIBLE.fullmatch(line) and not block.answered):
        block.problem_text = block.problem_text or f"unexpected line {line[:80]!r}"


def describe(block, index, problem, row):
    """Fills the row from one problem's block; returns what went wrong, if anything."""
    if block is None:
        return "no output for this problem"
    if block.problem_text:
        return block.problem_text
    if not block.ended:
        return "the output of this problem is cut short"
    if (block.problem, block.items, block.constraints) != (index, len(problem.values),
                                                           len(problem.rows)):
        return (f"the output's problem {block.problem} ({block.items} items, "
                f"{block.constraints} constraints) is not the file's problem {index}")
    row["evaluations"] = block.evaluations
    found = block.selection is not None
    if found:
        value, loads = problem.decode(block.selection)
        fits = all(load <= capacity for load, capacity in zip(loads, problem.capacities))
        if len(block.selection) != len(problem.values) or not fits or (
                value, loads) != (block.value, block.loads):
            return (f"the answer does not fit or does not give its value {block.value} and "
                    "loads " + " ".join(map(str, block.loads)))
        row.update(best_value=value, best_weight=" ".join(map(str, loads)))
    row["feasible"] = "yes" if found else "no"
    if block.bound is not None and found and block.value > block.bound * (1 + BOUND_SLACK):
        return f"the answer's value {block.value} is above the LP bound {block.bound:.6f}"
    if block.bound is not None:
        row.update(lp_bound=f"{block.bound:.6f}", lp_gap_percent=percent_below(block.bound,
                                                                                block.value))
    return ""


def reference_columns(reference, value):
    """The columns of a sound answer's value against the problem's reference (value, kind)."""
    return dict(reference=reference[0], reference_kind=reference[1],
                reference_gap_percent=percent_below(reference[0], value))


def percent_below(level, value):
    """100 (level - value) / level; 100 % for a run that found nothing that fits."""
    if level == 0:
        return ""
    return round(100.0 * (level - (value or 0)) / level, 6)
