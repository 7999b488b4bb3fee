"""knapsack-tune on OR-Library MKP files (--mkp): every problem of the training files is a training
instance, alone in a one-problem file, run by knapsack-lab --mkp at the tuning's evaluation budget
(the lab's own option, counted exactly); a run's cost is its gap to the LP bound in percent, which
is comparable across problems, as no optimum is known. The space is the options the lab's MKP
run acts on: the population, the tournament, the handling and, under their conditions, the share
written back, the start, the comparison rule and the violation."""

import re
import subprocess

from . import mkp_file, mkp_output
from .command import Unavailable, Usage
from .space import _DEFAULT, HANDLING, HELP_WAIT, POPULATION, Option, Parameter

_LONG = re.compile(r"^--([\w-]+):")

HANDLINGS = ("smrt", "kazna_log", "kazna_lin", "kazna_kvad", "popravak", "pohlepni_popravak",
             "pohlepni_dekoder")
PENALTIES = ("kazna_log", "kazna_lin", "kazna_kvad")
SCALAR = ("smrt", *PENALTIES)  # the handlings whose members keep a violation to compare
REPAIRS = ("popravak", "pohlepni_popravak")
LARGEST_POPULATION = 400


def _within(words):
    return f"{HANDLING} %in% c({', '.join(map(repr, words))})"


# name, switch, irace type, domain, condition (None: only where the handling is tuned), default
_SPACE = [
    (POPULATION, "-P", "i,log", None, "", "10"),
    ("turnirska_selekcija", "-T", "i", (2, 10), "", "3"),
    (HANDLING, "-O", "c", HANDLINGS, "", "smrt"),
    ("udio_upisa", "-W", "r", (0, 1), _within(REPAIRS), "0.05"),
    ("pocetak", "-S", "c", ("slucajni", "izvedivi"), f"!({_within(['pohlepni_dekoder'])})",
     "slucajni"),
    ("comparison", "--comparison=", "c", ("fitness", "deb", "epsilon", "ranking"),
     _within(SCALAR), "fitness"),
    ("violation", "--violation=", "c", ("summed", "normalised"), _within(PENALTIES), "summed"),
]


def parameters(fixed, evaluations):
    """The space less the options the user fixed; with the handling fixed, the options that
    hang on it are left to the user too (a condition needs the handling among the parameters)."""
    found = []
    for name, switch, kind, domain, condition, default in _SPACE:
        if name in fixed or (condition and HANDLING in fixed):
            continue
        if name == POPULATION:
            # At least one child after the first population.
            domain = (4, max(4, min(LARGEST_POPULATION, evaluations // 2)))
        found.append(Parameter(name, switch, kind, domain, condition, default))
    return found


def instances(files):
    """Every problem of the files: (file, number within it, the problem)."""
    return [(path, number, problem) for path in files
            for number, problem in enumerate(mkp_file.read_problems(path), 1)]


def instance_text(problem):
    """A problem alone in a file of the layout."""
    lines = ["1", f"{len(problem.values)} {len(problem.rows)} {problem.stated}",
             " ".join(map(str, problem.values)), *(" ".join(map(str, row)) for row in problem.rows),
             " ".join(map(str, problem.capacities))]
    return "\n".join(lines) + "\n"


def words(evaluations, fixed, configuration):
    """A configuration's words: the budget, the fixed options, its own; the file's word comes
    with each run (the experiment's validation gives it too)."""
    return [f"--evaluations={evaluations}", *fixed, *configuration]


def run_words(state, configuration_words):
    return [mkp_output.FILE_WORD, *configuration_words] if state.get("mkp") else \
        list(configuration_words)


def with_long_options(options, program):
    """The help's options with the lab's long-only MKP ones, which fixed words may name."""
    try:
        result = subprocess.run([str(program), "--help"], capture_output=True,
                                timeout=HELP_WAIT, stdin=subprocess.DEVNULL)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise Unavailable(f"{program}: cannot read its options from --help: {error}") from None
    lines = result.stdout.decode("cp1250", errors="replace").splitlines()
    found = dict(options)
    for line, following in zip(lines, lines[1:] + [""]):
        match = _LONG.match(line)
        default = _DEFAULT.match(following)
        if match and default and match[1] not in found:
            found[match[1]] = Option("-", match[1], default[1].strip())
    return found


def refuse_own(fixed):
    """The words the tuning decides itself on MKP files."""
    for name in fixed & {"mkp", "seed", "problem", "evaluations"}:
        raise Usage(f"--{name} is the tuning's own with --mkp (every run reads its problem, takes "
                    "its clock second as its seed and the tuning's --evaluations)")
