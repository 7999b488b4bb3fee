"""A finished run's output read once, in one pass as it streams: what the tables take of every
instance (the row's columns, what went wrong, the value its gap is taken of, its course), kept
beside the raw output (parsed.json) until the output or the instance file changes, so that a
resume or a collection reads that instead of the output again."""

import dataclasses
import hashlib
import json
import os
import stat
from pathlib import Path

from . import bounded, cost, mkp_file, mkp_output, output_structure, raw, whole_file, workers
from .output import Generation, instance_file, parse_instances, parse_lines

CACHE = "parsed.json"
VERSION = 1  # of what a summary holds: another makes every cache stale
SAMPLE = 8192  # bytes hashed at each end of the output, beside its size and time


@dataclasses.dataclass
class Instance:
    """What the tables take of one instance's output."""

    fields: dict  # the row's columns it fills
    problem: str  # what went wrong, "" for a sound answer
    value: int | None  # what the gap (to the optimum, or to the reference) is taken of
    complete: bool = False  # the final population was read
    course: cost.Course | None = None  # of the program's outputs


@dataclasses.dataclass
class Summary:
    instances: list  # one per instance of the file as far as the output got
    trailer: str = ""  # the first line outside any instance
    too_long: str = ""  # the output is longer than any the program prints


class Inputs:
    """An instance file of the study: its instances (or MKP problems) and a digest of it."""

    def __init__(self, path, mkp):
        data = instance_file(path)
        self.mkp = mkp
        self.instances = (mkp_file.parse_problems if mkp else parse_instances)(data, path)
        self.digest = hashlib.blake2b(data, digest_size=16).hexdigest()


def summary(run_dir, inputs):
    """The run's summary: its cache, where that is of this output and this instance file, else
    read from the output and kept (where the folder takes it)."""
    run_dir = Path(run_dir)
    key = cache_key(run_dir, inputs)
    kept = None if key is None else decoded(cached(run_dir / CACHE, key, whole=True))
    if kept is not None:
        return kept
    made = read(run_dir, inputs.instances, inputs.mkp)
    if key is not None:
        try:
            # The key on a line of its own, read alone by prepare; a cache lost in a crash is
            # read again, so it needs no sync.
            whole_file.write(run_dir / CACHE, json.dumps(key) + "\n" + json.dumps(encoded(made))
                             + "\n", sync=False)
        except OSError:
            pass  # a full disk: the tables still come, from the output
    return made


def read(run_dir, instances, mkp=False):
    """The summary of the run's standard output against the file's instances."""
    too_long = ""
    try:
        parsed = (mkp_output.parse_lines if mkp else parse_lines)(
            raw.read_lines(Path(run_dir) / "stdout"))
    except raw.Unreadable:
        parsed = parse_lines([])
    except bounded.TooLarge as problem:
        parsed, too_long = parse_lines([]), str(problem)
    described = []
    for index, (block, instance) in enumerate(zip(parsed.blocks, instances), 1):
        row = {}
        if mkp:
            problem, value = mkp_output.describe(block, index, instance, row), block.value
            described.append(Instance(row, problem, value))
        else:
            problem, value = describe_block(block, instance, row)
            described.append(Instance(row, problem, value, block.complete,
                                      cost.course(block, instance)))
    return Summary(described, parsed.trailer, too_long)


def describe_block(block, instance, row):
    """Fills the row from one instance's output; returns what went wrong, if anything, and the
    value of the answer its gap is taken of (None where there is no sound answer)."""
    if block.generations:
        row["generations"] = block.generations[-1].number
        row["best_seen"] = f"{max(g.best for g in block.generations):g}"
    if block.exception:
        return f"Exception: {block.exception}", None
    if not block.complete or not block.final:
        return "the output of this instance is cut short", None
    inconsistency = output_structure.first_inconsistency(block)
    if inconsistency:
        return inconsistency, None
    row["stop"] = block.stop_reason
    if block.answer is not None:  # knapsack-lab's answer: it must fit and give what it says
        answer = block.answer
        found = answer.selection is not None
        value, weight = instance.decode(answer.selection or "")
        fits = (found and len(answer.selection) == len(instance.items)
                and weight <= instance.capacity)
        if found and not (fits and (value, weight) == (answer.value, answer.weight)):
            return (f"the answer {answer.selection} does not fit or does not give its value "
                    f"{answer.value} and weight {answer.weight}", None)
        row.update(best_value=answer.value, best_weight=answer.weight,
                   feasible="yes" if found else "no")
        return "", value
    best = block.final[0]
    if len(best.genes) != len(instance.items):
        return f"the best member has {len(best.genes)} genes for {len(instance.items)} items", None
    value, weight = instance.decode(best.genes)
    feasible = weight <= instance.capacity
    fitness = value if feasible else 0
    row.update(best_value=value, best_weight=weight, feasible="yes" if feasible else "no")
    if float(best.fitness) != float(f"{fitness:g}"):
        return f"printed fitness {best.fitness} does not match the decoded {fitness}", None
    return "", fitness


def cache_key(run_dir, inputs):
    """What the summary depends on: the output's size, time and ends, the instance file, the
    kind of output and the summary's form; None where the output is no regular file (a pipe, a
    device) or the run's folder a link (out of the result directory, which is never written
    into): those are read afresh every time."""
    if run_dir.is_symlink():
        return None
    for name in ("stdout", "stdout.gz"):
        path = run_dir / name
        try:
            with open(path, "rb") as stream:
                status = os.fstat(stream.fileno())
                if not stat.S_ISREG(status.st_mode):
                    return None
                sample = stream.read(SAMPLE)
                stream.seek(max(status.st_size - SAMPLE, 0))
                sample += stream.read(SAMPLE)
        except FileNotFoundError:
            continue
        except OSError:
            return None
        return [VERSION, "mkp" if inputs.mkp else "program", inputs.digest, name,
                status.st_size, status.st_mtime_ns,
                hashlib.blake2b(sample, digest_size=16).hexdigest()]
    return [VERSION, "mkp" if inputs.mkp else "program", inputs.digest, None]


def cached(path, key, whole=False):
    """Whether the cache is of the key; with whole, what it keeps (None where not)."""
    try:
        with open(path, "rb") as stream:
            if json.loads(stream.readline(bounded.SIDE_FILE)) != key:
                return None
            return json.loads(stream.read(bounded.TABLE)) if whole else True
    except (OSError, ValueError):
        return None  # none yet, or not one this tool wrote: read the output


def encoded(made):
    return {"trailer": made.trailer, "too_long": made.too_long,
            "instances": [[i.fields, i.problem, i.value, i.complete, _course_fields(i.course)]
                          for i in made.instances]}


def _course_fields(course):
    if course is None:
        return None
    return [course.population, course.size, course.start,
            [(g.number, g.best, g.average, g.deviation, g.evaluations, g.feasible)
             for g in course.generations]]


def decoded(kept):
    if kept is None:
        return None
    try:
        instances = []
        for fields, problem, value, complete, course in kept["instances"]:
            if course is not None:
                population, size, start, generations = course
                course = cost.Course(population, size, start,
                                     [Generation(*g) for g in generations])
            instances.append(Instance(fields, problem, value, complete, course))
        return Summary(instances, kept["trailer"], kept["too_long"])
    except (KeyError, TypeError, ValueError):
        return None


def prepare(runs, jobs):
    """Makes the summaries of the runs [(folder, Inputs)] that have none of their output yet, on
    the processes of -j `jobs`."""
    stale = [(Path(folder), inputs) for folder, inputs in runs if _stale(Path(folder), inputs)]
    workers.each(_summarise, stale, workers.count(jobs, [raw.size(f) for f, _ in stale]))


def _stale(run_dir, inputs):
    key = cache_key(run_dir, inputs)
    return key is not None and cached(run_dir / CACHE, key) is None


def _summarise(run):
    summary(*run)
