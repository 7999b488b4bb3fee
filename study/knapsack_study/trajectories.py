"""A study's runs over time: the best value that fitted after each generation with the
evaluations spent (trajectory.csv.gz, one row per run and improvement), and the first evaluation
and generation at which each run reached each target (hits.csv)."""

import csv
import io
import zlib
from fractions import Fraction
from typing import NamedTuple

from . import cost, run_summary, whole_file

DEFAULT_TARGETS = "10%,5%,1%,0.1%,0%"
TRAJECTORY_COLUMNS = ["setting", "file", "instance", "repetition", "run", "generations",
                      "evaluations", "value", "gap_percent"]
PIECE = 1 << 20  # characters of a table packed at a time
HIT_COLUMNS = ["setting", "file", "instance", "repetition", "run", "target", "target_value",
               "evaluations", "generations", "seconds"]


class TargetError(Exception):
    """A --targets list that cannot be used; the message says why."""


class Target(NamedTuple):
    label: str  # as written: "1%" a gap to the optimum, "1500" a value
    gap: Fraction | None
    value: int | None


def parse_targets(text):
    """A comma-separated list of gaps in percent (`1%`, from 0 to 100) and values (`1500`)."""
    targets = []
    for item in (text or DEFAULT_TARGETS).split(","):
        item = item.strip()
        try:
            if item.endswith("%"):
                gap = Fraction(item[:-1])
                if not 0 <= gap <= 100:
                    raise ValueError
                targets.append(Target(item, gap, None))
            else:
                targets.append(Target(item, None, int(item)))
        except (ValueError, ZeroDivisionError):
            raise TargetError(f"--targets {text}: {item!r} is neither a gap like 1% (0 to 100) "
                              "nor a whole value") from None
    if len({t.label for t in targets}) < len(targets):
        raise TargetError(f"--targets {text}: a target is given twice")
    return targets


def target_value(target, reference):
    """The least value that reaches the target: a gap is taken to the proven optimum, or where
    none is known to the best value any run of the study reached (`reference`)."""
    if target.value is not None:
        return target.value
    if reference is None:
        return None
    bound = Fraction(reference) * (1 - target.gap / 100)
    return -((-bound.numerator) // bound.denominator)  # the least whole value at or above it


class RunCourse(NamedTuple):
    setting: str
    file: str
    instance: int
    repetition: int
    run: str
    seconds: float | None  # the process's wall time, over every instance of its file
    points: list  # cost.Point at the start and wherever the value changed, and at the end
    before: int = 0  # evaluations of the process's instances before this one
    process: int = 0  # evaluations of all its instances


def courses(output, study, inputs):
    """The course of every finished run on every instance its counting run matches; and the
    (run, instance) pairs whose counting run does not (or is missing). `inputs`: the study's
    run_summary.Inputs by file."""
    found, unmatched = [], []
    for job in study.jobs:
        inputs_of_run = inputs[job.file_number - 1]
        own = run_summary.summary(output / "runs" / job.name, inputs_of_run)
        counted = own if job.setting in getattr(study, "self_counted", []) else (
            run_summary.summary(output / "runs" / (job.name + cost.COUNT_SUFFIX), inputs_of_run))
        for index in range(1, len(own.instances) + 1):
            if not own.instances[index - 1].complete:
                continue
            other = counted.instances[index - 1] if index <= len(counted.instances) else None
            try:
                # Kept whole, every generation of every run would be held at once.
                points = cost.changes(cost.course_points(own.instances[index - 1].course,
                                                         other and other.course))
            except cost.Mismatch:
                unmatched.append((job.name, index))
                continue
            found.append(RunCourse(job.setting, study.files[job.file_number - 1], index,
                                   job.repetition, job.name, None, points))
    return found, unmatched


def with_seconds(runs, rows):
    """The courses with their process's wall time (runs.csv) and the evaluations the process
    spent before and in all, its instances running one after another."""
    seconds = {}
    for row in rows:
        try:
            seconds[(row["run"], row["instance"])] = float(row.get("seconds") or "")
        except ValueError:
            pass
    spent, before = {}, {}
    for run in sorted(runs, key=lambda r: (r.run, r.instance)):
        before[(run.run, run.instance)] = spent.get(run.run, 0)
        spent[run.run] = spent.get(run.run, 0) + run.points[-1].evaluations
    return [run._replace(seconds=seconds.get((run.run, run.instance)),
                         before=before[(run.run, run.instance)], process=spent[run.run])
            for run in runs]


def first_hit(points, value):
    """The first point whose best value that fitted reaches `value`, or None."""
    return next((p for p in points if p.value is not None and p.value >= value), None)


def references(runs, optima):
    """Per (file, instance) the value gaps are taken to: the proven optimum, else the best any
    run reached."""
    best = {}
    for run in runs:
        last = run.points[-1].value
        key = (run.file, run.instance)
        if last is not None and (best.get(key) is None or last > best[key]):
            best[key] = last
    return {key: optima.get(key, value) for key, value in best.items()}


def hit_rows(runs, targets, reference):
    rows = []
    for run in runs:
        for target in targets:
            value = target_value(target, reference.get((run.file, run.instance)))
            hit = None if value is None else first_hit(run.points, value)
            row = dict(setting=run.setting, file=run.file, instance=run.instance,
                       repetition=run.repetition, run=run.run, target=target.label,
                       target_value="" if value is None else value)
            if hit is not None:
                # The process's wall time shared out by evaluations: the runs print no clock.
                share = "" if run.seconds is None or run.process == 0 else round(
                    run.seconds * (run.before + hit.evaluations) / run.process, 6)
                row.update(evaluations=hit.evaluations, generations=hit.generation,
                           seconds=share)
            rows.append(row)
    return rows


def trajectory_rows(runs, optima):
    """The rows of trajectory.csv.gz, one at a time."""
    for run in runs:
        optimum = optima.get((run.file, run.instance))
        for point in cost.improvements(run.points):
            gap = ""
            if optimum and point.value is not None:
                gap = round(100.0 * (optimum - point.value) / abs(optimum), 6)
            yield dict(setting=run.setting, file=run.file, instance=run.instance,
                       repetition=run.repetition, run=run.run, generations=point.generation,
                       evaluations=point.evaluations,
                       value="" if point.value is None else point.value, gap_percent=gap)


def csv_text(columns, rows):
    stream = io.StringIO()
    writer = csv.DictWriter(stream, columns, restval="", lineterminator="\n")
    writer.writeheader()
    writer.writerows(rows)
    return stream.getvalue()


def packed_csv(columns, rows):
    """gzip.compress(csv_text(columns, rows), mtime=0), whose header's time of 0 makes the same
    study give the same bytes, packed a megabyte of text at a time so that the text is never
    whole: zlib packs a stream in pieces as it packs it at once."""
    packer = zlib.compressobj(level=9, wbits=31)  # gzip.compress's level, zlib's gzip header
    stream = io.StringIO()
    writer = csv.DictWriter(stream, columns, restval="", lineterminator="\n")
    writer.writeheader()
    packed = []
    for row in rows:
        writer.writerow(row)
        if stream.tell() > PIECE:
            packed.append(packer.compress(stream.getvalue().encode()))
            stream.seek(0)
            stream.truncate()
    packed.append(packer.compress(stream.getvalue().encode()))
    return b"".join([*packed, packer.flush()])


def write_tables(output, runs, targets, optima):
    """hits.csv and trajectory.csv.gz of the courses."""
    reference = references(runs, optima)
    whole_file.write(output / "hits.csv", csv_text(HIT_COLUMNS, hit_rows(runs, targets, reference))
                .encode())
    whole_file.write(output / "trajectory.csv.gz",
                     packed_csv(TRAJECTORY_COLUMNS, trajectory_rows(runs, optima)))
