"""The parameter space of a tuning, as irace reads it: the options the program's own help lists
(letter, long name, default), each with the range the tuner searches, conditions between them and
the combinations the program refuses.

The help is the program's table of options as it presents it, so a program taking the same
options (a build of its own, knapsack-lab) gets exactly the space of the options it has, with its
own defaults; the ranges are the tuner's, since the program has none beyond its checks."""

import re
import subprocess
from typing import NamedTuple

from .command import Unavailable

HELP_WAIT = 30  # seconds the program may take to print its help
# An option line of the help: "-P, --velicina_populacije:\t...", its default on the next line.
_OPTION = re.compile(r"^-(\w), --(\w+):")
_DEFAULT = re.compile(r"^\s+Optional\. By default: (.*)$")

POPULATION, GENERATIONS, MIN_GENERATIONS, STEADY, TARGET = (
    "velicina_populacije", "max_generacija", "min_generacija", "mirnoca", "dobrota")
STOP_OPTIONS = (GENERATIONS, MIN_GENERATIONS, STEADY)
HANDLING = "ogranicenje"
REPAIRS = ("popravak", "pohlepni_popravak")
GREEDY = ("pohlepni_popravak", "pohlepni_dekoder")
DECODERS = ("dekoder", "pohlepni_dekoder")
# Beyond any instance's optimum: runs end by their generation limit, not by a target.
NO_TARGET = "1e300"
LARGEST_POPULATION = 400


class Range(NamedTuple):
    """How the tuner searches one option: irace's type (i, r, c, optionally ',log'), its domain,
    and the condition under which the option acts at all."""

    kind: str
    domain: tuple
    condition: str = ""


# The bit-string operators act on nothing when a decoder's orderings are varied.
BITS = f"!({HANDLING} %in% c({', '.join(repr(d) for d in DECODERS)}))"
RANGES = {
    POPULATION: Range("i,log", (4, LARGEST_POPULATION)),
    "turnirska_selekcija": Range("i", (2, 10)),
    "velicina_N": Range("i", (1, 8), BITS),
    "vjerojatnost_1_krizanja": Range("r", (0, 1), BITS),
    "vjerojatnost_U_krizanja": Range("r", (0, 1), BITS),
    "vjerojatnost_N_krizanja": Range("r", (0, 1), BITS),
    "vjerojatnost_bit_mutacije": Range("r,log", (0.0001, 0.2), BITS),
    "vjerojatnost_pojave_bit_mutacije": Range("r", (0, 1), BITS),
    "vjerojatnost_pojave_1_mutacije": Range("r", (0, 1), BITS),
    "vjerojatnost_pojave_krizanja": Range("r", (0, 1)),
    "vjerojatnost_mutacije": Range("r", (0, 1)),
    # Only without an evaluation budget, which sets them itself.
    GENERATIONS: Range("i,log", (10, 2000)),
    MIN_GENERATIONS: Range("i", (0, 200)),
    STEADY: Range("i", (1, 200)),
    # knapsack-lab's own.
    HANDLING: Range("c", ()),  # the words the help lists
    "udio_upisa": Range("r", (0, 1), f"{HANDLING} %in% c({', '.join(map(repr, REPAIRS))})"),
    "rub": Range("i", (0, 12), f"{HANDLING} %in% c({', '.join(map(repr, GREEDY))})"),
    "elitizam": Range("i", (0, 5)),
    "pocetak": Range("c", ("slucajni", "izvedivi"),
                     f"!({HANDLING} %in% c({', '.join(map(repr, DECODERS))}))"),
}
# Rates are weights within their mixture: all of one mixture at 0 is refused by the program.
FORBIDDEN = [
    ("vjerojatnost_1_krizanja", "vjerojatnost_U_krizanja", "vjerojatnost_N_krizanja"),
    ("vjerojatnost_pojave_bit_mutacije", "vjerojatnost_pojave_1_mutacije"),
]


class Option(NamedTuple):
    letter: str
    name: str
    default: str
    choices: tuple = ()  # the words a word-valued option's help lists


class Parameter(NamedTuple):
    name: str
    switch: str
    kind: str
    domain: tuple
    condition: str
    default: str


def program_options(program):
    """The options of the program's help, by long name, in the order it lists them."""
    try:
        result = subprocess.run([str(program), "--help"], capture_output=True, timeout=HELP_WAIT,
                                stdin=subprocess.DEVNULL)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise Unavailable(f"{program}: cannot read its options from --help: {error}") from None
    lines = result.stdout.decode("cp1250", errors="replace").splitlines()
    options = {}
    for line, following in zip(lines, lines[1:] + [""]):
        match, default = _OPTION.match(line), _DEFAULT.match(following)
        if match and default:
            options[match[2]] = Option(match[1], match[2], default[1].strip())
    if POPULATION not in options:
        raise Unavailable(f"{program}: its --help lists no {POPULATION} option; not a program "
                          "taking the knapsack program's options")
    if HANDLING in options:
        # "-O, --ogranicenje:\t<what>: smrt, kazna_log, ..."
        listed = re.search(rf"--{HANDLING}:.*:\s*(\w+(?:, \w+)+)\s*$", "\n".join(lines),
                           re.MULTILINE)
        if listed:
            words = tuple(word.strip() for word in listed[1].split(","))
            options[HANDLING] = options[HANDLING]._replace(choices=words)
    return options


def parameters(options, fixed, evaluations, free_stop):
    """The space: every option the help lists and the tuner has a range for, but those fixed by
    the user and, with an evaluation budget, the stop options it sets."""
    found = []
    for name, option in options.items():
        given = RANGES.get(name)
        if given is None or name in fixed or (not free_stop and name in STOP_OPTIONS):
            continue
        domain = option.choices if name == HANDLING else given.domain
        if not domain:
            continue
        if name == POPULATION and evaluations:
            # At least one generation after the first: two populations' worth of evaluations.
            domain = (domain[0], max(domain[0], min(domain[1], evaluations // 2)))
        condition = given.condition if HANDLING in options and HANDLING not in fixed else ""
        found.append(Parameter(name, f"-{option.letter}", given.kind, domain, condition,
                               option.default))
    return found


def parameters_text(found):
    lines = ["# The options irace tunes: name, the word before the value, type, range, "
             "condition.",
             "# Edit and give back with --space (names are the program's long option names)."]
    for p in found:
        if p.kind == "c":
            domain = "(" + ", ".join(p.domain) + ")"
        else:
            domain = f"({p.domain[0]}, {p.domain[1]})"
        condition = f" | {p.condition}" if p.condition else ""
        lines.append(f'{p.name:<34} "{p.switch}" {p.kind:<6} {domain}{condition}')
    return "\n".join(lines) + "\n"


def forbidden_text(found):
    names = {p.name for p in found}
    lines = ["# Combinations the program refuses: irace never samples them."]
    for mixture in FORBIDDEN:
        present = [n for n in mixture if n in names]
        if len(present) == len(mixture):
            # Inactive options are NA, which must not make the expression NA.
            lines.append(" & ".join(f"(!is.na({n}) & {n} == 0)" for n in present))
    if "elitizam" in names and POPULATION in names:
        lines.append(f"elitizam > {POPULATION}")
    return "\n".join(lines) + "\n"


def active(parameter, values):
    """Whether a parameter acts in a configuration of handling words (the only conditions)."""
    if not parameter.condition:
        return True
    handling = values.get(HANDLING, "")
    words = re.findall(r"'(\w+)'", parameter.condition)
    inside = handling in words
    return not inside if parameter.condition.startswith("!") else inside


def defaults_text(found):
    """The program's defaults as irace's first configuration, so the race starts from them."""
    values = {p.name: p.default for p in found}
    cells = [values[p.name] if active(p, values) else "NA" for p in found]
    return " ".join(p.name for p in found) + "\n" + " ".join(cells) + "\n"
