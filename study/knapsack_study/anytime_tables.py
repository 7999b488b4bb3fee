"""The anytime tables of a study: ERT and success rate per setting, instance and target
(ert.csv), the ECDF's area per setting over the study and per instance group, ranked
(ecdf.csv), and the best value at fixed budgets with the median's interval (fixed_budget.csv)."""

import dataclasses
import json
import math
from collections import defaultdict
from pathlib import Path

from . import anytime, trajectories, whole_file
from .statistics import read_table

ERT_COLUMNS = ["setting", "file", "instance", "target", "target_value", "runs", "hits",
               "success_rate", "success_low", "success_high", "ert", "ert_low", "ert_high"]
ECDF_COLUMNS = ["group", "setting", "rank", "area", "pairs", "hit", "budget"]
BUDGET_COLUMNS = ["budget", "setting", "file", "instance", "runs", "value_median", "value_low",
                  "value_high", "gap_median", "gap_low", "gap_high"]
ALL = "all"  # the group of every instance


GROUP_FILE_LIMIT = 1024 * 1024


class GroupError(Exception):
    """A --group file that cannot be used; the message names the file and the line."""


def group_of(path, groups=None):
    """An instance file's group: the one a --group file gives it, else the folder it lies in
    (the public set's families)."""
    if groups and path in groups:
        return groups[path]
    return Path(path).parent.name or "."


def read_groups(path, files):
    """A --group file: lines `GROUP FILE`, the group a word, the file as the command line names
    it (or the same file by another path); blank lines and lines that begin with # are skipped
    (a file name may hold a #)."""
    try:
        with open(path, "rb") as stream:
            data = stream.read(GROUP_FILE_LIMIT + 1)
    except OSError as error:
        raise GroupError(f"{path}: cannot read the group file: {error.strerror}") from None
    if len(data) > GROUP_FILE_LIMIT:
        raise GroupError(f"{path}: the group file is longer than {GROUP_FILE_LIMIT} bytes")
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        raise GroupError(f"{path}: the group file is not UTF-8 text") from None
    by_place = {}
    for file in files:
        by_place.setdefault(Path(file).resolve(), file)
    groups = {}
    for number, line in enumerate(text.splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        group, _, named = line.partition(" ")
        named = named.strip()
        file = named if named in files else by_place.get(Path(named).resolve()) if named else None
        if file is None:
            raise GroupError(f"{path}: line {number}: expected GROUP FILE, FILE one of the "
                             f"study's instance files: {line!r}")
        if groups.get(file, group) != group:
            raise GroupError(f"{path}: line {number}: {named} is already in group {groups[file]}")
        groups[file] = group
    return groups


def study_groups(result_dir):
    """The groups of the study's --group file, as its record keeps them."""
    try:
        groups = json.loads((Path(result_dir) / "experiment.json").read_text()).get("groups")
    except (OSError, ValueError, AttributeError):
        return {}
    return groups if isinstance(groups, dict) else {}


def attempts(runs, targets, reference):
    """(setting, file, instance, target label) -> (target value, [Attempt])."""
    found = defaultdict(list)
    values = {}
    for run in runs:
        total = run.points[-1].evaluations
        for target in targets:
            key = (run.setting, run.file, run.instance, target.label)
            value = trajectories.target_value(target, reference.get((run.file, run.instance)))
            values[key] = value
            hit = None if value is None else trajectories.first_hit(run.points, value)
            found[key].append(anytime.Attempt(hit.evaluations if hit else total, hit is not None))
    return {key: (values[key], found[key]) for key in found}


def number(x, digits=3):
    if x is None:
        return ""
    if isinstance(x, float) and math.isinf(x):
        return "inf"
    return f"{x:.{digits}f}"


def ert_rows(attempted):
    rows = []
    for (setting, file, instance, label), (value, tries) in attempted.items():
        hits = sum(a.hit for a in tries)
        rate = anytime.wilson(hits, len(tries))
        interval = anytime.ert_interval(tries)
        rows.append(dict(setting=setting, file=file, instance=instance, target=label,
                         target_value="" if value is None else value, runs=len(tries), hits=hits,
                         success_rate=number(hits / len(tries)),
                         success_low=number(rate[0]), success_high=number(rate[1]),
                         ert=number(anytime.ert(tries), 1),
                         ert_low=number(interval and interval[0], 1),
                         ert_high=number(interval and interval[1], 1)))
    return rows


def common_budget(spent, budget=None):
    """The largest budget every setting could spend: the one given, else the least over the
    settings of the most any of its runs spent; `spent` holds (setting, evaluations) pairs."""
    if budget:
        return budget
    most = defaultdict(int)
    for setting, evaluations in spent:
        most[setting] = max(most[setting], evaluations)
    return min(most.values()) if most else 0


def budget_comparison(result_dir):
    """What turns the runs of runs.csv into those compared at the largest common budget (their
    best value that fitted within it), and the words that say so; (None, "") for a study
    without counted runs."""
    from . import anytime_plot  # the pictures' reader of the courses; matplotlib only on drawing

    if not anytime_plot.counted(result_dir):
        return None, ""
    courses, _ = anytime_plot.read_courses(result_dir)
    if not courses:
        return None, ""
    by_run = {(c.run, str(c.instance)): c for c in courses}
    try:
        given = json.loads((Path(result_dir) / "experiment.json").read_text()).get("budget")
    except (OSError, ValueError, AttributeError):
        given = None
    common = common_budget([(c.setting, c.spent) for c in courses if c.spent], given)
    _, rows = read_table(Path(result_dir) / "runs.csv")
    order = [(row.get("run"), row.get("instance")) for row in rows]

    def at_budget(read):
        compared = []
        for (run, instance), entry in zip(order, read, strict=True):
            course = by_run.get((run, instance))
            if entry.status == "ok" and course is not None:
                value = course.value_at(common)
                entry = dataclasses.replace(entry, fitness=value or 0, feasible=value is not None)
            compared.append(entry)
        return compared
    return at_budget, f"at {common} evaluations, the largest budget common to every setting"


def ecdf_hits(attempted, settings, files=None):
    """Per setting the evaluations of its hits and its count of (run, instance, target)."""
    hits, totals = defaultdict(list), defaultdict(int)
    for (setting, file, _, _), (value, tries) in attempted.items():
        if setting not in settings or (files is not None and file not in files):
            continue
        totals[setting] += len(tries)
        hits[setting] += [a.evaluations for a in tries if a.hit]
    return hits, totals


def ecdf_rows(attempted, settings, budget, named=None):
    files = sorted({key[1] for key in attempted})
    groups = [(ALL, None)] + [(g, {f for f in files if group_of(f, named) == g})
                              for g in sorted({group_of(f, named) for f in files})]
    if len(groups) == 2:
        groups = groups[:1]  # one folder: the group is the study
    rows = []
    for group, members in groups:
        hits, totals = ecdf_hits(attempted, settings, members)
        areas = {s: anytime.ecdf_area(hits[s], totals[s], budget) for s in settings if totals[s]}
        for setting, area, rank in anytime.ranked_areas(areas):
            rows.append(dict(group=group, setting=setting, rank=f"{rank:g}", area=number(area, 4),
                             pairs=totals[setting],
                             hit=sum(1 for e in hits[setting] if e <= budget), budget=budget))
    return rows


def default_budgets(budget):
    return sorted({max(1, round(budget * share)) for share in (0.125, 0.25, 0.5, 1.0)})


def budget_rows(runs, budgets, optima):
    grouped = defaultdict(list)
    for run in runs:
        grouped[(run.setting, run.file, run.instance)].append(run)
    rows = []
    for budget in budgets:
        for (setting, file, instance), group in grouped.items():
            values = [anytime.value_at(run.points, budget) for run in group]
            values = [0 if v is None else v for v in values]  # nothing fitted: the program's 0
            median, interval = anytime.median_interval(values)
            row = dict(budget=budget, setting=setting, file=file, instance=instance,
                       runs=len(values), value_median=f"{median:g}",
                       value_low=interval[0], value_high=interval[1])
            optimum = optima.get((file, instance))
            if optimum:
                def gap(v):
                    return number(100.0 * (optimum - v) / abs(optimum), 6)
                # a gap falls as the value rises: the interval's ends swap
                row.update(gap_median=gap(median), gap_low=gap(interval[1]),
                           gap_high=gap(interval[0]))
            rows.append(row)
    return rows


def write_tables(output, runs, targets, optima, settings, budget=None, budgets=None,
                 groups=None):
    """ert.csv, ecdf.csv and fixed_budget.csv; returns the common budget."""
    reference = trajectories.references(runs, optima)
    attempted = attempts(runs, targets, reference)
    common = common_budget([(run.setting, run.points[-1].evaluations) for run in runs], budget)
    for name, columns, rows in (
            ("ert.csv", ERT_COLUMNS, ert_rows(attempted)),
            ("ecdf.csv", ECDF_COLUMNS, ecdf_rows(attempted, settings, common, groups)),
            ("fixed_budget.csv", BUDGET_COLUMNS,
             budget_rows(runs, budgets or default_budgets(common), optima))):
        whole_file.write(output / name, trajectories.csv_text(columns, rows).encode())
    return common
