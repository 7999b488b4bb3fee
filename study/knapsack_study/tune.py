"""Automatic configuration of the knapsack program with irace: races configurations of its
options on training instances within a budget of runs, each run under a clock second of its own,
then proves the best one on test instances it never saw, against the defaults and any baseline,
with knapsack-experiment's study and tests; one page shows the evidence."""

import argparse
import csv
import json
import os
import shlex
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

from . import (checks, directory_lock, experiment, grid, runner, seconds, slurm, space,
               tune_mkp, tune_page, tune_runner, tune_seconds, tune_slurm, whole_file)
from .command import (EXIT_BAD_INPUT, EXIT_CANNOT_WRITE, EXIT_UNAVAILABLE, EXIT_USAGE, Parser,
                      Unavailable, Usage, cannot_write, run_command)
from .options import Reading, Table, option_named, tokens
from .output import InputError, read_instances

EXIT_INTERRUPTED, EXIT_IRACE_FAILED = 4, 70
DEFAULT_EVALUATIONS = 10000
DEFAULT_REPETITIONS = 10
RUN_LIMIT = 600  # seconds a single run of the tuning may take before it fails
STOP_WAIT = 20  # seconds irace gets to end after a signal before it is killed
RUN_COLUMNS = ["iteration", "configuration", "race_instance", "instance_id", "file", "number",
               "seed", "second", "status", "cost", "best_value", "optimum", "gap_percent",
               "seconds", "options", "problem"]
LOG, RECOVERY = "irace.Rdata", "irace-recovery.Rdata"
# Reads irace's log into tables the page and elites.txt are made from.
EXTRACT = r"""
args <- commandArgs(trailingOnly = TRUE)
load(args[1])
r <- iraceResults
conf <- r$allConfigurations
write.csv(conf, file.path(args[2], "configurations.csv"), row.names = FALSE, na = "")
write.csv(r$experimentLog, file.path(args[2], "race.csv"), row.names = FALSE, na = "")
pairs <- r$state$.irace$instancesList
write.csv(data.frame(instance_id = pairs$instance, seed = pairs$seed, race_instance =
          seq_len(nrow(pairs))), file.path(args[2], "pairs.csv"), row.names = FALSE)
elites <- if (length(r$allElites)) r$allElites[[length(r$allElites)]] else integer(0)
writeLines(as.character(elites), file.path(args[2], "elites.ids"))
# The words as irace gave them to the runs.
lines <- vapply(elites, function(id) {
  row <- conf[conf$.ID. == id, r$parameters$names, drop = FALSE]
  words <- strsplit(trimws(irace::buildCommandLine(row, r$parameters$switches)), " +")[[1]]
  paste(words, collapse = "\t")
}, "")
writeLines(lines, file.path(args[2], "elites.words"))
"""


EPILOG = """\
The result directory holds elites.txt (the elite configurations as the program's words, best
first), runs.csv (every run of the tuning: configuration, instance, irace's seed, clock second,
cost, options), failures.csv, irace's log (irace.log, irace.Rdata), the space (parameters.txt,
forbidden.txt), validation/test and validation/train (the studies of the validation) and
report.html.

With --slurm the race is one Slurm job of -j CPUs running irace as here, and the validation
runs through knapsack-experiment --slurm; the result directory must be on a file system the
nodes share.

Exit status: 0 done (or, with --no-wait, submitted); 2 an instance file is missing or
malformed; 4 interrupted, by a signal or by Slurm ending the job (go on with --resume); 64 a bad
command line, options the program refuses, or training and test instances in common; 69 R with
irace, faketime, parallel, the program or Slurm's commands not found, or Slurm refused the job;
70 irace or the validation failed (their logs say why); 73 the result directory cannot be
written (on Slurm: from the node); 75 try again later: Slurm's controller did not answer (go
on with --collect), or another knapsack-tune is at work in the result directory."""


def command_line(words):
    parser = Parser(
        prog="knapsack-tune",
        usage="%(prog)s --train FILE... --test FILE... --budget RUNS -o DIR [options] "
              "[-- FIXED-OPTIONS...]\n"
              "       %(prog)s --slurm [--partition P] [--time T] [--slurm-option WORD]... "
              "[options] [-- FIXED-OPTIONS...]\n"
              "       %(prog)s --resume DIR [-j N]\n"
              "       %(prog)s --collect DIR [-j N] [--time T] [--no-wait]",
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog=EPILOG)
    parser.add_argument("--train", nargs="+", default=[], metavar="FILE",
                        help="training instance files (podaci.txt format)")
    parser.add_argument("--test", nargs="+", default=[], metavar="FILE",
                        help="test instance files, none of whose instances is a training one")
    parser.add_argument("--mkp", action="store_true",
                        help="the instance files are OR-Library MKP files, each problem an "
                             "instance, run by knapsack-lab --mkp; a run's cost is its gap to "
                             "the LP bound")
    parser.add_argument("--budget", type=experiment.positive, metavar="RUNS",
                        help="runs irace may spend on the tuning")
    parser.add_argument("-o", "--output", metavar="DIR", help="result directory (new)")
    parser.add_argument("-j", "--jobs", type=experiment.positive,
                        help="parallel runs (default: the cores)")
    parser.add_argument("-r", "--repetitions", type=experiment.positive,
                        help=f"validation runs per instance file and setting "
                             f"({DEFAULT_REPETITIONS})")
    parser.add_argument("--program", metavar="NAME=PATH",
                        help="the program to tune (default: knapsack beside this tool, in its "
                             "build tree or on PATH), e.g. lab=knapsack-lab")
    parser.add_argument("--optimum", help="knapsack-optimum (default: as for the program)")
    parser.add_argument("--evaluations", type=experiment.positive,
                        help=f"evaluations of every run (default {DEFAULT_EVALUATIONS}): the "
                             "generation limit follows each configuration's population")
    parser.add_argument("--free-stop", action="store_true",
                        help="tune the stop options (-E -F -G) instead of a fixed evaluation "
                             "budget: configurations then compete at unequal cost")
    parser.add_argument("--run-limit", type=experiment.positive, metavar="SECONDS",
                        help=f"seconds a run of the tuning may take; a longer one is stopped and "
                             f"fails its configuration ({RUN_LIMIT})")
    parser.add_argument("--space", metavar="FILE",
                        help="irace's parameters file to use instead of the one made from the "
                             "program's options (see --space-only); the race then starts without "
                             "the defaults as a candidate")
    parser.add_argument("--forbidden", metavar="FILE",
                        help="irace's forbidden file to use with --space")
    parser.add_argument("--space-only", action="store_true",
                        help="write parameters.txt and forbidden.txt into DIR and stop")
    parser.add_argument("--baseline", action="append", default=[], metavar='NAME="WORDS"',
                        help="a hand-made setting the validation compares too (repeatable)")
    parser.add_argument("--first-second", type=experiment.clock_second,
                        help="clock second of the first run (default: the first free one)")
    parser.add_argument("--seed", type=experiment.positive,
                        help="irace's own random seed (default: from the first second)")
    parser.add_argument("--resume", metavar="DIR", help="go on with an interrupted tuning")
    slurm.add_options(parser, experiment.positive, tune_slurm.HELP)
    split = words.index("--") if "--" in words else len(words)
    arguments = parser.parse_args(words[:split])
    arguments.options = words[split + 1 :]
    arguments.given_options = "--" in words
    slurm.check_options(arguments)
    return arguments


def warn(message):
    print(f"knapsack-tune: {message}", file=sys.stderr)


# --- the command line's parts -------------------------------------------------------------------

def option_names(words, known):
    """The long names of the options the words fix, read as the program splits and names them."""
    table = Table("", [Reading(o.letter, o.name, "", "", "") for o in known.values()])
    names = set()
    for token in tokens(words):
        if token.startswith("@"):
            raise Usage(f"{token}: a parameter file cannot be fixed; give its options as words")
        option = option_named(token, table)
        if option is None:
            raise Usage(f"{token}: not an option of the program (-Lvalue or --name=value)")
        names.add(option[1])
    return names


def baselines(texts):
    found = {}
    for text in texts:
        name, equals, words = text.partition("=")
        if not equals or not grid.PROGRAM_NAME.fullmatch(name):
            raise Usage(f'--baseline {text}: expected NAME="WORDS", NAME of letters, digits, '
                        "'.', '_' or '-'")
        if name in found or name in ("tuned", "defaults"):
            raise Usage(f"--baseline {text}: the name {name} is taken")
        found[name] = shlex.split(words)
    return found


def single_instances(files):
    """Every instance of the files: (file, number within it, the instance)."""
    return [(path, number, instance) for path in files
            for number, instance in enumerate(read_instances(path), 1)]


def refuse_overlap(train, test):
    """Training and test instances must differ: the same data in two files is one instance."""
    seen = {(i.capacity, tuple(i.items)): (path, number) for path, number, i in train}
    for path, number, instance in test:
        twin = seen.get((instance.capacity, tuple(instance.items)))
        if twin:
            raise Usage(f"{path} instance {number} is also training instance {twin[1]} of "
                        f"{twin[0]}: the test must be on instances the tuning never saw")


def irace_launcher():
    """irace's command, found through R where the package put it."""
    if shutil.which("Rscript") is None:
        raise Unavailable("R not found: install it with apt-get install r-base-core r-cran-irace")
    found = subprocess.run(["Rscript", "-e", 'cat(system.file("bin", "irace", package="irace"))'],
                           capture_output=True, text=True)
    place = found.stdout.strip()
    if found.returncode != 0 or not place or not os.access(place, os.X_OK):
        raise Unavailable("irace not found in R's library: install it with apt-get install "
                          "r-cran-irace")
    return place


def program_place(arguments):
    if arguments.program:
        name, place = grid.parse_program(arguments.program, experiment.find_program_or_none)
        return name, place
    place = experiment.find_program(None, "knapsack")
    if place is None:
        raise Unavailable("the knapsack program was not found beside this tool, in its build "
                          "tree or on PATH; name it with --program")
    return "knapsack", place


# --- a new tuning -------------------------------------------------------------------------------

def new_tuning(arguments, stopper):
    if not arguments.output:
        raise Usage("no result directory given (-o DIR)")
    output = Path(arguments.output)
    if output.exists() and any(output.iterdir()):
        hint = f" (to go on with it: --resume {output})" if (output / tune_runner.STATE).exists() \
            else ""
        raise Usage(f"{output}: exists and is not empty; name another result directory{hint}")
    if arguments.forbidden and not arguments.space:
        raise Usage("--forbidden goes with --space")
    if arguments.free_stop and arguments.evaluations:
        raise Usage("--evaluations and --free-stop exclude each other")
    if arguments.mkp and arguments.free_stop:
        raise Usage("--free-stop does not go with --mkp: the lab's MKP runs stop at the budget")
    name, program = program_place(arguments)
    options = space.program_options(program)
    if arguments.mkp:
        options = tune_mkp.with_long_options(options, program)
    fixed = option_names(arguments.options, options)
    evaluations = None if arguments.free_stop else arguments.evaluations or DEFAULT_EVALUATIONS
    if arguments.mkp:
        tune_mkp.refuse_own(fixed)
        parameters = tune_mkp.parameters(fixed, evaluations)
    elif evaluations and fixed & set(space.STOP_OPTIONS):
        raise Usage("the evaluation budget sets -E, -F and -G; drop them or give --free-stop")
    else:
        parameters = space.parameters(options, fixed, evaluations, arguments.free_stop)
    if arguments.space_only:
        output.mkdir(parents=True, exist_ok=True)
        write_space(output, parameters)
        print(f"knapsack-tune: the space is in {output / 'parameters.txt'} and "
              f"{output / 'forbidden.txt'}", file=sys.stderr)
        return None
    if not arguments.train or not arguments.test:
        raise Usage("give the training instances (--train) and the test instances (--test)")
    if not arguments.budget:
        raise Usage("give the budget of runs (--budget RUNS)")
    read = tune_mkp.instances if arguments.mkp else single_instances
    train, test = read(arguments.train), read(arguments.test)
    refuse_overlap(train, test)
    compared = baselines(arguments.baseline)
    if arguments.slurm:
        slurm.require_commands()
    launcher = irace_launcher()
    experiment.require("faketime", "faketime")
    if not arguments.slurm:  # the validation's runner here; on Slurm, a job array
        experiment.require("parallel", "parallel")
    optimum = None if arguments.mkp else experiment.optimum_program(
        argparse.Namespace(no_optimum=False, optimum=arguments.optimum))
    state = {
        "program_name": name, "program": "inputs/program", "program_path": str(program),
        "fixed": arguments.options, "evaluations": evaluations,
        "budget": arguments.budget, "train": arguments.train, "test": arguments.test,
        "repetitions": arguments.repetitions or DEFAULT_REPETITIONS, "baselines": compared,
        "run_limit": arguments.run_limit or RUN_LIMIT,
        "optimum_program": str(optimum) if optimum else None,
        "seed": arguments.seed, "given_space": bool(arguments.space), "instances": {},
        "optima": {}, "phase": "tuning", "mkp": arguments.mkp,
    }
    refuse_words(state, program, compared)
    output.mkdir(parents=True, exist_ok=True)
    (output / "inputs" / "train").mkdir(parents=True)
    shutil.copy2(program, output / "inputs" / "program")
    listing = write_training(output, train, state)
    if optimum:
        paths = [output / p for p in listing]
        proven = experiment.optima(optimum, paths, [p.read_bytes() for p in paths])
        state["optima"] = {listing[n - 1]: value for (n, _), value in proven.items()}
    if stopper.received:  # the optima may have been cut short: nothing is kept
        shutil.rmtree(output, ignore_errors=True)
        raise runner.Interrupted(stopper.received)
    write_race_space(output, arguments, parameters)
    first = book(output, arguments.budget, arguments.first_second)
    state["seed"] = arguments.seed or first % 2147483647 or 1
    save_state(output, state)
    (output / "command.txt").write_text(shlex.join(["knapsack-tune", *sys.argv[1:]]) + "\n")
    print(f"knapsack-tune: {len(listing)} training instances, {len(test)} test instances, "
          f"a budget of {arguments.budget} runs from clock second {first}; results in {output}",
          file=sys.stderr)
    return output, state, launcher


def write_training(output, train, state):
    """Each training instance alone in a file, as irace's instance; returns their names."""
    listing = []
    for index, (path, number, instance) in enumerate(train, 1):
        relative = f"inputs/train/{index}.txt"
        text = tune_mkp.instance_text(instance) if state["mkp"] else instance_text(instance)
        (output / relative).write_text(text)
        state["instances"][relative] = {"file": path, "number": number}
        listing.append(relative)
    (output / "instances.txt").write_text("".join(f"{line}\n" for line in listing))
    return listing


def write_race_space(output, arguments, parameters):
    """The space irace races: the user's files, or the one made with the defaults as the first
    candidate."""
    if not arguments.space:
        write_space(output, parameters)
        (output / "defaults.txt").write_text(space.defaults_text(parameters))
        return
    copy_given(arguments.space, output / "parameters.txt")
    if arguments.forbidden:
        copy_given(arguments.forbidden, output / "forbidden.txt")
    else:
        (output / "forbidden.txt").write_text("")


def refuse_words(state, program, compared):
    """The program checks the defaults' and the baselines' words before anything is made."""
    settings = [grid.Setting("defaults", "p", run_words(state, []), {})]
    settings += [grid.Setting(name, "p", run_words(state, words), {})
                 for name, words in compared.items()]
    refused = checks.refusals(settings, {"p": program}, None)
    for setting, message in refused:
        warn(f"the program refuses the options {shlex.join(setting.words)}:\n  {message}")
    if refused:
        raise experiment.Refused()


def setting_words(state, words):
    return tune_runner.words_for(state, words)


def run_words(state, words):
    """The words a run is given: on MKP files its copy of the file first."""
    return tune_mkp.run_words(state, setting_words(state, words))


def instance_text(instance):
    lines = [f"{len(instance.items)} {instance.capacity}"]
    lines += [f"{value} {weight}" for value, weight in instance.items]
    return "\n".join(lines + ["0 0"]) + "\n"


def copy_given(path, destination):
    try:
        destination.write_bytes(Path(path).read_bytes()[: 1024 * 1024])
    except OSError as error:
        raise InputError(f"{path}: cannot read: {error.strerror}") from None


def write_space(output, parameters):
    (output / "parameters.txt").write_text(space.parameters_text(parameters))
    (output / "forbidden.txt").write_text(space.forbidden_text(parameters))


def book(output, count, first):
    """The tuning's seconds, booked in the machine's record like an experiment's."""
    start = experiment.book_seconds(count, output, first)
    (output / tune_seconds.BOOKED).write_text(f"{start}\t{start + count - 1}\n")
    (output / tune_seconds.SECONDS).write_text("")
    return start


def save_state(output, state):
    temporary = output / (tune_runner.STATE + ".part")
    temporary.write_text(json.dumps(state, indent=1) + "\n")
    temporary.replace(output / tune_runner.STATE)


# --- irace --------------------------------------------------------------------------------------

def scenario_text(output, state, jobs, recovery):
    here = output.resolve()
    lines = {
        "parameterFile": here / "parameters.txt", "forbiddenFile": here / "forbidden.txt",
        "trainInstancesDir": "", "trainInstancesFile": here / "instances.txt",
        "targetRunner": here / "irace" / "target-runner", "execDir": here,
        "logFile": here / LOG, "maxExperiments": state["budget"], "seed": state["seed"],
        "parallel": jobs if jobs > 1 else 0, "deterministic": 0,
    }
    if not state["given_space"]:
        lines["configurationsFile"] = here / "defaults.txt"
    if (output / "forbidden.txt").stat().st_size == 0:
        del lines["forbiddenFile"]
    if recovery:
        lines["recoveryFile"] = here / RECOVERY
    return "".join(f"{key} = {value!r}\n" if isinstance(value, int) else
                   f"{key} = {r_string(value)}\n" for key, value in lines.items()) + \
        BATCH.replace("SECONDS", r_string(here / "irace" / "seconds"))


def r_string(value):
    """The text as an R string, whatever quotes or backslashes a path holds."""
    return '"' + str(value).replace("\\", "\\\\").replace('"', '\\"') + '"'


# irace's own parallel mode (mclapply over the batch, at most `parallel` at once), after the
# batch's seconds are handed out in irace's order: parallel runs start in an order of their
# own, which would otherwise decide which run gets which second.
BATCH = """targetRunnerParallel = function(experiments, exec.target.runner, scenario,
                                target.runner) {
  keys <- vapply(experiments, function(e) paste0("c", e$id.configuration, "-i", e$id.instance,
                                                 "-s", e$seed), "")
  status <- system2(SECONDS, keys)  # which quotes the command for the shell
  if (status != 0) stop("the runs' clock seconds could not be handed out (status ", status, ")")
  # irace names no target runner of its own once it is given this function: its default one,
  # which calls the script targetRunner names.
  run <- function(e) exec.target.runner(e, scenario = scenario,
                                        target.runner = irace::target.runner.default)
  output <- if (scenario$parallel > 1) {
    parallel::mclapply(experiments, run, mc.preschedule = FALSE, mc.cores = scenario$parallel)
  } else lapply(experiments, run)
  broken <- vapply(output, function(o) is.null(o) || inherits(o, "try-error"), TRUE)
  if (any(broken)) stop("a run's process of the race failed: ", unique(unlist(output[broken])))
  output
}
"""


SCRIPT = """#!{python}
# {what}
import sys
sys.path.insert(0, {package!r})
sys.dont_write_bytecode = True
from knapsack_study.{module} import {function}
{function}()
"""


def write_script(path, what, module, function):
    """A script of the tuning calling one of the package's functions, with the package where it
    is now."""
    path.write_text(SCRIPT.format(python=sys.executable, what=what,
                                  package=str(Path(__file__).resolve().parent.parent),
                                  module=module, function=function))
    path.chmod(0o755)


def prepare_irace(output, state, jobs):
    """irace's files, made again at each start so that a moved directory still works."""
    folder = output / "irace"
    folder.mkdir(exist_ok=True)
    if (output / LOG).exists():  # irace recovers from a copy: it writes its log anew
        (output / LOG).replace(output / RECOVERY)
    recovery = (output / RECOVERY).exists()
    if recovery and not iterations_done(output / RECOVERY):
        # irace saves its log before the first iteration too, and cannot recover from that
        # one: the race starts again, its runs answered from their records.
        (output / RECOVERY).unlink()
        recovery = False
    (folder / "scenario.txt").write_text(scenario_text(output, state, jobs, recovery))
    write_script(folder / "target-runner", "irace's target runner of this tuning: one "
                 "configuration on one instance.", "tune_runner", "main")
    write_script(folder / "seconds", "The clock seconds of a batch of runs, in irace's order.",
                 "tune_seconds", "hand_out_seconds")
    return folder / "scenario.txt"


def iterations_done(log):
    counted = subprocess.run(["Rscript", "-e", "load(commandArgs(TRUE)[1]); "
                              "cat(length(iraceResults$allElites))", str(log)],
                             capture_output=True, text=True)
    return counted.returncode == 0 and counted.stdout.strip() not in ("", "0")


class Stopper:
    """Ctrl-C, SIGTERM and SIGHUP stop the child running (irace and every run of it, or the
    validation), once; the tool then tidies up and ends with status 4."""

    def __init__(self):
        self.received = None
        self.child = None
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(number, self.handle)

    def handle(self, number, _frame):
        if self.received is None:
            self.received = signal.Signals(number).name
            self.received_at = time.monotonic()
            self.stop_child()

    def stop_child(self):
        if self.child is not None:
            try:
                os.killpg(self.child.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass

    def run(self, command, cwd, stdout, stderr=None, environment=None):
        """Runs the command in a session of its own to its end; returns its status."""
        if self.received:
            return None
        self.child = subprocess.Popen(command, cwd=cwd, stdout=stdout, stderr=stderr,
                                      stdin=subprocess.DEVNULL, env=environment,
                                      start_new_session=True,
                                      preexec_fn=runner.stop_with_the_tool)
        while True:
            try:
                status = self.child.wait(timeout=0.5)
                break
            except subprocess.TimeoutExpired:
                if self.received and time.monotonic() - self.received_at > STOP_WAIT:
                    os.killpg(self.child.pid, signal.SIGKILL)
        self.wait_for_group(self.child.pid)
        return status

    @staticmethod
    def wait_for_group(group):
        """Waits for the rest of the child's session (irace's workers, the runs tidying up after
        a signal) to end, so that nothing of it outlives the tool; kills what will not."""
        deadline = time.monotonic() + STOP_WAIT
        while True:
            try:
                os.killpg(group, signal.SIGKILL if time.monotonic() > deadline else 0)
            except ProcessLookupError:
                return
            time.sleep(0.05)


def race(output, state, launcher, jobs, stopper):
    scenario = prepare_irace(output, state, jobs)
    # R's temporary folders too stay inside, where they are removed whatever the end.
    temporary = output / "irace" / "tmp"
    temporary.mkdir(exist_ok=True)
    try:
        with open(output / "irace.log", "ab") as log:
            status = stopper.run([launcher, "--scenario", str(scenario.resolve())], output, log,
                                 subprocess.STDOUT, {**os.environ, "TMPDIR": str(temporary)})
    finally:
        shutil.rmtree(temporary, ignore_errors=True)
        runner.sweep(output)  # what runs killed outright left, and faketime's memory of them
        sweep_faketime(output)
    if stopper.received:
        return False
    if status != 0:
        tail = (output / "irace.log").read_text(errors="replace").strip().splitlines()[-8:]
        raise IraceFailed("irace failed (status {}); the end of {}:\n  {}".format(
            status, output / "irace.log", "\n  ".join(tail)))
    (output / RECOVERY).unlink(missing_ok=True)
    return True


def sweep_faketime(output):
    """Removes the shared memory of every faketime of the tuning that is gone."""
    try:
        pids = (output / tune_runner.FAKETIME_PIDS).read_text().split()
    except OSError:
        return
    for pid in set(pids):
        if pid.isdigit() and not runner.is_faketime(pid):
            for name in (f"faketime_shm_{pid}", f"sem.faketime_sem_{pid}"):
                Path("/dev/shm", name).unlink(missing_ok=True)


class IraceFailed(Exception):
    pass


# --- what the race gives back -------------------------------------------------------------------

def extract(output):
    """irace's log as tables: its configurations, its experiments, the final elites."""
    folder = output / "irace"
    result = subprocess.run(["Rscript", "-e", EXTRACT, str(output / LOG), str(folder)],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise IraceFailed(f"cannot read irace's log {output / LOG}: {result.stderr.strip()}")
    ids = [int(line) for line in (folder / "elites.ids").read_text().split()]
    words = [line.split("\t") if line else [] for line in
             (folder / "elites.words").read_text().splitlines()]
    return list(zip(ids, words))


def records(output):
    """The runs irace's log holds, each with its iteration and irace's number of its (instance,
    seed) pair; a run replayed after a resume is the one of its record."""
    folder = output / "irace"
    pairs = {(int(row["instance_id"]), int(row["seed"])): int(row["race_instance"])
             for row in read_csv(folder / "pairs.csv")}
    iterations = {(int(row["configuration"]), int(row["instance"])): int(row["iteration"])
                  for row in read_csv(folder / "race.csv")}
    found = []
    for path in sorted((output / tune_runner.RECORDS).glob("*.json")):
        record = json.loads(path.read_text())
        place = pairs.get((record["instance_id"], record["seed"]))
        iteration = iterations.get((record["configuration"], place))
        if iteration is not None:
            found.append(dict(record, race_instance=place, iteration=iteration))
    found.sort(key=lambda r: (r["second"], r["configuration"]))
    return found


def read_csv(path):
    with open(path, newline="") as stream:
        return list(csv.DictReader(stream))


def write_tables(output, state, elites):
    runs = records(output)
    rows = [{**{c: r.get(c, "") for c in RUN_COLUMNS}, "options": shlex.join(r["words"]),
             "cost": "" if r["cost"] is None else r["cost"]} for r in runs]
    whole_file.write_csv(output / "runs.csv", RUN_COLUMNS, rows)
    whole_file.write_csv(output / "failures.csv", RUN_COLUMNS,
                         [row for row in rows if row["status"] == "failed"])
    lines = ["# The elite configurations irace found, best first: the program's words, ready to "
             "paste", "# (the budget's stop words first, then the fixed options, then the tuned "
             "ones)."]
    costs = {}
    for r in runs:
        if r["cost"] is not None:
            costs.setdefault(r["configuration"], []).append(r["cost"])
    for rank, (ident, words) in enumerate(elites, 1):
        mean = sum(costs.get(ident, [0])) / max(1, len(costs.get(ident, [])))
        lines.append(f"# {rank}: configuration {ident}, {len(costs.get(ident, []))} training "
                     f"runs, mean cost {mean:.6g}")
        lines.append(shlex.join(setting_words(state, words)))
    temporary = output / "elites.txt.part"
    temporary.write_text("\n".join(lines) + "\n")
    temporary.replace(output / "elites.txt")
    return runs


# --- validation ---------------------------------------------------------------------------------

def validation_settings(state, elites):
    """The settings the validation compares: the best elite, the defaults, the baselines."""
    settings = {"tuned": setting_words(state, elites[0][1]), "defaults": setting_words(state, [])}
    for name, words in state["baselines"].items():
        settings[name] = setting_words(state, words)
    return settings


def validate(output, state, elites, arguments, stopper):
    """Runs the study of each instance set (test, then training), or goes on with it; on Slurm
    with --no-wait, submits both and says so (Submitted)."""
    settings = validation_settings(state, elites)
    (output / "validation").mkdir(exist_ok=True)
    tool = Path(sys.argv[0]).resolve().parent / "knapsack-experiment"
    if not tool.exists():
        raise Unavailable(f"knapsack-experiment not found beside {sys.argv[0]}: the validation "
                          "needs it")
    submitted = []
    for which, files in (("test", state["test"]), ("train", state["train"])):
        folder = output / "validation" / which
        done = state.setdefault("validated", [])
        if which in done:
            continue
        if (folder / experiment.STATE).exists():
            command = [sys.executable, str(tool), "--resume", str(folder)]
        else:
            # Every setting gets the same seconds for a file and repetition (common random
            # numbers), and is tested against the tuned one.
            command = [sys.executable, str(tool), "-r", str(state["repetitions"]), "-o",
                       str(folder), "--knapsack", str((output / state["program"]).resolve()),
                       "--common-seconds", "--control", "tuned"]
            command += ["--mkp"] if state.get("mkp") else []
            command += [f"--setting={name}={shlex.join(words)}"
                        for name, words in settings.items()]
            if state["optimum_program"]:
                command += ["--optimum", state["optimum_program"]]
            else:
                command.append("--no-optimum")
            command += [os.path.abspath(path) for path in files]
        if arguments.jobs:
            command += ["-j", str(arguments.jobs)]
        if "slurm" in state:
            command += tune_slurm.experiment_words(state, arguments)
        tables = table_identity(folder)
        terminal = output / "validation" / f"{which}.txt"
        with open(terminal, "ab") as stream:
            status = stopper.run(command, output, stream)
        if stopper.received:
            return False
        study_ended(status, which, terminal, output, "slurm" in state)
        if "slurm" in state and arguments.no_wait and table_identity(folder) == tables:
            submitted.append(which)  # its tasks are in the queue: no tables yet
            continue
        done.append(which)
        save_state(output, state)
    if submitted:
        raise slurm.Submitted(f"the validation on the {' and '.join(submitted)} instances is "
                              f"submitted; when its tasks have ended, knapsack-tune --collect "
                              f"{output} writes the page")
    return True


def study_ended(status, which, terminal, output, on_slurm):
    """The validation study's status as the tuning's end: on Slurm it may have been cut short,
    or Slurm may not have answered."""
    where = f"the validation study on the {which} instances"
    if status == experiment.EXIT_INTERRUPTED and on_slurm:
        raise tune_slurm.EndedEarly(f"Slurm ended {where} before it did (see {terminal}); "
                                    f"knapsack-tune --collect {output} goes on with it")
    if status == slurm.EXIT_CONTROLLER_GONE:
        raise slurm.ControllerGone(f"Slurm's controller did not answer {where} (see "
                                   f"{terminal}); knapsack-tune --collect {output} goes on "
                                   "once it answers")
    if status not in (0, 3):
        raise IraceFailed(f"{where} failed (status {status}); see {terminal}")


def table_identity(folder):
    """Which runs.csv the study holds now: the experiment writes its tables anew under a new
    name, so another file means it wrote them."""
    try:
        found = (folder / "runs.csv").stat()
    except OSError:
        return None
    return found.st_ino, found.st_mtime_ns, found.st_size


# --- the command --------------------------------------------------------------------------------

def resumed(arguments):
    given = [name for name, value in (
        ("--train", arguments.train), ("--test", arguments.test), ("--budget", arguments.budget),
        ("-o", arguments.output), ("--program", arguments.program),
        ("--baseline", arguments.baseline), ("--space", arguments.space),
        ("--evaluations", arguments.evaluations), ("--free-stop", arguments.free_stop),
        ("-r", arguments.repetitions), ("--first-second", arguments.first_second is not None),
        ("--run-limit", arguments.run_limit), ("--seed", arguments.seed),
        ("--optimum", arguments.optimum), ("--forbidden", arguments.forbidden),
        ("--space-only", arguments.space_only), ("--mkp", arguments.mkp),
        ("--slurm", arguments.slurm),
        ("options after --", arguments.given_options)) if value]
    if given:
        raise Usage(f"--resume takes the tuning as it was begun: drop {', '.join(given)}")
    output = Path(arguments.resume)
    try:
        state = tune_runner.load_state(output)
    except OSError:
        raise Usage(f"{output}: not a tuning's result directory (no {tune_runner.STATE})") \
            from None
    except ValueError:
        state = None
    if not isinstance(state, dict) or not STATE_KEYS <= state.keys() or \
            state["phase"] not in ("tuning", "validation", "done"):
        raise Usage(f"{output}/{tune_runner.STATE}: not a tuning's record")
    print(f"knapsack-tune: resuming {output}", file=sys.stderr)
    return output, state, irace_launcher() if state["phase"] == "tuning" else None


# What a tuning's record must hold for --resume to go on with it.
STATE_KEYS = {"program", "fixed", "evaluations", "budget", "train", "test",
              "repetitions", "baselines", "run_limit", "optimum_program", "seed", "given_space",
              "instances", "optima", "phase"}


def main(stopper):
    arguments = command_line(sys.argv[1:])
    begun = resumed(arguments) if arguments.resume else new_tuning(arguments, stopper)
    if begun is None:
        return 0
    output, state, launcher = begun
    output = output.resolve()
    # One tool at a time: two following one Slurm job would each submit the race again.
    directory_lock.take(output)
    jobs = arguments.jobs or os.cpu_count() or 1
    if arguments.slurm:
        tune_slurm.take(state, arguments, jobs)
        save_state(output, state)
    elif "slurm" in state:
        tune_slurm.take(state, arguments, jobs)  # -j, --time, ... given again
    else:
        slurm.need_slurm(arguments)
    if state["phase"] == "tuning":
        if "slurm" in state:
            finished = tune_slurm.race(output, state, arguments, stopper, save_state)
        else:
            finished = race(output, state, launcher, jobs, stopper)
        if not finished:
            return interrupted(output, stopper, "slurm" not in state)
        state["phase"] = "validation"
        save_state(output, state)
    elites = extract(output)
    runs = write_tables(output, state, elites)
    if not elites:
        raise IraceFailed("irace returned no elite configuration")
    refused = checks.refusals([grid.Setting("tuned", "p", run_words(state, elites[0][1]),
                                            {})], {"p": output / state["program"]}, None)
    if refused:
        raise IraceFailed(f"the program refuses the tuned words: {refused[0][1]}")
    failed = [r for r in runs if r["status"] == "failed"]
    if failed:
        warn(f"{len(failed)} of {len(runs)} runs failed; irace dropped their configurations "
             f"(failures.csv says why)")
    print(f"knapsack-tune: tuned after {len(runs)} runs: "
          f"{shlex.join(setting_words(state, elites[0][1]))}", file=sys.stderr)
    if not validate(output, state, elites, arguments, stopper):
        return interrupted(output, stopper, "slurm" not in state)
    state["phase"] = "done"
    save_state(output, state)
    page = tune_page.write_page(output, state, elites, runs)
    print(f"knapsack-tune: the elites in {output / 'elites.txt'}, the evidence on {page}",
          file=sys.stderr)
    return 0


def interrupted(output, stopper, here=True):
    """Status 4 after a signal; what runs here left is removed (on Slurm the job removes what
    its runs left, and may still run when Slurm could not say)."""
    if here:
        runner.sweep(output)
    warn(f"interrupted by {stopper.received}; irace's recovery file is kept: go on with "
         f"knapsack-tune --resume {shlex.quote(str(output))}")
    return EXIT_INTERRUPTED


def run():
    stopper = Stopper()
    run_command("knapsack-tune", lambda: main(stopper), [
        (grid.GridError, EXIT_USAGE, str),
        (experiment.Refused, EXIT_USAGE, lambda _: "nothing ran"),
        (InputError, EXIT_BAD_INPUT, str),
        (Unavailable, EXIT_UNAVAILABLE, str),
        (IraceFailed, EXIT_IRACE_FAILED, str),
        (tune_slurm.JobFailed, EXIT_IRACE_FAILED, str),
        (tune_slurm.EndedEarly, EXIT_INTERRUPTED, str),
        (slurm.Submitted, 0, str),
        (slurm.NotShared, EXIT_CANNOT_WRITE, str),
        (slurm.SlurmError, EXIT_UNAVAILABLE, str),
        (slurm.ControllerGone, slurm.EXIT_CONTROLLER_GONE, str),
        (directory_lock.Busy, directory_lock.EXIT_BUSY, str),
        (runner.Interrupted, EXIT_INTERRUPTED,
         lambda name: f"interrupted by {name} before the tuning began; nothing was kept"),
        (seconds.PastLastSecond, EXIT_USAGE,
         lambda _: "the clock seconds would pass 4294967295; start earlier"),
        (OSError, EXIT_CANNOT_WRITE, cannot_write),
    ])
