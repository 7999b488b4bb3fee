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

from . import anytime, bounded, comparisons, whole_file
from .output import InputError

STATUSES = ("ok", "failed", "interrupted", "not run")
SUMMARY_COLUMNS = [
    "partial", "setting", "file", "instance", "runs", "finished", "failed", "interrupted",
    "not_run",
    "optimum", "reached_optimum", "infeasible", "value_best", "value_median", "value_mean",
    "value_worst", "gap_best", "gap_median", "gap_mean", "gap_worst", "generations_median",
    "seconds_median", "value_median_low", "value_median_high", "gap_median_low",
    "gap_median_high", "reached_rate", "reached_low", "reached_high",
]
COMPARISON_COLUMNS = [
    "partial", "scope", "file", "instance", "measure", "setting", "options", "versus", "rank",
    "finished",
    "median", "mean", "success_rate", "u", "p_value", "p_holm", "a12", "significant",
    "friedman_chi2", "friedman_p", "iman_davenport_f", "iman_davenport_p", "blocks", "note",
    "median_low", "median_high", "success_low", "success_high",
]
PARTIAL = "PARTIAL"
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
    clock: int | None = None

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
    name: str = ""  # an explicit setting's name
    own_options: str = ""  # its words beyond the shared ones
    control: bool = False
    with_program: bool = False  # a study of several programs: each setting names its own

    def describe(self):
        varied = " ".join(f"{name}={value}" for name, value in self.varied.items())
        own = " ".join(filter(None, [self.name, varied])) or self.own_options
        if self.with_program:
            return f"{self.program}: {own or self.options or '(no options)'}"
        return own or self.options


@dataclass
class Comparison:
    """One setting on one instance, as the ranking and the tests see it."""

    setting: str
    sample: list  # the measure of every finished run
    median: Fraction | None
    mean: Fraction | None
    success_rate: Fraction | None
    clocks: list = field(default_factory=list)  # the clock second of each run of the sample
    rank: Fraction | None = None  # None: no finished run, no rank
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
    instances: dict  # (file, instance) -> (measure, [Comparison] in rank order, pair tests)
    average_ranks: dict  # setting label -> Fraction, or None without a rank
    overall: comparisons.Overall
    partial: bool  # runs interrupted or never started: the data are not the study's whole

    @property
    def friedman(self):
        return None if self.overall.chi2 is None else (self.overall.chi2, self.overall.p)

    @property
    def friedman_note(self):
        return self.overall.note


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
            clock=field_("clock", int),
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
    several = len({row.get("program") or "knapsack" for row in rows}) > 1
    return [Setting(row["setting"], row.get("program") or "knapsack", row.get("program_path") or "",
                    row.get("options") or "", {c[len("vary:"):]: row[c] for c in varied},
                    row.get("name") or "", row.get("own_options") or "",
                    row.get("control") == "yes", several)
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
        **intervals(values, gaps),
    }


def intervals(values, gaps):
    """The 95 % intervals of the medians (order statistics) and of the share of runs at the
    optimum (Wilson's)."""
    _, value_range = anytime.median_interval(values)
    _, gap_range = anytime.median_interval(gaps)
    row = {"value_median_low": text(value_range and value_range[0]),
           "value_median_high": text(value_range and value_range[1]),
           "gap_median_low": rounded(gap_range and gap_range[0], 6),
           "gap_median_high": rounded(gap_range and gap_range[1], 6),
           "reached_rate": "", "reached_low": "", "reached_high": ""}
    if gaps:
        reached = sum(g == 0 for g in gaps)
        low, high = anytime.wilson(reached, len(gaps))
        row.update(reached_rate=f"{reached / len(gaps):.3f}", reached_low=f"{low:.3f}",
                   reached_high=f"{high:.3f}")
    return row


# --- ranking and tests per instance -----------------------------------------------------------

def instance_measure(runs):
    """The gap where the optimum is known and every finished run has one, else the value
    (larger is better)."""
    finished = [r for r in runs if r.status == "ok"]
    if not finished:
        return "gap" if any(r.optimum is not None for r in runs) else "value"
    return "gap" if all(r.gap is not None for r in finished) else "value"


def compare_instance(settings, runs, control=None):
    measure = instance_measure(runs)
    entries = []
    for setting in settings:
        finished = [r for r in runs if r.setting == setting.label and r.status == "ok"]
        sample = [r.gap if measure == "gap" else Fraction(r.fitness) for r in finished]
        gaps = [r.gap for r in finished]
        success = (Fraction(sum(g == 0 for g in gaps), len(gaps))
                   if measure == "gap" and gaps else None)
        entries.append(Comparison(setting.label, sample, median(sample), mean(sample), success,
                                  [r.clock for r in finished]))
    ranked = sorted((e for e in entries if e.sample), key=lambda e: rank_key(e, measure))
    assign_mid_ranks(ranked, measure)
    pairs = comparisons.instance_pairs([(e.setting, samples_by_clock(e)) for e in ranked],
                                       measure, control)
    order = ranked + [e for e in entries if not e.sample]
    describe_against_reference(order, measure, pairs, control)
    return measure, order, pairs


def samples_by_clock(entry):
    """The sample by clock second where every run has its own, else by place (never pairs)."""
    clocks = entry.clocks
    if None in clocks or len(set(clocks)) < len(clocks):
        return {("run", entry.setting, i): v for i, v in enumerate(entry.sample)}
    return dict(zip(clocks, entry.sample))


def rank_key(entry, measure):
    sign = 1 if measure == "gap" else -1
    return (sign * entry.median, sign * entry.mean, -(entry.success_rate or 0))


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


def describe_against_reference(order, measure, pairs, control):
    """Each setting's row shows its test against the control, or else against the best ranked,
    with the p adjusted over the whole family of pairs tested on the instance."""
    reference = control if any(e.setting == control and e.sample for e in order) else (
        order[0].setting if order and order[0].sample else None)
    tests = {}
    for test, adjusted in pairs:
        tests[(test.first, test.second)] = (test, adjusted, False)
        tests[(test.second, test.first)] = (test, adjusted, True)
    for entry in order:
        if not entry.sample:
            entry.note = "no finished run: no rank"
        elif entry.setting == reference:
            entry.note = "control" if reference == control else "best setting"
            if measure == "value":
                entry.note += "; no optimum known: values compared, larger is better"
        elif (entry.setting, reference) in tests:
            test, adjusted, swapped = tests[(entry.setting, reference)]
            # U counts the pairs where the first named is larger: seen from the other side,
            # the rest of the pairs.
            entry.u = test.statistic if test.paired or not swapped else (
                len(entry.sample) * len(sample_of(order, reference)) - test.statistic)
            entry.p_value, entry.p_holm = test.p, adjusted
            entry.a12 = 1 - test.a12 if swapped else test.a12
            entry.note = test.note


def sample_of(order, label):
    return next(e.sample for e in order if e.setting == label)


# --- over the whole study -------------------------------------------------------------------

def overall(settings, instances, control=None):
    """Average ranks over the complete blocks (the instances where every setting has a rank),
    and the tests across them; without any complete block, each setting's average over the
    instances where it has a rank."""
    labels = [s.label for s in settings]
    ranks = [{e.setting: e.rank for e in order if e.rank is not None}
             for _, order, _ in instances.values()]
    blocks = [block for block in ranks if len(block) == len(labels)]
    chosen = blocks or ranks
    average = {}
    for label in labels:
        own = [block[label] for block in chosen if label in block]
        average[label] = mean(own) if own else None
    result = comparisons.across_instances(labels, blocks, len(ranks) - len(blocks), control)
    return average, result


def control_label(settings):
    return next((s.label for s in settings if s.control), None)


def study(result_dir, adjust=None):
    """The study's tables; `adjust` may turn the runs read into those compared."""
    runs = read_runs(result_dir)
    if adjust:
        runs = adjust(runs)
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
    control = control_label(settings)
    instances = {key: compare_instance(settings, group, control)
                 for key, group in by_instance.items()}
    average, result = overall(settings, instances, control)
    partial = any(r.status in ("interrupted", "not run") for r in runs)
    return Study(settings, runs, summary, instances, average, result, partial)


def overall_order(result):
    """Settings by average rank, ties in their own order, each with its place (ties share it);
    a setting without any rank comes last, without a place."""
    ranks = result.average_ranks
    ranked = sorted((s for s in result.settings if ranks[s.label] is not None),
                    key=lambda s: ranks[s.label])
    return [(1 + sum(ranks[o.label] < ranks[s.label] for o in ranked), s) for s in ranked] + [
        ("-", s) for s in result.settings if ranks[s.label] is None]


def entry_intervals(entry):
    """95 % intervals of a setting's median (order statistics) and success rate (Wilson's)."""
    _, ends = anytime.median_interval(entry.sample)
    row = {"median_low": rounded(ends and ends[0], 6), "median_high": rounded(ends and ends[1], 6),
           "success_low": "", "success_high": ""}
    if entry.success_rate is not None and entry.sample:
        low, high = anytime.wilson(round(entry.success_rate * len(entry.sample)),
                                   len(entry.sample))
        row.update(success_low=f"{low:.6f}", success_high=f"{high:.6f}")
    return row


def comparison_rows(result):
    partial = PARTIAL if result.partial else ""
    shown = {s.label: s.describe() for s in result.settings}
    rows = []
    for (path, index), (measure, order, pairs) in result.instances.items():
        for entry in order:
            rows.append({
                "partial": partial, "scope": "instance", "file": path, "instance": index,
                "measure": measure, "setting": entry.setting, "options": shown[entry.setting],
                "rank": "" if entry.rank is None else exact_half(entry.rank),
                "finished": len(entry.sample), "median": rounded(entry.median, 6),
                "mean": rounded(entry.mean, 6), "success_rate": rounded(entry.success_rate, 6),
                "u": "" if entry.u is None else exact_half(Fraction(entry.u)),
                "p_value": p_text(entry.p_value), "p_holm": p_text(entry.p_holm),
                "a12": rounded(entry.a12, 4), "note": entry.note, **entry_intervals(entry),
            })
        for test, adjusted in pairs:
            rows.append({
                "partial": partial, "scope": "instance pair", "file": path, "instance": index,
                "measure": measure, "setting": test.first, "versus": test.second,
                "u": exact_half(Fraction(test.statistic)), "p_value": p_text(test.p),
                "p_holm": p_text(adjusted), "a12": rounded(test.a12, 4),
                "significant": "yes" if adjusted < comparisons.ALPHA else "no", "note": test.note,
            })
    tests = result.overall
    for _, setting in overall_order(result):
        rows.append({
            "partial": partial, "scope": "overall", "measure": "average rank",
            "setting": setting.label, "options": shown[setting.label],
            "rank": rounded(result.average_ranks[setting.label], 3),
            "finished": sum(r.setting == setting.label and r.status == "ok" for r in result.runs),
            "friedman_chi2": rounded(tests.chi2, 3), "friedman_p": p_text(tests.p),
            "iman_davenport_f": rounded(tests.f, 3), "iman_davenport_p": p_text(tests.f_p),
            "blocks": tests.blocks, "note": tests.note,
        })
    for first, second, difference, p, significant, procedure in tests.pairs:
        rows.append({
            "partial": partial, "scope": "overall pair", "measure": "average rank",
            "setting": first, "versus": second, "rank": f"{difference:.3f}",
            "p_holm": p_text(p), "significant": "yes" if significant else "no",
            "blocks": tests.blocks, "note": procedure,
        })
    return rows


# --- writing and the terminal -----------------------------------------------------------------

def write_csv(path, columns, rows):
    whole_file.write_csv(path, columns, rows)


def write_tables(result_dir, adjust=None, compared_at=""):
    """Writes summary.csv and comparison.csv into the result directory; returns the terminal text.
    With `adjust` the comparison is of the runs it makes (the values at a budget, `compared_at`
    says which), the summary of the runs as they ended."""
    result = study(result_dir)
    compared = study(result_dir, adjust) if adjust else result
    for row in result.summary:
        row["partial"] = PARTIAL if result.partial else ""
    write_csv(Path(result_dir) / "summary.csv", SUMMARY_COLUMNS, result.summary)
    write_csv(Path(result_dir) / "comparison.csv", COMPARISON_COLUMNS, comparison_rows(compared))
    text = terminal_text(result)
    ranking = terminal_text(compared)
    mark = "Overall ranking"
    if adjust and mark in text and mark in ranking:  # one setting is not ranked
        text = (text[:text.index(mark)] + f"Compared {compared_at}. "
                + ranking[ranking.index(mark):])
    return text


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
    if result.partial:
        lines.insert(0, f"{PARTIAL}: {counts['interrupted'] + counts['not run']} of the runs "
                        "did not finish; the ranking and the tests below are of the runs that did")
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
    if len(result.settings) == 1:
        setting = result.settings[0]
        lines.append(f"One setting ({printable(setting.describe()) or 'the default options'}): "
                     "nothing to rank")
        return "\n".join(lines) + "\n"
    tests = result.overall
    lines.append(f"Overall ranking (average rank over {ranked_over(result)}, 1 is the best):")
    lines += ["  " + line for line in columns_text(["place", "setting", "options", "average rank"], [
        [place, printable(s.label), printable(s.describe()) or "-",
         rounded(result.average_ranks[s.label], 3) or "-"]
        for place, s in overall_order(result)])]
    if tests.chi2 is not None:
        lines.append(f"{tests.note}: chi2 = {tests.chi2:.3f}, p = {tests.p:.3e}; Iman-Davenport "
                     f"F = {tests.f:.3f}, p = {tests.f_p:.3e}")
        differing = [f"{a} and {b}" for a, b, _, _, significant, _ in tests.pairs if significant]
        lines.append("Differing at alpha 0.05: " + (", ".join(differing) or "no pair"))
    else:
        lines.append(tests.note)
    return "\n".join(lines) + "\n"


def ranked_over(result):
    tests = result.overall
    if tests.blocks:
        return f"{tests.blocks} complete block(s) of {len(result.instances)} instance(s)"
    return (f"{len(result.instances)} instance(s), no complete block: each setting where it has "
            "finished runs")
