"""The anytime pictures of a study with counted runs: the ECDF of (run, instance, target) triples
over evaluations per setting (the study and each instance group), box plots of the gaps at each
fixed budget, and per instance the median best value that fitted over evaluations."""

import csv
import gzip
import math
from collections import defaultdict
from pathlib import Path

from . import anytime, anytime_tables, cost
from .output import InputError
from .statistics import read_table

TRAJECTORY, HITS, RUNS = "trajectory.csv.gz", "hits.csv", "runs.csv"
CURVE_POINTS = 200  # evaluations at which the convergence medians are taken, log-spaced


class Course:
    """A run on an instance as the tables keep it: its improvements and what it spent."""

    def __init__(self, row):
        self.setting, self.file, self.run = row["setting"], row["file"], row["run"]
        self.instance = int(row["instance"])
        self.points = []
        self.spent = None

    def value_at(self, budget):
        return anytime.value_at(self.points, budget)


def counted(result_dir):
    return (Path(result_dir) / TRAJECTORY).is_file()


def read_courses(result_dir):
    """The runs' courses from trajectory.csv.gz with their evaluations from runs.csv, and the
    optimum per (file, instance)."""
    result_dir = Path(result_dir)
    courses, optima = {}, {}
    path = result_dir / TRAJECTORY
    try:
        with gzip.open(path, "rt", encoding="utf-8", newline="") as stream:
            for row in csv.DictReader(stream):
                key = (row["run"], row["instance"])
                course = courses.setdefault(key, Course(row))
                value = int(row["value"]) if row["value"] else None
                course.points.append(cost.Point(int(row["generations"]),
                                                        int(row["evaluations"]), value))
    except (OSError, EOFError, csv.Error, KeyError, ValueError, UnicodeDecodeError) as error:
        raise InputError(f"{path}: not a readable table of courses: {error}") from None
    _, runs = read_table(result_dir / RUNS)
    for row in runs:
        course = courses.get((row.get("run"), row.get("instance")))
        if course is not None and (row.get("evaluations") or "").isdigit():
            course.spent = int(row["evaluations"])
        if (row.get("optimum") or "").lstrip("-").isdigit():
            optima[(row["file"], int(row["instance"]))] = int(row["optimum"])
    return list(courses.values()), optima


def settings_of(courses):
    return sorted({c.setting for c in courses}, key=lambda s: (len(s), s))


def ecdf_pictures(plt, result_dir, target, formats):
    from .plot import colours, new_figure, save

    _, hits = read_table(Path(result_dir) / HITS)
    files = sorted({row["file"] for row in hits})
    named = anytime_tables.study_groups(result_dir)
    groups = [(anytime_tables.ALL, set(files))]
    folders = sorted({anytime_tables.group_of(f, named) for f in files})
    if len(folders) > 1:
        groups += [(g, {f for f in files if anytime_tables.group_of(f, named) == g})
                   for g in folders]
    settings = sorted({row["setting"] for row in hits}, key=lambda s: (len(s), s))
    reached = [int(row["evaluations"]) for row in hits if row["evaluations"]]
    end = max(reached, default=1)
    pictures = []
    for group, members in groups:
        chosen = [row for row in hits if row["file"] in members]
        title = ("ECDF of (run, instance, target) triples" +
                 ("" if group == anytime_tables.ALL else f", group {group}"))
        figure, axes = new_figure(plt, title)
        for setting, colour in zip(settings, colours(plt, len(settings))):
            mine = [row for row in chosen if row["setting"] == setting]
            reached = [int(row["evaluations"]) for row in mine if row["evaluations"]]
            steps = anytime.ecdf(reached, len(mine)) if mine else []
            if steps:  # from its first hit to the last hit of any setting
                x = [steps[0][0]] + [s[0] for s in steps] + [end]
                y = [0.0] + [s[1] for s in steps] + [steps[-1][1]]
                axes.step(x, y, where="post", color=colour, label=setting)
            elif mine:
                axes.plot([], [], color=colour, label=f"{setting}: no target hit")
        axes.set_xscale("log")
        axes.set_xlabel("evaluations (logarithmic)")
        axes.set_ylabel("share of the triples hit")
        axes.set_ylim(0, 1.02)
        name = "ecdf" if group == anytime_tables.ALL else f"ecdf-{safe(group)}"
        pictures += save(plt, figure, target, name, formats, (None, None, title))
    return pictures


def budget_pictures(plt, courses, optima, budgets, target, formats):
    """Per budget a box of the gaps at it per setting, over every run and instance with an
    optimum."""
    from .plot import new_figure, save
    settings = settings_of(courses)
    pictures = []
    for budget in budgets:
        gaps = defaultdict(list)
        for course in courses:
            optimum = optima.get((course.file, course.instance))
            if optimum:
                value = course.value_at(budget) or 0
                gaps[course.setting].append(100.0 * (optimum - value) / abs(optimum))
        shown = [s for s in settings if gaps[s]]
        if not shown:
            continue
        title = f"gap at {budget} evaluations, every run and instance"
        figure, axes = new_figure(plt, title)
        axes.boxplot([gaps[s] for s in shown], labels=shown)
        axes.set_xlabel("setting")
        axes.set_ylabel("gap to the optimum, %")
        pictures += save(plt, figure, target, f"fixed-budget-{budget}", formats,
                         (None, None, title))
    return pictures


def convergence_pictures(plt, courses, optima, target, formats, labels):
    """Per instance the median best value that fitted over evaluations, per setting, with the
    middle half of its runs."""
    from .plot import colours, new_figure, save
    settings = settings_of(courses)
    by_instance = defaultdict(list)
    for course in courses:
        by_instance[(course.file, course.instance)].append(course)
    pictures = []
    for (file, instance), group in by_instance.items():
        most = max(c.spent or c.points[-1].evaluations for c in group)
        least = min(c.points[0].evaluations for c in group)
        grid = sorted({round(least * (most / least) ** (k / (CURVE_POINTS - 1)))
                       for k in range(CURVE_POINTS)}) if least < most else [least]
        title = f"{Path(file).name}, instance {instance}: median best that fitted"
        figure, axes = new_figure(plt, title)
        for setting, colour in zip(settings, colours(plt, len(settings))):
            runs = [c for c in group if c.setting == setting]
            if not runs:
                continue
            x, middle, low, high = [], [], [], []
            for budget in grid:
                # a run that ended keeps its last value
                values = [v for v in (c.value_at(budget) for c in runs) if v is not None]
                if values:
                    x.append(budget)
                    values.sort()
                    middle.append(quantile(values, 0.5))
                    low.append(quantile(values, 0.25))
                    high.append(quantile(values, 0.75))
            if x:
                axes.fill_between(x, low, high, color=colour, alpha=0.2, linewidth=0, step="post")
                axes.step(x, middle, where="post", color=colour, label=setting)
        optimum = optima.get((file, instance))
        if optimum is not None:
            axes.axhline(optimum, color="black", linestyle=":", label=f"optimum {optimum}")
        axes.set_xscale("log")
        axes.set_xlabel("evaluations (logarithmic)")
        axes.set_ylabel("best value that fitted (bands: middle half)")
        stem = f"{labels[file]}-{instance}-evaluations"
        pictures += save(plt, figure, target, stem, formats,
                         (file, instance, "convergence over evaluations"))
    return pictures


def quantile(ordered, share):
    place = share * (len(ordered) - 1)
    below = math.floor(place)
    above = min(below + 1, len(ordered) - 1)
    return ordered[below] + (ordered[above] - ordered[below]) * (place - below)


def safe(text):
    return "".join(c if c.isalnum() or c in "._-" else "_" for c in text) or "group"


def pictures(plt, result_dir, target, formats=("png",)):
    """Every anytime picture of the study; none when its runs were not counted."""
    if not counted(result_dir):
        return []
    courses, optima = read_courses(result_dir)
    if not courses:
        return []
    _, budget_rows = read_table(Path(result_dir) / "fixed_budget.csv")
    budgets = sorted({int(row["budget"]) for row in budget_rows if row["budget"].isdigit()})
    from .plot import file_labels
    labels = file_labels(c.file for c in courses)  # the names of the plot's own pictures
    return (ecdf_pictures(plt, result_dir, target, formats)
            + budget_pictures(plt, courses, optima, budgets, target, formats)
            + convergence_pictures(plt, courses, optima, target, formats, labels))
