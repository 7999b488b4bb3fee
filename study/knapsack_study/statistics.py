"""Tables of a study: per setting and instance what its runs found (summary.csv), and the settings
ranked per instance and over the whole study with the tests that say whether a difference is more
than luck (comparison.csv).

Numbers are exact where the data allows: values are integers, medians of integers end in .0 or .5,
and gaps are computed as fractions from the optimum and the value, so two equal gaps tie. Means,
gaps, ranks averaged over instances, A12 and p-values are rounded to the digits printed."""

import csv
import io
import statistics
from dataclasses import dataclass, field
from decimal import Decimal, InvalidOperation
from fractions import Fraction
from pathlib import Path

from . import bounded, whole_file
from .output import InputError

STATUSES = ("ok", "failed", "interrupted", "not run")
SUMMARY_COLUMNS = [
    "setting", "file", "instance", "runs", "finished", "failed", "interrupted", "not_run",
    "optimum", "reached_optimum", "infeasible", "value_best", "value_median", "value_mean",
    "value_worst", "gap_best", "gap_median", "gap_mean", "gap_worst", "generations_median",
    "seconds_median",
]
COMPARISON_COLUMNS = [
    "scope", "file", "instance", "measure", "setting", "rank", "finished", "median", "mean",
    "success_rate", "u", "p_value", "p_holm", "a12", "friedman_chi2", "friedman_p", "note",
]
REQUIRED_COLUMNS = ("file", "instance", "status")
# The terminal lists every (setting, instance) line up to this many; a larger study points to the file.
TERMINAL_SUMMARY_LINES = 40
ROUNDING_NOTE = ("values, their medians and ranks within an instance are exact; means, gaps, "
                 "average ranks, A12 and p-values are rounded to the digits shown")


@dataclass
class Run:
    setting: str
    key: tuple  # (file, instance number)
    status: str
    fitness: int | None  # the answer's value, 0 when overweight, as the program counts it
    feasible: bool
    optimum: int | None
    generations: int | None
    seconds: Decimal | None
    program: str
    options: str

    @property
    def gap(self):
        """The gap in percent as a fraction; None without an optimum (or with an optimum of 0 missed)."""
        if self.fitness is None or self.optimum is None:
            return None
        if self.optimum == 0:
            return Fraction(0) if self.fitness == 0 else None
        return Fraction(100 * (self.optimum - self.fitness), abs(self.optimum))


@dataclass
class Setting:
    label: str
    program: str = "knapsack"
    program_path: str = ""
    options: str = ""
    varied: dict = field(default_factory=dict)  # option name -> value as written

    def describe(self):
        return " ".join(f"{name}={value}" for name, value in self.varied.items()) or self.options


@dataclass
class Comparison:
    """One setting on one instance, as the ranking and the tests see it."""

    setting: str
    sample: list  # the measure of every finished run
    median: Fraction | None
    mean: Fraction | None
    success_rate: Fraction | None
    rank: Fraction = Fraction(0)
    u: float | None = None
    p_value: float | None = None
    p_holm: float | None = None
    a12: Fraction | None = None
    note: str = ""


@dataclass
class Study:
    settings: list
    runs: list
    summary: list  # rows of summary.csv as dictionaries of printed text
    instances: dict  # (file, instance) -> (measure, [Comparison] in rank order)
    average_ranks: dict  # setting label -> Fraction
    friedman: tuple | None  # (chi2, p) or None, with its note
    friedman_note: str


def read_table(path):
    try:
        text = bounded.read(path, bounded.TABLE, "a table").decode("utf-8")
        reader = csv.DictReader(io.StringIO(text, newline=""))
        rows = list(reader)
        return reader.fieldnames or [], rows
    except OSError as error:
        raise InputError(f"{path}: cannot open: {error.strerror}") from None
    except (UnicodeDecodeError, csv.Error) as error:
        raise InputError(f"{path}: not a readable table: {error}") from None


def number(text, kind, path, line, column):
    if text is None or text.strip() == "":
        return None
    try:
        value = kind(text)
        if isinstance(value, Decimal) and not value.is_finite():
            raise ValueError(text)
        return value
    except (ValueError, InvalidOperation):
        raise InputError(f"{path}: line {line}: {column} {text!r} is not a number") from None


def read_runs(result_dir):
    path = Path(result_dir) / "runs.csv"
    columns, rows = read_table(path)
    missing = [c for c in REQUIRED_COLUMNS if c not in columns]
    if missing:
        raise InputError(f"{path}: not a table of runs: no column {', '.join(missing)}")
    runs = []
    for line, row in enumerate(rows, 2):
        def field_(column, kind):
            return number(row.get(column), kind, path, line, column)

        if None in row.values():
            given = sum(value is not None for value in row.values())
            raise InputError(f"{path}: line {line}: the row has {given} of {len(columns)} "
                             "fields: it is cut short")
        if None in row:
            raise InputError(f"{path}: line {line}: the row has more fields than the "
                             f"{len(columns)} columns")
        status = row["status"]
        if status not in STATUSES:
            raise InputError(f"{path}: line {line}: unknown status {status!r}")
        value = field_("best_value", int) if status == "ok" else None
        feasible = row.get("feasible") != "no"
        # A run that found nothing that fits (knapsack-lab's "Answer: none") has no value.
        if status == "ok" and value is None and feasible:
            raise InputError(f"{path}: line {line}: a finished run without best_value")
        fitness = None if status != "ok" else (value if feasible else 0)
        runs.append(Run(
            setting=row.get("setting") or "s1", key=(row["file"], field_("instance", int)),
            status=status, fitness=fitness, feasible=feasible, optimum=field_("optimum", int),
            generations=field_("generations", int), seconds=field_("seconds", Decimal),
            program=row.get("program") or "knapsack", options=row.get("options") or "",
        ))
    return runs


def read_settings(result_dir, runs):
    """settings.csv where the study wrote one; else the settings the runs name, in their order,
    with the program and options of their first run."""
    path = Path(result_dir) / "settings.csv"
    if not path.exists():
        first = {}
        for run in runs:
            first.setdefault(run.setting, run)
        return [Setting(label, run.program, options=run.options) for label, run in first.items()]
    columns, rows = read_table(path)
    if "setting" not in columns:
        raise InputError(f"{path}: not a table of settings: no column setting")
    varied = [c for c in columns if c.startswith("vary:")]
    return [Setting(row["setting"], row.get("program") or "knapsack", row.get("program_path") or "",
                    row.get("options") or "", {c[len("vary:"):]: row[c] for c in varied})
            for row in rows]


# --- exact and rounded printing: one format per column ----------------------------------------

def exact_half(value):
    """A median of integers, exactly: one decimal, .0 or .5."""
    if value is None:
        return ""
    twice = value * 2
    if twice.denominator != 1:
        raise ValueError(f"{value} is not a multiple of one half")
    sign, whole = ("-" if twice < 0 else ""), abs(twice.numerator)
    return f"{sign}{whole // 2}.{5 if whole % 2 else 0}"


def rounded(value, digits):
    return "" if value is None else f"{float(value):.{digits}f}"


def p_text(value):
    return "" if value is None else f"{value:.3e}"


def text(value):
    return "" if value is None else str(value)


def median(values):
    return Fraction(statistics.median(sorted(Fraction(v) for v in values))) if values else None


def mean(values):
    return sum(map(Fraction, values), Fraction(0)) / len(values) if values else None


# --- the summary ----------------------------------------------------------------------------

def summary_row(setting, key, runs):
    finished = [r for r in runs if r.status == "ok"]
    values = [r.fitness for r in finished]
    gaps = [r.gap for r in finished if r.gap is not None]
    optimum = next((r.optimum for r in runs if r.optimum is not None), None)
    counts = {status: sum(r.status == status for r in runs) for status in STATUSES}
    seconds = [r.seconds for r in finished if r.seconds is not None]
    generations = [r.generations for r in finished if r.generations is not None]
    return {
        "setting": setting, "file": key[0], "instance": key[1], "runs": len(runs),
        "finished": counts["ok"], "failed": counts["failed"],
        "interrupted": counts["interrupted"], "not_run": counts["not run"],
        "optimum": text(optimum),
        "reached_optimum": text(sum(g == 0 for g in gaps) if gaps else None),
        "infeasible": sum(not r.feasible for r in finished),
        "value_best": text(max(values, default=None)),
        "value_median": exact_half(median(values)),
        "value_mean": rounded(mean(values), 6),
        "value_worst": text(min(values, default=None)),
        "gap_best": rounded(min(gaps, default=None), 6),
        "gap_median": rounded(median(gaps), 6),
        "gap_mean": rounded(mean(gaps), 6),
        "gap_worst": rounded(max(gaps, default=None), 6),
        "generations_median": exact_half(median(generations)),
        "seconds_median": rounded(median(seconds), 3),
    }


# --- ranking and tests per instance -----------------------------------------------------------

def instance_measure(runs):
    """The gap where every finished run has one, else the value (larger is better)."""
    finished = [r for r in runs if r.status == "ok"]
    return "gap" if finished and all(r.gap is not None for r in finished) else "value"


def compare_instance(settings, runs):
    measure = instance_measure(runs)
    entries = []
    for setting in settings:
        finished = [r for r in runs if r.setting == setting.label and r.status == "ok"]
        sample = [r.gap if measure == "gap" else Fraction(r.fitness) for r in finished]
        gaps = [r.gap for r in finished]
        success = (Fraction(sum(g == 0 for g in gaps), len(gaps))
                   if measure == "gap" and gaps else None)
        entries.append(Comparison(setting.label, sample, median(sample), mean(sample), success))
    order = sorted(entries, key=lambda e: rank_key(e, measure))
    assign_mid_ranks(order, measure)
    test_against_best(order, measure)
    return measure, order


def rank_key(entry, measure):
    if not entry.sample:
        return (1,)  # no finished run: last, tied with the others without one
    sign = 1 if measure == "gap" else -1
    return (0, sign * entry.median, sign * entry.mean, -(entry.success_rate or 0))


def assign_mid_ranks(order, measure):
    """Tied settings share the mean of the places they hold (1 is the best)."""
    start = 0
    while start < len(order):
        end = start
        while end + 1 < len(order) and rank_key(order[end + 1], measure) == rank_key(
                order[start], measure):
            end += 1
        for entry in order[start:end + 1]:
            entry.rank = Fraction(start + end + 2, 2)
        start = end + 1


def test_against_best(order, measure):
    """Two-sided Mann-Whitney U of every setting against the first, Holm's correction across them."""
    from scipy.stats import mannwhitneyu

    best = order[0]
    best.note = "no finished run" if not best.sample else (
        "best setting" if measure == "gap" else
        "best setting; no optimum known: values compared, larger is better")
    tested = []
    for entry in order[1:]:
        if not entry.sample or not best.sample:
            entry.note = "no finished run" if not entry.sample else "the best has no finished run"
            continue
        mine, theirs = [float(v) for v in entry.sample], [float(v) for v in best.sample]
        exact = min(len(mine), len(theirs)) <= 8 and len(set(mine + theirs)) == len(mine + theirs)
        result = mannwhitneyu(mine, theirs, alternative="two-sided",
                              method="exact" if exact else "asymptotic")
        entry.u, entry.p_value = float(result.statistic), float(result.pvalue)
        # U counts the pairs where this setting's measure is larger (ties half); for a gap,
        # larger is worse.
        larger = Fraction(entry.u) / (len(mine) * len(theirs))
        entry.a12 = 1 - larger if measure == "gap" else larger
        entry.note = "exact p" if exact else "normal approximation"
        tested.append(entry)
    for entry, adjusted in zip(tested, holm([e.p_value for e in tested])):
        entry.p_holm = adjusted


def holm(p_values):
    """Holm's step-down adjustment, in the order given."""
    order = sorted(range(len(p_values)), key=lambda i: p_values[i])
    adjusted, running = [0.0] * len(p_values), 0.0
    for step, index in enumerate(order):
        running = max(running, min(1.0, (len(p_values) - step) * p_values[index]))
        adjusted[index] = running
    return adjusted


# --- over the whole study -------------------------------------------------------------------

def overall(settings, instances):
    labels = [s.label for s in settings]
    ranks = {label: [] for label in labels}
    for _, order in instances.values():
        for entry in order:
            ranks[entry.setting].append(entry.rank)
    average = {label: mean(ranks[label]) for label in labels}
    if len(labels) == 1:
        return average, None, "one setting: nothing to compare"
    if len(labels) < 3 or len(instances) < 2:
        return average, None, "Friedman's test needs at least 3 settings and 2 instances"
    if all(len(set(ranks[label][i] for label in labels)) == 1 for i in range(len(instances))):
        return average, None, "every setting ties on every instance: no test"
    from scipy.stats import friedmanchisquare

    result = friedmanchisquare(*([float(r) for r in ranks[label]] for label in labels))
    return average, (float(result.statistic), float(result.pvalue)), (
        f"Friedman's test over {len(labels)} settings and {len(instances)} instances")


def study(result_dir):
    runs = read_runs(result_dir)
    if not runs:
        raise InputError(f"{Path(result_dir) / 'runs.csv'}: holds no run")
    settings = read_settings(result_dir, runs)
    known = {s.label for s in settings}
    strays = sorted({r.setting for r in runs} - known)
    if strays:
        raise InputError(f"{Path(result_dir) / 'runs.csv'}: setting {strays[0]} is not in "
                         "settings.csv")
    by_instance = {}
    for run in runs:
        by_instance.setdefault(run.key, []).append(run)
    summary = [summary_row(s.label, key, [r for r in group if r.setting == s.label])
               for key, group in by_instance.items() for s in settings]
    instances = {key: compare_instance(settings, group) for key, group in by_instance.items()}
    average, friedman, note = overall(settings, instances)
    return Study(settings, runs, summary, instances, average, friedman, note)


def overall_order(result):
    """Settings by average rank, ties in their own order, each with its place (ties share it)."""
    ordered = sorted(result.settings, key=lambda s: result.average_ranks[s.label])
    return [(1 + sum(result.average_ranks[o.label] < result.average_ranks[s.label]
                     for o in ordered), s) for s in ordered]


def comparison_rows(result):
    rows = []
    for (path, index), (measure, order) in result.instances.items():
        for entry in order:
            rows.append({
                "scope": "instance", "file": path, "instance": index, "measure": measure,
                "setting": entry.setting, "rank": exact_half(entry.rank),
                "finished": len(entry.sample), "median": rounded(entry.median, 6),
                "mean": rounded(entry.mean, 6), "success_rate": rounded(entry.success_rate, 6),
                "u": "" if entry.u is None else exact_half(Fraction(entry.u)),
                "p_value": p_text(entry.p_value), "p_holm": p_text(entry.p_holm),
                "a12": rounded(entry.a12, 4), "note": entry.note,
            })
    chi2, p = result.friedman or (None, None)
    for _, setting in overall_order(result):
        rows.append({
            "scope": "overall", "measure": "average rank", "setting": setting.label,
            "rank": rounded(result.average_ranks[setting.label], 3),
            "finished": sum(r.setting == setting.label and r.status == "ok" for r in result.runs),
            "friedman_chi2": rounded(chi2, 3), "friedman_p": p_text(p),
            "note": result.friedman_note,
        })
    return rows


# --- writing and the terminal -----------------------------------------------------------------

def write_csv(path, columns, rows):
    whole_file.write_csv(path, columns, rows)


def write_tables(result_dir):
    """Writes summary.csv and comparison.csv into the result directory; returns the terminal text."""
    result = study(result_dir)
    write_csv(Path(result_dir) / "summary.csv", SUMMARY_COLUMNS, result.summary)
    write_csv(Path(result_dir) / "comparison.csv", COMPARISON_COLUMNS, comparison_rows(result))
    return terminal_text(result)


def columns_text(header, rows):
    """Aligned columns: numbers to the right, words to the left."""
    columns = list(zip(header, *rows))
    widths = [max(len(str(c)) for c in column) for column in columns]
    numeric = [all(is_number(str(c)) for c in column[1:]) for column in columns]
    return ["  ".join(str(c).rjust(w) if right else str(c).ljust(w)
                      for c, w, right in zip(line, widths, numeric)).rstrip()
            for line in [header, *rows]]


def is_number(cell):
    return cell == "-" or cell.replace(".", "", 1).replace("/", "", 1).lstrip("-").isdigit()


def printable(name):
    """A file name as the terminal may show it: control characters as escapes."""
    return "".join(c if c.isprintable() else f"\\x{ord(c):02x}" for c in name)


def terminal_text(result):
    counts = {s: sum(r.status == s for r in result.runs) for s in STATUSES}
    lines = [f"{len(result.settings)} setting(s), {len(result.instances)} instance(s), "
             f"{len(result.runs)} runs: {counts['ok']} finished, {counts['failed']} failed, "
             f"{counts['interrupted']} interrupted, {counts['not run']} not run"]
    if len(result.summary) <= TERMINAL_SUMMARY_LINES:
        header = ["setting", "file #instance", "finished", "reached", "value best", "median",
                  "worst", "gap median"]
        lines += columns_text(header, [
            [printable(row["setting"]), f"{printable(row['file'])} #{row['instance']}",
             f"{row['finished']}/{row['runs']}",
             row["reached_optimum"] or "-", row["value_best"] or "-", row["value_median"] or "-",
             row["value_worst"] or "-", row["gap_median"] or "-"] for row in result.summary])
    else:
        lines.append("per setting and instance: see summary.csv")
    lines.append(f"({ROUNDING_NOTE})")
    lines.append(f"Overall ranking (average rank over {len(result.instances)} instance(s), "
                 "1 is the best):")
    lines += ["  " + line for line in columns_text(["place", "setting", "options", "average rank"], [
        [place, printable(s.label), printable(s.describe()) or "-",
         rounded(result.average_ranks[s.label], 3)]
        for place, s in overall_order(result)])]
    if result.friedman:
        chi2, p = result.friedman
        lines.append(f"{result.friedman_note}: chi2 = {chi2:.3f}, p = {p:.3e}")
    else:
        lines.append(result.friedman_note)
    return "\n".join(lines) + "\n"
