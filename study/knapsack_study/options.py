"""What the programs' options are and how a program reads given words, asked of the programs.

The knapsack program and knapsack-lab register their options through one table each; the
letter and the long name are one option, and the letter wins over the long name wherever either
is given (command line or parameter file), a later word over an earlier one. knapsack-option-
reading registers the same tables through the same code and prints, for given words, what each
option was read as and whether its text was read whole, so a study refuses up front a value a run
would read as another one."""

import shlex
import subprocess
import tempfile
from typing import NamedTuple

ANSWER_WAIT = 30  # seconds the reading program or a program's help may take
READING_PROGRAM = "knapsack-option-reading"
# Options the parser itself adds: never varied.
PARSER_OWN = {"help", "stopOnUnknownParam"}


class OptionError(Exception):
    """The programs' options cannot be learnt or a setting's words are not read as written."""


class Reading(NamedTuple):
    letter: str
    name: str
    how: str  # default (not given), whole, partly (the rest ignored), unread (the default kept)
    value: str  # the value held, as the program writes it
    given: str  # the text given


class Table:
    """One program's options: kind (knapsack or lab) and every option as (letter, name)."""

    def __init__(self, kind, readings):
        self.kind = kind
        self.options = [(r.letter, r.name) for r in readings if r.name not in PARSER_OWN]

    def find(self, name):
        """The option a letter or a long name stands for, or None."""
        return next((o for o in self.options if name in o), None)

    def word(self, option, value):
        # The letter form: it wins over the long name and, coming last, over an earlier letter.
        letter, name = option
        return f"-{letter}{value}" if letter != "-" else f"--{name}={value}"


def table_kind(program):
    """knapsack or lab, from the options the program's own help lists; None when neither."""
    with tempfile.TemporaryDirectory(prefix="knapsack-experiment-help-") as empty:
        try:
            result = subprocess.run([str(program), "--help"], cwd=empty, capture_output=True,
                                    timeout=ANSWER_WAIT, stdin=subprocess.DEVNULL)
        except (OSError, subprocess.TimeoutExpired):
            return None
    listed = result.stdout.decode("cp1250", errors="replace")
    if "--ogranicenje:" in listed:
        return "lab"
    return "knapsack" if "--velicina_populacije:" in listed else None


def read_words(reader, kind, words, folder):
    """How a program of this kind reads the words, run in `folder` (where a parameter file the
    words name can be found)."""
    try:
        result = subprocess.run([str(reader), kind, *words], cwd=folder, capture_output=True,
                                timeout=ANSWER_WAIT, stdin=subprocess.DEVNULL)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise OptionError(f"{reader}: cannot ask how the options are read: {error}") from None
    if result.returncode != 0:
        raise OptionError(result.stderr.decode(errors="replace").strip()
                          or f"{reader} ended with status {result.returncode}")
    readings = []
    for line in result.stdout.decode("cp1250", errors="replace").splitlines():
        fields = line.split("\t")
        if len(fields) == 5:
            readings.append(Reading(*fields))
    return readings


def tokens(words):
    """The option words as the program splits them: every word at its white space."""
    return [token for word in words for token in word.split()]


def names_option(token, option):
    letter, name = option
    if token.startswith("--"):
        return token[2:].partition("=")[0] == name
    return token.startswith("-") and len(token) > 1 and token[1] == letter


def option_named(token, table):
    """The option an option word gives, or None."""
    if token.startswith("--"):
        return table.find(token[2:].partition("=")[0])
    return table.find(token[1]) if token.startswith("-") and len(token) > 1 else None


def given_options(words, table):
    return [o for o in (option_named(t, table) for t in tokens(words)) if o is not None]


def without(words, options):
    """The words with every one that gives one of the options (in either form) dropped."""
    return [word for word in words
            if not any(names_option(t, o) for t in word.split() for o in options)]


def misread(readings):
    """What the words give that the program reads as something else, each said once."""
    problems = []
    for r in readings:
        form = f"-{r.letter}" if r.letter != "-" else f"--{r.name}="
        if r.how == "partly":
            problems.append(f"{form}{r.given} is read as {r.value} (the rest of the text is "
                            "ignored)")
        elif r.how == "unread":
            problems.append(f"{form}{r.given} is not read: the option keeps its default "
                            f"{r.value}")
    return problems


def parameter_place(words):
    """Where the words name the parameter file (their first @ word), or None. A setting's own
    place of it: the words it replaces before it are left out."""
    return next((i for i, word in enumerate(words) if word.startswith("@")), None)


def describe(words):
    return shlex.join(words) or "(none)"
