"""Repeated runs of the knapsack program on instance files, in parallel, each with its own frozen
clock second; writes a table of every run and a summary per instance. With --vary, --setting and
--program, a study: every setting on every file, every run with its own second (or, with
--common-seconds, the same seconds for every setting), the settings compared pair by pair per
instance and over the instances."""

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

from . import anytime_tables, bounded, checks, cost, directory_lock, grid, mkp_file, mkp_output
from . import mkp_tables, optimum_check
from . import options, raw, resume_check, run_summary, runner, seconds, slurm, trajectories
from . import whole_file, workers
from .command import (EXIT_BAD_INPUT, EXIT_CANNOT_WRITE, EXIT_UNAVAILABLE, EXIT_USAGE, Parser,
                      Unavailable, Usage, cannot_write, run_command)
from . import statistics as tables
from .output import InputError, instance_file, parse_instances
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
    "gap_percent", "problem", "setting", "program", "seconds", "evaluations",
]
SETTING_COLUMNS = ["setting", "program", "program_path", "options", "name", "own_options",
                   "control"]


class Refused(Exception):
    """The program refused options before anything ran; each problem has been named."""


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
                        help="instance files (podaci.txt format, or OR-Library MKP files with "
                             "--mkp)")
    parser.add_argument("--mkp", action="store_true",
                        help="the files are OR-Library multidimensional knapsack files, run by "
                             "knapsack-lab --mkp, each problem an instance; quality is the best "
                             "feasible value, its gap to the LP bound and to the reference value")
    parser.add_argument("--reference", metavar="CSV",
                        help="with --mkp: the reference values (columns file, index, "
                             "chu_beasley_ga_best; default: reference.csv beside each file, "
                             "where there is one)")
    parser.add_argument("-r", "--repetitions", type=positive, help="runs per file and setting (10)")
    parser.add_argument("-j", "--jobs", type=positive,
                        help="parallel runs, and processes packing and reading their outputs "
                             "(default: the cores)")
    parser.add_argument("-o", "--output", help="result directory (experiment)")
    parser.add_argument("--first-second", type=clock_second,
                        help="clock second of the first run (default: the first free one from "
                             "now, in the record of seconds handed out on this machine)")
    parser.add_argument("--knapsack",
                        help="the program (default: beside this tool, in its build tree, PATH)")
    parser.add_argument("--program", action="append", default=[], metavar="NAME=PATH",
                        help="a program to run the grid with (repeatable; instead of --knapsack)")
    parser.add_argument("--vary", action="append", default=[], metavar="NAME=VALUES",
                        help="an option's values, V1,V2,... or START:STOP:STEP (repeatable); the "
                             "varied option wins over the same option, by letter or long name, "
                             "in the shared options and the parameter file")
    parser.add_argument("--link", action="append", default=[], metavar="NAME=VALUES",
                        help="an option's values taken in step with the other --link options "
                             "(the k-th of each together), as one axis of the grid (repeatable)")
    parser.add_argument("--evaluations", type=positive, metavar="N",
                        help="an evaluation budget: each setting's generation limit (-E) on each "
                             "file is the one its counting runs show all its runs need to spend "
                             "N evaluations (without knapsack-lab, an estimate from its "
                             "population and its crossover and mutation chances)")
    parser.add_argument("--targets", metavar="LIST",
                        help="the targets of the first hits (hits.csv): gaps to the optimum like "
                             "1%% and values like 1500, comma-separated (default "
                             f"{trajectories.DEFAULT_TARGETS.replace('%', '%%')}); a gap is taken "
                             "to the best value of the study where no optimum is known")
    parser.add_argument("--budgets", type=budget_list, metavar="N,N,...",
                        help="the evaluation budgets of the fixed-budget values (default: an "
                             "eighth, a quarter, half and all of the largest common budget)")
    parser.add_argument("--group", metavar="FILE",
                        help="the instance groups of the ECDF: lines GROUP FILE (default: each "
                             "file's folder)")
    parser.add_argument("--no-count", action="store_true",
                        help="no counting runs (knapsack-lab -I beside each run): no "
                             "evaluations, first hits or courses")
    parser.add_argument("--setting", action="append", default=[], metavar='NAME="WORDS"',
                        help="a setting of its own: option words added to the shared ones "
                             "(repeatable; with --vary, every setting with every combination)")
    parser.add_argument("--control", metavar="LABEL",
                        help="compare every setting with this one only (its label s1, s2, ..., "
                             "its --setting name or its values as the ranking shows them, e.g. "
                             "P=20): fewer tests, so more power for those; default: all pairs")
    parser.add_argument("--common-seconds", action="store_true",
                        help="every setting gets the same clock seconds for a file and "
                             "repetition (common random numbers): runs pair up, and are tested "
                             "paired")
    parser.add_argument("--compress", action="store_true",
                        help="keep every run's output compressed (stdout.gz, stderr.gz), about "
                             "a sixth of the room (the bits of a population pack no smaller than "
                             "an eighth); every study command reads them so")
    parser.add_argument("--optimum", help="knapsack-optimum (default: as for --knapsack)")
    parser.add_argument("--no-optimum", action="store_true", help="skip the optimum and the gap")
    parser.add_argument("-S", "--sshlogin", action="append", default=[],
                        help="a machine to run on (repeatable), GNU parallel's login form, e.g. "
                             "4/user@host; ':' is this one")
    parser.add_argument("--ssh", help="the remote-login command parallel uses (ssh)")
    parser.add_argument("--resume", metavar="DIR",
                        help="go on with an experiment: the runs without a result, and the "
                             "failed ones again, each at its booked second")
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


def budget_list(text):
    return sorted({positive(item) for item in text.split(",")})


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
        lines = bounded.read(HERE / BUILT_PROGRAMS, bounded.SIDE_FILE,
                             "the build's list of programs").decode(errors="replace").splitlines()
    except OSError:
        return {}  # installed, or run from the source tree
    return dict(line.split("=", 1) for line in lines if "=" in line)


def require(program, package):
    if shutil.which(program) is None:
        raise Unavailable(f"{program} not found: install it with apt-get install {package}")


def parameter_file(words):
    """The place of the program's parameter file among the option words (its first @ word) and
    the file's bytes, or (None, None): the runs happen elsewhere, so they read a copy of it."""
    place = options.parameter_place(words)
    if place is None:
        return None, None
    name = words[place][1:]
    try:
        with open(name, "rb") as stream:
            return place, stream.read(PARAMETER_FILE_LIMIT + 1)
    except OSError as error:
        raise InputError(f"{name}: cannot read the parameter file: {error.strerror}") from None


def worker_words(words, with_parameters):
    quoted = [shlex.quote(word) for word in words]
    place = options.parameter_place(words)
    if with_parameters and place is not None:
        quoted[place] = '"@$top/inputs/parameters"'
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


def schedule(files, labels, repetitions, first_second, common=False):
    """The runs in the order they start: repetition by repetition, file by file, setting by
    setting, so that a study cut short lacks whole repetitions rather than whole settings and
    every setting meets the machine's load alike. Seconds are booked setting by setting, file by
    file, repetition by repetition (the k-th run gets the first second plus k - 1); with common
    seconds every setting gets the same second for a file and repetition."""
    names = run_names(files, labels, repetitions)
    per_setting = len(files) * repetitions

    def second(setting_index, number, repetition):
        offset = (number - 1) * repetitions + repetition - 1
        return first_second + offset + (0 if common else setting_index * per_setting)

    return [Job(names[(number, label, repetition)], second(index, number, repetition), number,
                repetition, label)
            for repetition in range(1, repetitions + 1)
            for number in range(1, len(files) + 1)
            for index, label in enumerate(labels)]


def table_order(study):
    """The runs as the tables list them: setting by setting, file by file, repetition by
    repetition."""
    place = {s["label"]: i for i, s in enumerate(study.settings)}
    return sorted(study.jobs, key=lambda job: (place[job.setting], job.file_number,
                                               job.repetition))


def job_lines(jobs, study):
    return "".join(f"{job.name}\t{job.second}\tinputs/{job.file_number}.txt\t{job.setting}\t"
                   f"{cost.program_of(study, job.setting)}\n" for job in jobs)


class Study:
    """What an experiment is, as the result directory keeps it for --resume."""

    def __init__(self, files, settings, varied, programs, jobs, optima, parameter_place,
                 compress=False, counted=False, targets=None, budget=None, budgets=None,
                 calibrated=False, groups=None, self_counted=None, mkp=False, references=None):
        self.files = files  # as given: the file column names them so
        self.settings = settings  # label, program, words, values
        self.varied = varied  # the varied options' names, in --vary order
        self.programs = programs  # name -> the program's place when the study began
        self.jobs = jobs
        self.optima = optima  # (file number, instance) -> proven optimum
        self.parameter_place = parameter_place  # of the shared words; None: no parameter file
        self.compress = compress  # the runs' outputs kept as .gz
        self.counted = counted  # whether every run has a counting run beside it
        self.targets = targets  # --targets as given, None for the default
        self.budget = budget  # --evaluations
        self.budgets = budgets  # --budgets, None for shares of the common budget
        self.calibrated = calibrated  # whether the settings' limits come from the counting runs
        self.groups = groups or {}  # instance file -> group, from --group
        self.self_counted = self_counted or []  # settings of the lab, which count their own runs
        self.mkp = mkp  # the files are MKP files, each problem an instance
        self.references = references or {}  # (file number, problem) -> (value, what it is)

    def setting(self, label):
        return next(s for s in self.settings if s["label"] == label)

    def save(self, output):
        state = dict(vars(self), jobs=[list(job) for job in self.jobs],
                     optima=[[n, i, v] for (n, i), v in self.optima.items()],
                     references=[[n, i, v, kind] for (n, i), (v, kind) in
                                 self.references.items()])
        whole_file.write(output / STATE, json.dumps(state, indent=1) + "\n")

    @classmethod
    def load(cls, output):
        try:
            state = json.loads(bounded.read(output / STATE, bounded.TABLE, "a record of runs"))
            resume_check.check(state, output / STATE, run_names, MAX_RUNS)
            state["jobs"] = [Job(*job) for job in state["jobs"]]
            state["optima"] = {(n, i): v for n, i, v in state["optima"]}
            state["references"] = {(n, i): (v, kind)
                                   for n, i, v, kind in state.get("references", [])}
            return cls(**state)
        except OSError:
            raise Usage(f"{output}: not an experiment's result directory (no {STATE})") from None
        except (ValueError, RecursionError):
            raise resume_check.BadRecord(f"{output}/{STATE}: not an experiment's record (not "
                                         "JSON text); nothing was changed") from None


def counting_line(study, setting):
    budget = None if study.calibrated else study.budget
    return worker_words(cost.counting_words(setting["words"], budget),
                        study.parameter_place is not None)


def prepare(output, study, program_places, parameters, contents):
    """The result directory, with everything a worker needs under inputs/; the instance files as
    they were read (a pipe gives its bytes once)."""
    inputs = output / "inputs"
    for folder in (inputs / "programs", inputs / "settings"):
        folder.mkdir(parents=True, exist_ok=True)
    for number, data in enumerate(contents, 1):
        whole_file.write(inputs / f"{number}.txt", data)
    for name, place in program_places.items():
        whole_file.copy(place, inputs / "programs" / name)
    if parameters is not None:
        whole_file.write(inputs / "parameters", parameters)
    for setting in study.settings:
        words = worker_words(setting["words"], study.parameter_place is not None)
        whole_file.write(inputs / "settings" / setting["label"], f"set -- {words}\n")
        if study.counted:
            whole_file.write(inputs / "settings" / cost.counting_label(setting["label"]),
                             f"set -- {counting_line(study, setting)}\n")
    runner.write_run_script(inputs)
    whole_file.write(output / "jobs.tsv", job_lines(study.jobs, study))
    study.save(output)


def job_log(output):
    """Exit status, signal, host and run time of every finished run, by its name; a run that
    ran again (after --resume) by its last time. Appended to, the log has no header."""
    path = output / "joblog"
    if not path.exists():
        return {}
    finished = {}
    log = bounded.read(path, bounded.TABLE, "a job log").decode(errors="replace")
    for line in log.splitlines():
        fields = line.split("\t")
        if len(fields) >= 9 and fields[0].isdigit():
            _, host, _, elapsed, _, _, status, signal, command = fields[:9]
            words = command.split()
            if len(words) >= 3 and re.fullmatch(r"-?\d+", status) and signal.isdigit():
                finished[words[-3]] = (int(status), int(signal), host, elapsed.strip())
    return finished


def optima(program, files, contents):
    """Proven optima per (file number, instance), from knapsack-optimum's table; the solver reads
    each file's bytes as the experiment read them."""
    proven = {}
    for number, (path, data) in enumerate(zip(files, contents), 1):
        result = subprocess.run([str(program), "--format=csv", "/dev/stdin"], input=data,
                                capture_output=True)
        result.stdout, result.stderr = (result.stdout.decode(errors="replace"),
                                        result.stderr.decode(errors="replace"))
        if result.returncode not in (0, 3):
            warn(f"knapsack-optimum failed on {path} (status {result.returncode}): "
                 f"{result.stderr.strip() or result.stdout.strip()}; no optimum for it")
            continue
        for row in csv.DictReader(result.stdout.splitlines()):
            if row["status"] == "optimal":
                proven[(number, int(row["instance"]))] = int(row["value"])
    return proven


def run_rows(output, study, inputs, stopped_by):
    """The rows of runs.csv; `inputs`: the study's run_summary.Inputs by file."""
    finished = job_log(output)
    rows = []
    for job in table_order(study):
        setting = study.setting(job.setting)
        common = {
            "file": study.files[job.file_number - 1], "repetition": job.repetition,
            "run": job.name, "clock": job.second,
            "options": shlex.join(words_of(setting, job.file_number)),
            "setting": job.setting, "program": setting["program"],
            **{f"vary:{name}": value for name, value in setting["values"].items()},
        }
        run_dir = output / "runs" / job.name
        never = runner.never_started(finished.get(job.name), run_dir)
        if never is not None:
            rows += [dict(common, instance=index, capacity=instance.capacity, status="not run",
                          problem=never)
                     for index, instance in enumerate(inputs[job.file_number - 1].instances, 1)]
            continue
        if job.name in finished:
            outcome = finished[job.name]
        elif stopped_by:
            status = "interrupted" if run_dir.exists() else "not run"
            problem = f"stopped by {stopped_by} before it finished" if run_dir.exists() else ""
            # The optimum is the instance's, whether or not the run finished.
            proven = {i: v for (n, i), v in study.optima.items() if n == job.file_number}
            rows += [dict(common, instance=index, capacity=instance.capacity, status=status,
                          problem=problem, optimum=proven.get(index, ""))
                     for index, instance in enumerate(inputs[job.file_number - 1].instances, 1)]
            continue
        else:
            outcome = None
        references = ({i: r for (n, i), r in study.references.items() if n == job.file_number}
                      if study.mkp else None)
        inputs_of_run = inputs[job.file_number - 1]
        rows += finished_rows(run_dir, common, outcome, inputs_of_run.instances,
                              {i: v for (n, i), v in study.optima.items() if n == job.file_number},
                              references, run_summary.summary(run_dir, inputs_of_run))
    return rows


def finished_rows(run_dir, common, outcome, instances, proven, references=None, summary=None):
    """The rows of a finished run's instances; with `references` (problem -> reference value) the
    run is the lab's on an MKP file. `summary`: its output's, where already read."""
    if summary is None:
        summary = run_summary.read(run_dir, instances, references is not None)
    stderr = read_text(run_dir / "stderr")[0].strip()
    status, signal, host, elapsed = outcome or (None, 0, "", "")
    run_problem = run_failure(status, signal, stderr, summary.trailer)
    first_error = stderr.splitlines()[0] if stderr else ""
    rows = []
    for index, instance in enumerate(instances, 1):
        row = dict(common, instance=index, host="local" if host == ":" else host,
                   capacity=instance.capacity, seconds=elapsed, optimum=proven.get(index, ""))
        block = summary.instances[index - 1] if index <= len(summary.instances) else None
        if block is None:
            problem = f"no output for this {'instance' if references is None else 'problem'}"
            if summary.trailer:
                problem += f": {summary.trailer}"
        else:
            row.update(block.fields)
            problem = block.problem
            if not problem:
                row.update(gap_columns(block.value, proven.get(index),
                                       references and references.get(index)))
        problem = summary.too_long or problem or run_problem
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


def gap_columns(value, optimum, reference):
    """The columns of a sound answer's value against the proven optimum, or on an MKP file
    against the problem's reference value."""
    if reference:
        return mkp_output.reference_columns(reference, value)
    return {} if optimum is None else {"gap_percent": gap(optimum, value)}


def gap(optimum, fitness):
    if optimum == 0:
        return 0.0 if fitness == 0 else ""
    return round(100.0 * (optimum - fitness) / abs(optimum), 6)


def read_text(path):
    """A run's stream as text and, where it is longer than any the program prints, the problem."""
    try:
        return raw.read_text(path), ""
    except bounded.TooLarge as problem:
        return "", str(problem)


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


def setting_options(setting):
    """The words of a setting; with limits per file, their range as the last."""
    if "limits" not in setting:
        return shlex.join(setting["words"])
    return shlex.join([*setting["words"][:-1], f"-E{setting['values']['E']}"])


def settings_rows(study):
    return [{"setting": s["label"], "program": s["program"],
             "program_path": study.programs[s["program"]], "options": setting_options(s),
             "name": s.get("name", ""), "own_options": shlex.join(s.get("own", [])),
             "control": "yes" if s.get("control") else "",
             **{f"vary:{name}": value for name, value in s["values"].items()}}
            for s in study.settings]


def report(output, study, inputs, rows, stopped_by):
    varied = [f"vary:{name}" for name in study.varied]
    if study.counted:
        count_runs(output, study, rows, inputs)
    wrong = optimum_check.wrong_optima(rows)
    optimum_check.drop_wrong_optima(rows, wrong)
    whole_file.write_csv(output / "runs.csv",
                         RUN_COLUMNS + (mkp_output.RUN_COLUMNS if study.mkp else []) + varied, rows)
    whole_file.write_csv(output / "settings.csv", SETTING_COLUMNS + varied, settings_rows(study))
    adjust, compared_at = anytime_tables.budget_comparison(output)
    print(tables.write_tables(output, adjust, compared_at))
    if study.mkp:
        kinds = sorted({kind for _, kind in study.references.values()})
        names = {s["label"]: " ".join(filter(None, [s["label"], s.get("name")]))
                 for s in study.settings}
        print(mkp_tables.terminal_text(
            mkp_tables.write_table(output, list(names)), kinds, names))
    failed = [row for row in rows if row["status"] == "failed"]
    for row in failed:
        warn(f"run failed: {row['run']}: {row['file']} instance {row['instance']} (clock "
             f"{row['clock']}): {row['problem']}")
    for (file, instance), (optimum, row) in wrong.items():
        warn(f"THE OPTIMUM IS WRONG: {file} instance {instance}: the proven optimum {optimum} is "
             f"beaten by run {row['run']} (clock {row['clock']}), whose selection fits and is "
             f"worth {row['best_value']}; check knapsack-optimum. That instance's optimum and "
             "gaps are left out of the tables")
    if stopped_by:
        runs = {row["run"]: row["status"] for row in rows}
        counts = {status: list(runs.values()).count(status)
                  for status in ("ok", "failed", "interrupted", "not run")}
        warn(f"interrupted by {stopped_by}: {counts['ok'] + counts['failed']} runs finished, "
             f"{counts['interrupted']} cut short (interrupted), {counts['not run']} not started "
             f"(not run); go on with: knapsack-experiment --resume {shlex.quote(str(output))}")
    print(f"knapsack-experiment: {'partial ' if stopped_by else ''}results in {output}; the "
          f"report page: knapsack-report {shlex.quote(str(output))}", file=sys.stderr)
    if stopped_by:
        return EXIT_INTERRUPTED
    unstarted = {row["run"] for row in rows if row["status"] == "not run"}
    if unstarted:
        warn(f"{len(unstarted)} runs could not be started (their problem in runs.csv says why); "
             f"once that is mended, go on with: knapsack-experiment --resume "
             f"{shlex.quote(str(output))}")
    return EXIT_RUNS_FAILED if failed or unstarted or wrong else 0


def input_files(output, study):
    """The study's instance files as its runs read them: the copies in the result directory."""
    return [run_summary.Inputs(output / "inputs" / f"{n}.txt", study.mkp)
            for n in range(1, len(study.files) + 1)]


def summarise(output, inputs, jobs, arguments):
    """Reads the output of every run of `jobs` that has no summary of it yet, on -j processes."""
    run_summary.prepare([(output / "runs" / job.name, inputs[job.file_number - 1])
                         for job in jobs if (output / "runs" / job.name).is_dir()],
                        arguments.jobs)


def failed_runs(output, study, inputs):
    """The runs that finished with a failure on some instance: a resume runs them again."""
    rows = run_rows(output, study, inputs, "")
    done = job_log(output)
    return {row["run"] for row in rows if row["status"] == "failed" and row["run"] in done}


def started_runs(output):
    """The runs the job log has an outcome of, less those the tool could not start."""
    return {name for name, outcome in job_log(output).items()
            if runner.never_started(outcome, output / "runs" / name) is None}


def execute(output, study, arguments, stopper):
    """Runs every run without a result (and, on --resume, every failed one at its booked
    second), then writes the tables."""
    inputs = input_files(output, study)
    done = started_runs(output)
    counting = cost.counting_jobs(study, Job)
    # The counting runs after the runs, which so spread over the hosts as they would alone.
    every = study.jobs + counting
    if arguments.resume:
        summarise(output, inputs, study.jobs, arguments)
    failed = failed_runs(output, study, inputs) if arguments.resume else set()
    if arguments.resume:
        missing = sum(job.name not in done for job in study.jobs)
        print(f"knapsack-experiment: running again {len(failed)} failed run(s) at their booked "
              f"seconds, and {missing} not finished", file=sys.stderr)
    # A failed run's counting run goes again with it, and so does one that failed itself.
    again = failed | {name + cost.COUNT_SUFFIX for name in failed}
    if arguments.resume:
        log = job_log(output)
        again |= {job.name for job in counting
                  if log.get(job.name, (NORMAL_STATUS,))[0] != NORMAL_STATUS}
    stopped_by = None
    if study.budget and study.counted and not study.calibrated:
        stopped_by = run_pending(output, study, counting, every, done, again, arguments, stopper)
        if not stopped_by:
            summarise(output, inputs, counting, arguments)
            calibrate(output, study, inputs)
    if not stopped_by:
        stopped_by = run_pending(output, study, every, every, started_runs(output), again,
                                 arguments, stopper)
    if study.compress:  # every run: Slurm's tasks may have ended some while the tool was away
        folders = [output / "runs" / job.name for job in every]
        plain = [raw.size(folder) for folder in folders if (folder / "stdout").is_file()]
        workers.each(raw.compress, folders, workers.count(arguments.jobs, plain))
    summarise(output, inputs, every, arguments)
    return report(output, study, inputs, run_rows(output, study, inputs, stopped_by), stopped_by)


def run_pending(output, study, jobs, every, done, again, arguments, stopper):
    """Runs those of `jobs` without a result or to run `again`; the name of the signal that
    stopped them, or None."""
    pending = [job for job in jobs if job.name not in done or job.name in again]
    for job in pending:
        resume_check.empty_run_folder(output / "runs" / job.name)  # cut short before
    if not pending:
        return stopper.received
    jobs_file = "jobs.tsv" if len(pending) == len(every) else "pending.tsv"
    whole_file.write(output / jobs_file, job_lines(pending, study))
    workdir = runner.worker_directory()
    try:
        if slurm.chosen(output, arguments):
            stopped_by = slurm.run(output, jobs_file, arguments, stopper)
        else:
            stopped_by = stopper.run(
                runner.parallel_command(output, jobs_file, arguments, workdir), output)
    finally:
        runner.sweep(output)
        (output / "pending.tsv").unlink(missing_ok=True)
    if stopped_by:
        problem = runner.remove_remote(arguments, workdir)
        if problem:
            warn(f"the runs' folder {workdir} may be left on the remote hosts: {problem}")
    return stopped_by


def calibrate(output, study, inputs):
    """Each setting's generation limit on each file from its counting runs: what all its runs
    on the file need to spend the budget; the settings' files and the record then hold them."""
    for setting in study.settings:
        blocks = {}
        for job in study.jobs:
            if job.setting == setting["label"]:
                counted = run_summary.summary(output / "runs" / (job.name + cost.COUNT_SUFFIX),
                                              inputs[job.file_number - 1])
                blocks.setdefault(job.file_number, []).extend(
                    block.course for block in counted.instances if block.course.generations)
        setting["limits"] = {str(number): cost.calibrated_limit(found, study.budget)
                             for number, found in blocks.items()}
        shown = sorted(set(setting["limits"].values()))
        setting["values"]["E"] = (f"{shown[0]}-{shown[-1]}" if len(shown) > 1
                                  else str(shown[0]))
        setting["own"] = [*setting["own"][:-1], f"-E{setting['values']['E']}"]
        whole_file.write(output / "inputs" / "settings" / setting["label"],
                         per_file_words(study, setting))
    study.calibrated = True
    study.save(output)


def words_of(setting, file_number):
    """A setting's words on a file: with a budget, the file's own generation limit last."""
    limit = setting.get("limits", {}).get(str(file_number))
    return setting["words"] if limit is None else [*setting["words"][:-1], f"-E{limit}"]


def per_file_words(study, setting):
    """The run script's words of a setting, chosen by the run's instance file."""
    with_parameters = study.parameter_place is not None
    cases = "".join(f"  inputs/{number}.txt) set -- "
                    f"{worker_words(words_of(setting, number), with_parameters)} ;;\n"
                    for number in sorted(map(int, setting["limits"])))
    return f'case $instance in\n{cases}esac\n'


def count_runs(output, study, rows, inputs):
    """The evaluations of every run from its counting run, and the tables of first hits, of the
    runs' courses and of the anytime measures."""
    runs, unmatched = trajectories.courses(output, study, inputs)
    runs = trajectories.with_seconds(runs, rows)
    spent = {(run.run, run.instance): run.points[-1].evaluations for run in runs}
    for row in rows:
        row["evaluations"] = spent.get((row["run"], row["instance"]), "")
    finished = {(r["run"], r["instance"]) for r in rows if r["status"] == "ok"}
    report_unmatched(output, study, [u for u in unmatched if (u[0], u[1]) in finished])
    optima = {(study.files[n - 1], i): v for (n, i), v in study.optima.items()}
    targets = trajectories.parse_targets(study.targets)
    trajectories.write_tables(output, runs, targets, optima)
    anytime_tables.write_tables(output, runs, targets, optima,
                                [s["label"] for s in study.settings], study.budget, study.budgets,
                                study.groups)


def report_unmatched(output, study, unmatched):
    """Names, once per setting, the finished runs whose counting run cannot count them."""
    setting_of = {job.name: job.setting for job in study.jobs}
    finished = job_log(output)
    for label in dict.fromkeys(setting_of[name] for name, _ in unmatched):
        missed = [(name, index) for name, index in unmatched if setting_of[name] == label]
        failed = [f"{name} #{index}" for name, index in missed
                  if finished.get(name + cost.COUNT_SUFFIX, (NORMAL_STATUS,))[0] != NORMAL_STATUS]
        other = [f"{name} #{index}" for name, index in missed if f"{name} #{index}" not in failed]
        for named, why in ((failed, "did not finish normally (see its folder runs/<run>.count)"),
                           (other, "did not make the same generations, as with a program other "
                                   "than knapsack or knapsack-lab")):
            if named:
                warn(f"setting {label}: on {len(named)} run(s) and instance(s) "
                     f"({', '.join(named[:3])}{', ...' if len(named) > 3 else ''}) the counting "
                     f"run (knapsack-lab -I in the same second) {why}; their evaluations, first "
                     "hits and courses are left out")


def counting_themselves(settings, programs, counter):
    """The lab's settings with its count columns: their runs need no counting run beside."""
    lab = Path(counter).resolve()
    changed, labels = [], []
    for setting in settings:
        if Path(programs[setting.program]).resolve() == lab:
            setting = setting._replace(words=cost.counting_words(setting.words),
                                       own=cost.counting_words(setting.own))
            labels.append(setting.label)
        changed.append(setting)
    return changed, labels


def budgeted(settings, budget):
    """Each setting with the generation limit estimated to spend the budget, shown as a varied
    -E; the counting runs, where there are, set it per file before the runs."""
    spent = []
    for setting in settings:
        words, limit = cost.budget_words(setting.words, budget)
        spent.append(setting._replace(words=words, own=[*setting.own, words[-1]],
                                      values={**setting.values, "E": str(limit)}))
    return spent


def new_study(arguments, stopper):
    if not arguments.files:
        raise Usage("no instance file given")
    # A missing or malformed file stops it before anything is made; each is read once.
    contents = [instance_file(path) for path in arguments.files]
    problems = instance_lists(arguments, contents)
    if arguments.mkp:
        mkp_words(arguments)
    elif arguments.reference:
        raise Usage("--reference goes with --mkp")
    repetitions = arguments.repetitions or 10
    parameter_place, parameters = parameter_file(arguments.options)
    programs = locate_programs(arguments)
    if arguments.mkp:
        for name, place in programs.items():
            if options.table_kind(place) != "lab":
                raise Usage(f"--mkp: {place} is not knapsack-lab (its --help lists no "
                            "constraint handling); name the lab with --knapsack or --program")
    if arguments.slurm:
        slurm.require_commands()
    else:
        require("parallel", "parallel")
    require("faketime", "faketime")
    varies = [grid.parse_vary(text, MAX_RUNS) for text in arguments.vary]
    if arguments.link:
        varies.append(grid.linked([grid.parse_vary(text, MAX_RUNS) for text in arguments.link]))
    if arguments.evaluations and any(name in ("E", "max_generacija")
                                     for name in grid.varied_names(varies)):
        raise Usage("--evaluations sets each setting's generation limit: do not vary it")
    trajectories.parse_targets(arguments.targets)  # a bad list stops it before anything runs
    groups = (anytime_tables.read_groups(arguments.group, list(arguments.files))
              if arguments.group else {})
    explicit = [grid.parse_setting(text) for text in arguments.setting]
    if arguments.evaluations and any(cost.option_value(e.words, "E") is not None
                                     for e in explicit):
        raise Usage("--evaluations sets each setting's generation limit: a --setting cannot "
                    "give it")
    names = [e.name for e in explicit]
    if len(set(names)) < len(names):
        raise Usage("two --setting share a name")
    planned = grid.setting_count(programs, varies, explicit)
    count = planned * len(arguments.files) * repetitions
    if count > MAX_RUNS:
        raise Usage(f"{count} runs ({len(arguments.files)} files x {repetitions} repetitions x "
                    f"{planned} settings); at most {MAX_RUNS}")
    parameter = None if parameters is None else (parameter_place, parameters)
    settings = checked_settings(programs, varies, explicit, arguments.options, parameter)
    count = len(settings) * len(arguments.files) * repetitions
    if arguments.evaluations:
        settings = budgeted(settings, arguments.evaluations)
    counter = None if arguments.no_count or arguments.mkp else find_program(None, "knapsack-lab")
    if counter is None and not (arguments.no_count or arguments.mkp):
        warn("knapsack-lab not found: the runs' evaluations, first hits and courses are not "
             "counted (it counts them in a run beside each)")
    self_counted = []
    if counter is not None and not arguments.evaluations:
        settings, self_counted = counting_themselves(settings, programs, counter)
    control = control_setting(settings, arguments.control)
    output = Path(arguments.output or "experiment")
    if output.is_symlink() and not output.exists():
        raise Usage(f"{output}: a symbolic link to nothing ({os.readlink(output)}); name a "
                    "directory, or one to be made, for the results")
    if output.exists() and any(output.iterdir()):
        hint = f" (to go on with it: --resume {output})" if (output / STATE).exists() else ""
        raise Usage(f"{output}: exists and is not empty; name another result directory{hint}")
    optimum = None if arguments.mkp else optimum_program(arguments)
    proven = optima(optimum, arguments.files, contents) if optimum else {}
    references = (mkp_file.references(arguments.files, problems, arguments.reference)
                  if arguments.mkp else {})
    if arguments.reference and not any(kind == mkp_file.PUBLISHED
                                       for _, kind in references.values()):
        warn(f"--reference {arguments.reference}: it lists no problem of the files (by file name "
             "and index); no reference value is taken from it")
    stopper.hold()  # from here a signal stops the runs, and the tables are still written
    seconds_needed = count // len(settings) if arguments.common_seconds else count
    first = book_seconds(seconds_needed, output, arguments.first_second)
    jobs = schedule(arguments.files, [s.label for s in settings], repetitions, first,
                    arguments.common_seconds)
    study = Study(list(arguments.files),
                  [dict(s._asdict(), control=s.label == control) for s in settings],
                  grid.varied_names(varies) + (["E"] if arguments.evaluations else []),
                  {n: str(p) for n, p in programs.items()}, jobs, proven, parameter_place,
                  arguments.compress, counted=counter is not None, targets=arguments.targets,
                  budget=arguments.evaluations, budgets=arguments.budgets, groups=groups,
                  self_counted=self_counted, mkp=arguments.mkp, references=references)
    made = not output.exists()
    output.mkdir(parents=True, exist_ok=True)
    directory_lock.take(output)
    if any(path.name != directory_lock.LOCK_NAME for path in output.iterdir()):
        raise Usage(f"{output}: another experiment began in it meanwhile; name another result "
                    "directory")
    try:
        prepare(output, study, {**programs, **({cost.COUNTER: counter} if counter else {})},
                parameters, contents)
        # The command line that began it, which the report page shows.
        whole_file.write(output / COMMAND_NAME,
                         shlex.join(["knapsack-experiment", *sys.argv[1:]]) + "\n")
    except OSError:
        unmake(output, made)  # half a result directory could neither run nor be resumed
        raise
    print(f"knapsack-experiment: {count} runs at clock seconds {first} to "
          f"{first + seconds_needed - 1}, results in {output}", file=sys.stderr)
    return output, study


def instance_lists(arguments, contents):
    """Each file's instances (with --mkp its problems); a file refused as the program's that
    reads as an MKP file says so."""
    if arguments.mkp:
        return [mkp_file.parse_problems(data, path)
                for path, data in zip(arguments.files, contents)]
    lists = []
    for path, data in zip(arguments.files, contents):
        try:
            lists.append(parse_instances(data, path))
        except InputError as error:
            if mkp_file.looks_like_mkp(data):
                raise InputError(f"{error} (it reads as an OR-Library MKP file: give --mkp)") \
                    from None
            raise
    return lists


def mkp_words(arguments):
    """The shared words of an MKP study: the run's copy of the file first, the budget as the
    lab's own; the words the study decides itself are refused where given."""
    given = [("the options after --", arguments.options)] + [
        (f"--setting {text}", grid.parse_setting(text).words) for text in arguments.setting] + [
        (f"--vary {text}", ["--" + text.partition("=")[0]]) for text in arguments.vary
        + arguments.link]
    for where, words in given:
        for token in options.tokens(words):
            if token.partition("=")[0] in mkp_output.STUDY_OWN:
                raise Usage(f"{where}: {token.partition('=')[0]} is the study's own with --mkp "
                            "(every run reads its file, solves every problem of it and takes its "
                            "clock second as its seed)")
            if arguments.evaluations and token.partition("=")[0] == "--evaluations":
                raise Usage(f"{where}: --evaluations is given to the experiment already")
    arguments.options = [mkp_output.FILE_WORD, *arguments.options]
    if arguments.evaluations:
        # The lab counts an MKP run's evaluations exactly: the budget is its own option.
        arguments.options.append(f"--evaluations={arguments.evaluations}")
        arguments.evaluations = None


def unmake(output, made):
    if made:
        shutil.rmtree(output, ignore_errors=True)
        return
    for path in output.iterdir():
        if path.name == directory_lock.LOCK_NAME:
            continue
        if path.is_dir() and not path.is_symlink():
            shutil.rmtree(path, ignore_errors=True)
        else:
            path.unlink(missing_ok=True)


def option_tables(programs, needed):
    """Each program's kind of option table (None where its help shows neither), the reading
    program, and the tables by program name."""
    kinds = {name: options.table_kind(place) for name, place in programs.items()}
    reader = find_program(None, options.READING_PROGRAM)
    if reader is None:
        raise Unavailable(f"{options.READING_PROGRAM} not found beside this tool, in its build "
                          "tree or on PATH: without it the option values cannot be checked")
    unknown = [name for name, kind in kinds.items() if kind is None]
    if needed and unknown:
        raise Usage(f"{programs[unknown[0]]}: its --help lists neither the knapsack program's "
                    "options nor knapsack-lab's, so the option a word sets cannot be told")
    tables = {name: options.Table(kind, options.read_words(reader, kind, [], "."))
              for name, kind in kinds.items() if kind is not None}
    return kinds, reader, tables


def say_what_is_replaced(settings, base, parameter, kinds, reader, varies, tables):
    """Names the shared words and the parameter file's options a setting replaces."""
    for word in [w for w in base if w and any(w not in s.words for s in settings)]:
        warn(f"the shared option word {word} is left out where a setting gives that option "
             "itself")
    if parameter is None or not varies:
        return
    for name, kind in kinds.items():
        if kind is None:
            continue
        in_file = checks.given_in_parameter_file(reader, kind, base[parameter[0]], parameter)
        for option in grid.varied_options(name, tables[name], varies):
            if option in in_file:
                warn(f"the parameter file's -{option[0]} (--{option[1]}) is replaced by the "
                     "varied values")


def checked_settings(programs, varies, explicit, base, parameter):
    """The settings, each read by its program as written; a grid's cells the program refuses
    are left out and named once, other refusals end the study before anything is made."""
    kinds, reader, tables = option_tables(programs, varies or explicit)
    settings = grid.settings(list(programs), varies, base, tables, explicit)
    say_what_is_replaced(settings, base, parameter, kinds, reader, varies, tables)
    refused = checks.refusals(settings, programs, parameter)
    shown = set()
    for setting, message in refused:
        if (setting.program, message) not in shown:
            shown.add((setting.program, message))
            warn(f"{setting.program} refuses the options {options.describe(setting.words)}:"
                 f"\n  {message}")
    if refused and (explicit or len(refused) == len(settings)):
        raise Refused()
    left_out = {s.label for s, _ in refused}
    kept = [s for s in settings if s.label not in left_out]
    # Only what the program takes is asked how it reads: the rest it has refused already.
    misread = checks.misreadings(kept, kinds, reader, parameter)
    for setting, problems in misread:
        warn(f"{setting.program} would not run {options.describe(setting.words)} as written:"
             + "".join(f"\n  {problem}" for problem in problems))
    if misread:
        raise Refused()
    if left_out:
        warn(f"{len(left_out)} of the grid's {len(settings)} cells are left out, as refused: "
             + "; ".join(f"{s.program} " + " ".join(f"{k}={v}" for k, v in s.values.items())
                         for s, _ in refused))
    return [s._replace(label=f"s{number}") for number, s in enumerate(kept, 1)]


def control_setting(settings, wanted):
    """The label of the setting --control names, by label, name or values as shown."""
    if wanted is None:
        return None
    for setting in settings:
        shown = " ".join(filter(None, [setting.name, " ".join(
            f"{k}={v}" for k, v in setting.values.items())]))
        if wanted in (setting.label, setting.name, shown):
            return setting.label
    raise Usage(f"--control {wanted}: no setting of that label, name or values")


def book_seconds(count, output, first):
    try:
        start, overlaps, problem = seconds.book(count, str(output.resolve()), first, warn)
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
                                      ("--link", arguments.link),
                                      ("--evaluations", arguments.evaluations),
                                      ("--targets", arguments.targets),
                                      ("--budgets", arguments.budgets),
                                      ("--group", arguments.group),
                                      ("--no-count", arguments.no_count),
                                      ("--setting", arguments.setting),
                                      ("--control", arguments.control),
                                      ("--common-seconds", arguments.common_seconds),
                                      ("--compress", arguments.compress),
                                      ("--program", arguments.program),
                                      ("--knapsack", arguments.knapsack),
                                      ("--optimum", arguments.optimum),
                                      ("--no-optimum", arguments.no_optimum),
                                      ("--mkp", arguments.mkp),
                                      ("--reference", arguments.reference),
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
    resume_check.check_folders(output)
    directory_lock.take(output)
    stopper.hold()
    if on_slurm:  # first, as its tasks may still be starting runs with the run script
        slurm.attach(output, stopper, arguments)
    # The run script is the tool's own: a study begun by an older tool goes on with this one's.
    runner.write_run_script(output / "inputs")
    print(f"knapsack-experiment: resuming {output}", file=sys.stderr)
    return output, study


def remote_login(text):
    """The --ssh command with its program found now: parallel runs it from the result directory,
    where a relative path would name another file (and every run would fail)."""
    try:
        words = shlex.split(text)
    except ValueError as error:
        raise Usage(f"--ssh {text}: {error}") from None
    found = shutil.which(words[0]) if words else None
    if found is None:
        raise Usage(f"--ssh {text}: {words[0] if words else '(empty)'}: not an executable "
                    "program")
    return shlex.join([str(Path(found).resolve()) if "/" in words[0] else words[0], *words[1:]])


def main(stopper):
    arguments = command_line(sys.argv[1:])
    if arguments.ssh is not None:
        arguments.ssh = remote_login(arguments.ssh)
    begin = resumed_study if arguments.resume else new_study
    output, study = begin(arguments, stopper)
    return execute(output, study, arguments, stopper)


def run():
    """The command: its exit status for every end, never a traceback."""
    stopper = runner.Stopper()

    def before_any_run(signal_name):
        return f"interrupted by {signal_name} before any run; nothing was written"

    def main_then_ignore_signals():
        try:
            return main(stopper)
        finally:
            stopper.ignore_from_now()

    run_command("knapsack-experiment", main_then_ignore_signals, [
        (grid.GridError, EXIT_USAGE, str),
        (trajectories.TargetError, EXIT_USAGE, str),
        (anytime_tables.GroupError, EXIT_BAD_INPUT, str),
        (Refused, EXIT_USAGE, lambda _: "nothing ran"),
        (options.OptionError, EXIT_USAGE, str),
        (runner.Interrupted, EXIT_INTERRUPTED, before_any_run),
        (resume_check.BadRecord, EXIT_USAGE, str),
        (directory_lock.Busy, directory_lock.EXIT_BUSY, str),
        (InputError, EXIT_BAD_INPUT, str),
        (Unavailable, EXIT_UNAVAILABLE, str),
        (slurm.Submitted, 0, str),
        (slurm.NotShared, EXIT_CANNOT_WRITE, str),
        (slurm.SlurmError, EXIT_UNAVAILABLE, str),
        (slurm.ControllerGone, slurm.EXIT_CONTROLLER_GONE, str),
        # The input files were read before: this is the result directory.
        (OSError, EXIT_CANNOT_WRITE, cannot_write),
    ])
