"""Repeated runs of the knapsack program on instance files, in parallel, each with its own frozen
clock second; writes a table of every run and a summary per instance. With --vary and --program,
a study: every setting of the grid on every file, every run with its own second."""

import argparse
import csv
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path
from typing import NamedTuple

from . import checks, grid, runner, seconds, slurm
from .command import (EXIT_BAD_INPUT, EXIT_CANNOT_WRITE, EXIT_UNAVAILABLE, EXIT_USAGE,
                      Unavailable, Usage, cannot_write, run_command)
from . import statistics as tables
from .output import InputError, parse_output, read_instances
from .report import COMMAND_NAME

# The command's own folder: programs and the build's side file are looked up beside it.
HERE = Path(sys.argv[0]).resolve().parent

EXIT_RUNS_FAILED, EXIT_INTERRUPTED = 3, 4
NORMAL_STATUS = 1  # the program ends every normal run with 1
# The program reads no more of a parameter file than this; a longer copy still fails as it would.
PARAMETER_FILE_LIMIT = 1024 * 1024
BUILT_PROGRAMS = "built-programs"
MAX_RUNS = 1_000_000  # runs of one experiment: each has a folder and a clock second
STATE = "experiment.json"  # what --resume needs: the settings, the runs and their seconds

RUN_COLUMNS = [
    "file", "instance", "repetition", "run", "clock", "host", "options", "status", "generations",
    "stop", "best_value", "best_weight", "capacity", "feasible", "best_seen", "optimum",
    "gap_percent", "problem", "setting", "program", "seconds",
]
SETTING_COLUMNS = ["setting", "program", "program_path", "options"]


class Refused(Exception):
    """The program refused options before anything ran; each problem has been named."""


class Parser(argparse.ArgumentParser):
    def error(self, message):
        raise Usage(message)


def command_line(words):
    parser = Parser(
        prog="knapsack-experiment",
        usage="%(prog)s [options] FILE... [-- KNAPSACK-OPTIONS...]\n"
              "       %(prog)s --slurm [--partition P] [--time T] [--slurm-option WORD]... "
              "[options] FILE... [-- KNAPSACK-OPTIONS...]\n"
              "       %(prog)s --resume DIR [-j N] [-S LOGIN]... [--ssh CMD]\n"
              "       %(prog)s --collect DIR [-j N] [--time T] [--no-wait]",
        description=__doc__,
    )
    parser.add_argument("files", nargs="*", metavar="FILE",
                        help="instance files (podaci.txt format)")
    parser.add_argument("-r", "--repetitions", type=positive, help="runs per file and setting (10)")
    parser.add_argument("-j", "--jobs", type=positive, help="parallel runs (default: the cores)")
    parser.add_argument("-o", "--output", help="result directory (experiment)")
    parser.add_argument("--first-second", type=clock_second,
                        help="clock second of the first run (default: the first free one from "
                             "now, in the record of seconds handed out on this machine)")
    parser.add_argument("--knapsack",
                        help="the program (default: beside this tool, in its build tree, PATH)")
    parser.add_argument("--program", action="append", default=[], metavar="NAME=PATH",
                        help="a program to run the grid with (repeatable; instead of --knapsack)")
    parser.add_argument("--vary", action="append", default=[], metavar="NAME=VALUES",
                        help="an option's values, V1,V2,... or START:STOP:STEP (repeatable)")
    parser.add_argument("--optimum", help="knapsack-optimum (default: as for --knapsack)")
    parser.add_argument("--no-optimum", action="store_true", help="skip the optimum and the gap")
    parser.add_argument("-S", "--sshlogin", action="append", default=[],
                        help="a machine to run on (repeatable), GNU parallel's login form, e.g. "
                             "4/user@host; ':' is this one")
    parser.add_argument("--ssh", help="the remote-login command parallel uses (ssh)")
    parser.add_argument("--resume", metavar="DIR",
                        help="go on with an interrupted experiment: the runs without a result")
    slurm.add_options(parser, positive)
    split = words.index("--") if "--" in words else len(words)
    arguments = parser.parse_args(words[:split])
    arguments.options = words[split + 1 :]
    arguments.given_options = "--" in words
    slurm.check_options(arguments)
    return arguments


def positive(text):
    if not text.isdigit() or int(text) < 1:
        raise argparse.ArgumentTypeError(f"not a positive whole number: {text}")
    return int(text)


def clock_second(text):
    # The program seeds with the second truncated to 32 bits; past that, seconds would repeat.
    if not text.isdigit() or int(text) > seconds.LAST_SECOND:
        raise argparse.ArgumentTypeError(f"not a clock second from 0 to 4294967295: {text}")
    return int(text)


def find_program(given, name):
    if given:
        if shutil.which(given) is None:
            raise Usage(f"{given}: not an executable program")
        return Path(shutil.which(given)).resolve()
    beside = HERE / name
    if os.access(beside, os.X_OK):
        return beside
    built = built_programs().get(name)
    if built and os.access(built, os.X_OK):
        return Path(built)
    found = shutil.which(name)
    return Path(found).resolve() if found else None


def built_programs():
    """The programs' places in the build tree, from the side file beside its copies of the tools."""
    try:
        lines = (HERE / BUILT_PROGRAMS).read_text().splitlines()
    except OSError:
        return {}  # installed, or run from the source tree
    return dict(line.split("=", 1) for line in lines if "=" in line)


def require(program, package):
    if shutil.which(program) is None:
        raise Unavailable(f"{program} not found: install it with apt-get install {package}")


def parameter_file(options):
    """The place of the program's parameter file among the options (its first @ word) and the
    file's bytes, or (None, None): the runs happen elsewhere, so they read a copy of it."""
    place = next((i for i, word in enumerate(options) if word.startswith("@")), None)
    if place is None:
        return None, None
    name = options[place][1:]
    try:
        with open(name, "rb") as stream:
            return place, stream.read(PARAMETER_FILE_LIMIT + 1)
    except OSError as error:
        raise InputError(f"{name}: cannot read the parameter file: {error.strerror}") from None


def worker_words(words, parameter_place):
    quoted = [shlex.quote(word) for word in words]
    if parameter_place is not None:
        quoted[parameter_place] = '"@$top/inputs/parameters"'
    return " ".join(quoted)


class Job(NamedTuple):
    """One run: which instance file, which repetition, which setting, and its clock second."""

    name: str
    second: int
    file_number: int
    repetition: int
    setting: str


def run_names(files, labels, repetitions):
    """Run folder names by (file number, setting, repetition): the file's stem, made unique and
    safe, then the setting where there are several, then the repetition."""
    stems, used = [], set()
    for path in files:
        stem = re.sub(r"[^A-Za-z0-9._-]", "_", Path(path).stem) or "file"
        unique, number = stem, 1
        while unique in used:
            number += 1
            unique = f"{stem}-{number}"
        used.add(unique)
        stems.append(unique)
    names = {}
    for number, stem in enumerate(stems, 1):
        for label in labels:
            middle = f"-{label}" if len(labels) > 1 else ""
            for repetition in range(1, repetitions + 1):
                names[(number, label, repetition)] = f"{stem}{middle}-r{repetition}"
    return names


def schedule(files, labels, repetitions, first_second):
    """Setting by setting, file by file, repetition by repetition: the k-th run gets the first
    second plus k - 1."""
    names = run_names(files, labels, repetitions)
    jobs = []
    for label in labels:
        for number in range(1, len(files) + 1):
            for repetition in range(1, repetitions + 1):
                jobs.append(Job(names[(number, label, repetition)], first_second + len(jobs),
                                number, repetition, label))
    return jobs


def job_lines(jobs, study):
    return "".join(f"{job.name}\t{job.second}\tinputs/{job.file_number}.txt\t{job.setting}\t"
                   f"{study.setting(job.setting)['program']}\n" for job in jobs)


class Study:
    """What an experiment is, as the result directory keeps it for --resume."""

    def __init__(self, files, settings, varied, programs, jobs, optima, parameter_place):
        self.files = files  # as given: the file column names them so
        self.settings = settings  # label, program, words, values
        self.varied = varied  # the varied options' names, in --vary order
        self.programs = programs  # name -> the program's place when the study began
        self.jobs = jobs
        self.optima = optima  # (file number, instance) -> proven optimum
        self.parameter_place = parameter_place

    def setting(self, label):
        return next(s for s in self.settings if s["label"] == label)

    def save(self, output):
        state = dict(vars(self), jobs=[list(job) for job in self.jobs],
                     optima=[[n, i, v] for (n, i), v in self.optima.items()])
        (output / STATE).write_text(json.dumps(state, indent=1) + "\n")

    @classmethod
    def load(cls, output):
        try:
            state = json.loads((output / STATE).read_text())
            state["jobs"] = [Job(*job) for job in state["jobs"]]
            state["optima"] = {(n, i): v for n, i, v in state["optima"]}
            return cls(**state)
        except OSError:
            raise Usage(f"{output}: not an experiment's result directory (no {STATE})") from None
        except (ValueError, TypeError, KeyError):
            raise Usage(f"{output}/{STATE}: not an experiment's record") from None


def prepare(output, study, program_places, parameters):
    """The result directory, with everything a worker needs under inputs/."""
    inputs = output / "inputs"
    for folder in (inputs / "programs", inputs / "settings"):
        folder.mkdir(parents=True, exist_ok=True)
    for number, path in enumerate(study.files, 1):
        shutil.copyfile(path, inputs / f"{number}.txt")
    for name, place in program_places.items():
        shutil.copy2(place, inputs / "programs" / name)
    if parameters is not None:
        (inputs / "parameters").write_bytes(parameters)
    for setting in study.settings:
        (inputs / "settings" / setting["label"]).write_text(
            f"set -- {worker_words(setting['words'], study.parameter_place)}\n")
    runner.write_run_script(inputs)
    (output / "jobs.tsv").write_text(job_lines(study.jobs, study))
    study.save(output)


def job_log(output):
    """Exit status, signal, host and run time of every finished run, by its name; a run that
    ran again (after --resume) by its last time. Appended to, the log has no header."""
    path = output / "joblog"
    if not path.exists():
        return {}
    finished = {}
    for line in path.read_text(errors="replace").splitlines():
        fields = line.split("\t")
        if len(fields) >= 9 and fields[0].isdigit():
            _, host, _, elapsed, _, _, status, signal, command = fields[:9]
            finished[command.split()[-3]] = (int(status), int(signal), host, elapsed.strip())
    return finished


def optima(program, files):
    """Proven optima per (file number, instance), from knapsack-optimum's table."""
    proven = {}
    for number, path in enumerate(files, 1):
        result = subprocess.run([str(program), "--format=csv", path], capture_output=True,
                                text=True)
        if result.returncode not in (0, 3):
            warn(f"knapsack-optimum failed on {path} (status {result.returncode}): "
                 f"{result.stderr.strip() or result.stdout.strip()}; no optimum for it")
            continue
        for row in csv.DictReader(result.stdout.splitlines()):
            if row["status"] == "optimal":
                proven[(number, int(row["instance"]))] = int(row["value"])
    return proven


def run_rows(output, study, instances, stopped_by):
    finished = job_log(output)
    rows = []
    for job in study.jobs:
        setting = study.setting(job.setting)
        common = {
            "file": study.files[job.file_number - 1], "repetition": job.repetition,
            "run": job.name, "clock": job.second, "options": shlex.join(setting["words"]),
            "setting": job.setting, "program": setting["program"],
            **{f"vary:{name}": value for name, value in setting["values"].items()},
        }
        run_dir = output / "runs" / job.name
        if job.name in finished:
            outcome = finished[job.name]
        elif stopped_by:
            status = "interrupted" if run_dir.exists() else "not run"
            problem = f"stopped by {stopped_by} before it finished" if run_dir.exists() else ""
            rows += [dict(common, instance=index, capacity=instance.capacity, status=status,
                          problem=problem)
                     for index, instance in enumerate(instances[job.file_number - 1], 1)]
            continue
        else:
            outcome = None
        rows += finished_rows(run_dir, common, outcome, instances[job.file_number - 1],
                              {i: v for (n, i), v in study.optima.items() if n == job.file_number})
    return rows


def finished_rows(run_dir, common, outcome, instances, proven):
    stdout = read_text(run_dir / "stdout")
    stderr = read_text(run_dir / "stderr").strip()
    status, signal, host, elapsed = outcome or (None, 0, "", "")
    parsed = parse_output(stdout)
    run_problem = run_failure(status, signal, stderr, parsed.trailer)
    first_error = stderr.splitlines()[0] if stderr else ""
    rows = []
    for index, instance in enumerate(instances, 1):
        row = dict(common, instance=index, host="local" if host == ":" else host,
                   capacity=instance.capacity, seconds=elapsed)
        block = parsed.blocks[index - 1] if index <= len(parsed.blocks) else None
        problem = describe_block(block, instance, row, proven.get(index))
        if block is None and parsed.trailer:
            problem += f": {parsed.trailer}"
        problem = problem or run_problem
        if SHARED_MEMORY_CLASH in stderr:
            problem = SHARED_MEMORY_PROBLEM
        if problem and first_error and first_error not in problem:
            problem += f"; standard error: {first_error}"
        row["problem"] = problem
        row["status"] = "failed" if problem else "ok"
        rows.append(row)
    return rows


# faketime names its shared memory after its process number; one killed outright leaves it behind,
# and a later faketime that gets the same number cannot start.
SHARED_MEMORY_CLASH = "sem_open: File exists"
SHARED_MEMORY_PROBLEM = (
    "faketime could not start (sem_open: File exists): a frozen-clock run killed outright left "
    "/dev/shm/sem.faketime_sem_<pid> and faketime_shm_<pid> of this run's process number "
    "behind; remove them and resume")


def run_failure(status, signal, stderr, trailer):
    if status is None:
        return "the run did not finish"
    if signal:
        return f"killed by signal {signal}"
    # faketime reports a program killed by a signal only on the error stream, and ends with 1.
    caught = [line for line in stderr.splitlines() if line.startswith("Caught ")]
    if caught:
        return f"the program was killed: faketime says {caught[0]!r}"
    if status != NORMAL_STATUS:
        # The run script's shell reports a program killed by a signal as 128 + the signal.
        killed = f" (signal {status - 128})" if status > 128 else ""
        detail = trailer or stderr
        return f"exit status {status}{killed}" + (f": {detail}" if detail else "")
    return ""


def describe_block(block, instance, row, optimum):
    """Fills the row from one instance's output; returns what went wrong, if anything."""
    if block is None:
        return "no output for this instance"
    if block.generations:
        row["generations"] = block.generations[-1].number
        row["best_seen"] = f"{max(g.best for g in block.generations):g}"
    if block.exception:
        return f"Exception: {block.exception}"
    if not block.complete or not block.final:
        return "the output of this instance is cut short"
    row["stop"] = block.stop_reason
    if block.answer is not None:  # knapsack-lab's answer: it must fit and give what it says
        answer = block.answer
        found = answer.selection is not None
        value, weight = instance.decode(answer.selection or "")
        fits = found and len(answer.selection) == len(instance.items) and weight <= instance.capacity
        if found and not (fits and (value, weight) == (answer.value, answer.weight)):
            return (f"the answer {answer.selection} does not fit or does not give its value "
                    f"{answer.value} and weight {answer.weight}")
        row.update(best_value=answer.value, best_weight=answer.weight,
                   feasible="yes" if found else "no")
        if optimum is not None:
            row.update(optimum=optimum, gap_percent=gap(optimum, value))
        return ""
    best = block.final[0]
    if len(best.genes) != len(instance.items):
        return f"the best member has {len(best.genes)} genes for {len(instance.items)} items"
    value, weight = instance.decode(best.genes)
    feasible = weight <= instance.capacity
    fitness = value if feasible else 0
    row.update(best_value=value, best_weight=weight, feasible="yes" if feasible else "no")
    if float(best.fitness) != float(f"{fitness:g}"):
        return f"printed fitness {best.fitness} does not match the decoded {fitness}"
    if optimum is not None:
        row["optimum"] = optimum
        row["gap_percent"] = gap(optimum, fitness)
    return ""


def gap(optimum, fitness):
    if optimum == 0:
        return 0.0 if fitness == 0 else ""
    return round(100.0 * (optimum - fitness) / abs(optimum), 6)


def write_csv(path, columns, rows):
    with open(path, "w", newline="") as stream:
        writer = csv.DictWriter(stream, columns, restval="", lineterminator="\n")
        writer.writeheader()
        writer.writerows(rows)


def read_text(path):
    try:
        return path.read_text(errors="replace")
    except OSError:
        return ""


def warn(message):
    print(f"knapsack-experiment: {message}", file=sys.stderr)


def locate_programs(arguments):
    """The programs by name: those of --program, else the knapsack program."""
    if arguments.program:
        if arguments.knapsack:
            raise Usage("give the program with --knapsack or --program, not both")
        places = {}
        for text in arguments.program:
            name, place = grid.parse_program(text, find_program_or_none)
            if name in places:
                raise Usage(f"--program {text}: the name {name} is given twice")
            places[name] = place
        return places
    knapsack = find_program(arguments.knapsack, "knapsack")
    if knapsack is None:
        raise Unavailable("the knapsack program was not found beside this tool, in its build "
                          "tree or on PATH; name it with --knapsack")
    return {"knapsack": knapsack}


def find_program_or_none(path):
    found = shutil.which(path)
    return Path(found).resolve() if found else None


def optimum_program(arguments):
    if arguments.no_optimum:
        return None
    optimum = find_program(arguments.optimum, "knapsack-optimum")
    if optimum is None:
        warn("knapsack-optimum not found: the optimum and gap columns stay empty")
    return optimum


def settings_rows(study):
    return [{"setting": s["label"], "program": s["program"],
             "program_path": study.programs[s["program"]], "options": shlex.join(s["words"]),
             **{f"vary:{name}": value for name, value in s["values"].items()}}
            for s in study.settings]


def report(output, study, rows, stopped_by):
    varied = [f"vary:{name}" for name in study.varied]
    write_csv(output / "runs.csv", RUN_COLUMNS + varied, rows)
    write_csv(output / "settings.csv", SETTING_COLUMNS + varied, settings_rows(study))
    print(tables.write_tables(output))
    failed = [row for row in rows if row["status"] == "failed"]
    for row in failed:
        warn(f"run failed: {row['run']}: {row['file']} instance {row['instance']} (clock "
             f"{row['clock']}): {row['problem']}")
    print(f"knapsack-experiment: results in {output}; the report page: knapsack-report "
          f"{shlex.quote(str(output))}", file=sys.stderr)
    if stopped_by:
        runs = {row["run"]: row["status"] for row in rows}
        counts = {status: list(runs.values()).count(status)
                  for status in ("ok", "failed", "interrupted", "not run")}
        warn(f"interrupted by {stopped_by}: {counts['ok'] + counts['failed']} runs finished, "
             f"{counts['interrupted']} cut short (interrupted), {counts['not run']} not started "
             f"(not run); go on with: knapsack-experiment --resume {shlex.quote(str(output))}")
        return EXIT_INTERRUPTED
    return EXIT_RUNS_FAILED if failed else 0


def execute(output, study, arguments, stopper):
    """Runs every run without a result, then writes the tables."""
    done = job_log(output)
    pending = [job for job in study.jobs if job.name not in done]
    for job in pending:
        shutil.rmtree(output / "runs" / job.name, ignore_errors=True)  # cut short before
    if pending:
        jobs_file = "jobs.tsv" if len(pending) == len(study.jobs) else "pending.tsv"
        (output / jobs_file).write_text(job_lines(pending, study))
        try:
            if slurm.chosen(output, arguments):
                stopped_by = slurm.run(output, jobs_file, arguments, stopper, job_log)
            else:
                stopped_by = stopper.run(runner.parallel_command(output, jobs_file, arguments),
                                         output)
        finally:
            runner.sweep(output)
            (output / "pending.tsv").unlink(missing_ok=True)
    else:
        stopped_by = stopper.received
    instances = [read_instances(output / "inputs" / f"{n}.txt")
                 for n in range(1, len(study.files) + 1)]
    return report(output, study, run_rows(output, study, instances, stopped_by), stopped_by)


def new_study(arguments, stopper):
    if not arguments.files:
        raise Usage("no instance file given")
    for path in arguments.files:  # a missing or malformed file stops it before anything is made
        read_instances(path)
    repetitions = arguments.repetitions or 10
    parameter_place, parameters = parameter_file(arguments.options)
    programs = locate_programs(arguments)
    if arguments.slurm:
        slurm.require_commands()
    else:
        require("parallel", "parallel")
    require("faketime", "faketime")
    varies = [grid.parse_vary(text, MAX_RUNS) for text in arguments.vary]
    count = grid.setting_count(programs, varies) * len(arguments.files) * repetitions
    if count > MAX_RUNS:
        raise Usage(f"{count} runs ({len(arguments.files)} files x {repetitions} repetitions x "
                    f"{grid.setting_count(programs, varies)} settings); at most {MAX_RUNS}")
    settings = grid.settings(list(programs), varies, arguments.options)
    refused = checks.refusals(settings, programs, None if parameters is None
                              else (parameter_place, parameters))
    for program, options, message in refused:
        warn(f"{program} refuses the options {options or '(none)'}:\n  {message}")
    if refused:
        raise Refused()
    output = Path(arguments.output or "experiment")
    if output.exists() and any(output.iterdir()):
        hint = f" (to go on with it: --resume {output})" if (output / STATE).exists() else ""
        raise Usage(f"{output}: exists and is not empty; name another result directory{hint}")
    optimum = optimum_program(arguments)
    proven = optima(optimum, arguments.files) if optimum else {}
    stopper.hold()  # from here a signal stops the runs, and the tables are still written
    first = book_seconds(count, output, arguments.first_second)
    jobs = schedule(arguments.files, [s.label for s in settings], repetitions, first)
    study = Study(list(arguments.files), [s._asdict() for s in settings],
                  [vary.name for vary in varies], {n: str(p) for n, p in programs.items()},
                  jobs, proven, parameter_place)
    output.mkdir(parents=True, exist_ok=True)
    prepare(output, study, programs, parameters)
    # The command line that began it, which the report page shows.
    (output / COMMAND_NAME).write_text(shlex.join(["knapsack-experiment", *sys.argv[1:]]) + "\n")
    print(f"knapsack-experiment: {count} runs at clock seconds {first} to {first + count - 1}, "
          f"results in {output}", file=sys.stderr)
    return output, study


def book_seconds(count, output, first):
    try:
        start, overlaps, problem = seconds.book(count, str(output.resolve()), first)
    except seconds.PastLastSecond:
        raise Usage("the clock seconds of the runs would pass 4294967295; start earlier") from None
    if problem:
        warn(f"{problem}; the seconds may repeat those of other experiments")
    for booking in overlaps:
        warn(f"seconds {max(start, booking.first)} to {min(start + count - 1, booking.last)} "
             f"were used before, by {booking.directory}: those runs repeat its random streams")
    return start


def resumed_study(arguments, stopper):
    given = [name for name, value in (("FILE", arguments.files), ("-o", arguments.output),
                                      ("-r", arguments.repetitions), ("--vary", arguments.vary),
                                      ("--program", arguments.program),
                                      ("--knapsack", arguments.knapsack),
                                      ("--optimum", arguments.optimum),
                                      ("--no-optimum", arguments.no_optimum),
                                      ("--first-second", arguments.first_second is not None),
                                      ("options after --", arguments.given_options)) if value]
    if given:
        raise Usage(f"--resume takes the experiment as it was begun: drop {', '.join(given)}")
    output = Path(arguments.resume)
    on_slurm = slurm.chosen(output, arguments)
    if on_slurm:
        slurm.require_commands()
    else:
        require("parallel", "parallel")
    require("faketime", "faketime")
    study = Study.load(output)
    stopper.hold()
    if on_slurm:
        slurm.attach(output, stopper, arguments.no_wait)
    print(f"knapsack-experiment: resuming {output}", file=sys.stderr)
    return output, study


def main(stopper):
    arguments = command_line(sys.argv[1:])
    begin = resumed_study if arguments.resume else new_study
    output, study = begin(arguments, stopper)
    return execute(output, study, arguments, stopper)


def run():
    """The command: its exit status for every end, never a traceback."""
    stopper = runner.Stopper()

    def before_any_run(signal_name):
        return f"interrupted by {signal_name} before any run; nothing was written"

    run_command("knapsack-experiment", lambda: main(stopper), [
        (grid.GridError, EXIT_USAGE, str),
        (Refused, EXIT_USAGE, lambda _: "nothing ran"),
        (runner.Interrupted, EXIT_INTERRUPTED, before_any_run),
        (InputError, EXIT_BAD_INPUT, str),
        (Unavailable, EXIT_UNAVAILABLE, str),
        (slurm.Submitted, 0, str),
        (slurm.NotShared, EXIT_CANNOT_WRITE, str),
        (slurm.SlurmError, EXIT_UNAVAILABLE, str),
        # The input files were read before: this is the result directory.
        (OSError, EXIT_CANNOT_WRITE, cannot_write),
    ])
