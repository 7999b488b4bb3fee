"""An experiment's runs on a Slurm cluster: one job array on a result directory the nodes share,
each task a slice of the job list run one after another with the run script of local runs, and
each run recorded the moment it ends, so a task stopped at any point loses only the run in flight.

Progress comes from squeue and from the tasks' own records (a cluster need not keep accounting
that sacct could read); both are merged into the experiment's job log, which the tables are
made from as after a local run. Every Slurm command has a time limit, and a controller that
stays silent ends the wait after a bound, leaving the tasks and their records to --collect."""

import argparse
import json
import math
import re
import shutil
import subprocess
import sys
import time

from . import whole_file
from .command import Unavailable, Usage

FOLDER = "slurm"  # in the result directory: the task script, the slices, the tasks' records
SETTINGS = "settings.json"
TASK_SECONDS = 300  # a task's slice lasts about this long ...
SHORTEST_TASK = 60  # ... or, spread over -j tasks, at least this long
MAX_TASKS = 1000  # Slurm's default MaxArraySize (1001) allows task numbers 0 to 1000
CHECK_RUNS, CHECK_SECONDS = 5, 30  # what the check task may run to time the runs
POLL_FIRST, POLL_LAST = 0.5, 15.0  # seconds between looks at the queue, growing
CANCEL_WAIT = 300  # seconds for cancelled tasks to leave the queue (Slurm's KillWait and more)
# A Slurm command that has not answered by then counts as a controller not answering. Slurm's
# own commands give up on a controller they cannot reach after some 10 s; sbatch retries a
# controller too busy to take the job for longer.
LOOK_WAIT, SUBMIT_WAIT = 30, 120
CANCEL_ASK = 10  # scancel after a signal: the tool is to end promptly, answered or not
CONTROLLER_WAIT = 600  # default seconds without an answer from the controller before giving up
# Try again later, as for a result directory in use: --collect goes on once Slurm answers.
EXIT_CONTROLLER_GONE = 75
# sbatch options the tool sets itself; given again through --slurm-option they would break it.
OWN_OPTIONS = ("--array", "-a", "--output", "-o", "--error", "-e", "--chdir", "-D", "--parsable",
               "--wrap", "--open-mode", "--job-name", "-J", "--ntasks", "-n", "--cpus-per-task",
               "-c")

# One task: its slice of the job list, from line task * size + 1 on. A run recorded as finished
# (a requeued task starts again) is not run twice. Every run gets a folder of its own on the node
# (the run script makes it under the task's temporary folder), writes its output into the result
# directory, and once it has ended, one line in the task's record. A signal (scancel, a time limit,
# preemption) lets the run in flight stop as the run script stops it, and leaves it unrecorded.
TASK = """#!/bin/sh
top=$1 list=$2 size=$3 budget=${4:-0}
task=${SLURM_ARRAY_TASK_ID:-0} job=${SLURM_ARRAY_JOB_ID:-$SLURM_JOB_ID}
node=${SLURMD_NODENAME:-$(hostname)}
record="$top/slurm/progress/$job-$task"
mkdir -p "$top/slurm/progress" && echo "$node" > "$top/slurm/progress/reached-$job-$task" || exit 73
here=$(mktemp -d "${TMPDIR:-/tmp}/knapsack-task.XXXXXX" 2>/dev/null ||
  mktemp -d /tmp/knapsack-task.XXXXXX) || exit 70
trap 'rm -rf "$here"' EXIT
child= stopped=
stop() {
  stopped=1
  if [ -n "$child" ]; then kill -TERM "$child" 2>/dev/null; fi
}
trap stop HUP INT TERM
ln -s "$top/inputs" "$here/inputs" && cd "$here" || exit 70
first=$((task * size + 1))
sed -n "${first},$((first + size - 1))p" "$top/$list" > slice || exit 70
began_all=$(date +%s)
while IFS='	' read -r name second instance setting program; do
  if [ -e "$record" ] && grep -qF " $instance $name " "$record"; then continue; fi
  if [ "$budget" -gt 0 ] && [ $(($(date +%s) - began_all)) -ge "$budget" ]; then break; fi
  out="$top/runs/$name"
  rm -rf "$out" && mkdir -p "$out" || exit 73
  began=$(date +%s.%N)
  sh inputs/run-one "$second" "$instance" "$name" "$setting" "$program" \\
    > "$out/stdout" 2> "$out/stderr" &
  child=$!
  wait "$child"
  status=$?
  while kill -0 "$child" 2>/dev/null; do wait "$child"; status=$?; done
  child=
  if [ -n "$stopped" ]; then exit 143; fi
  runtime=$(awk "BEGIN { printf \\"%.3f\\", $(date +%s.%N) - $began }")
  printf '%s\\t%s\\t%s\\t%s\\t0\\t0\\t%s\\t0\\tsh inputs/run-one %s %s %s %s %s\\n' \\
    "$task" "$node" "$began" "$runtime" "$status" \\
    "$second" "$instance" "$name" "$setting" "$program" >> "$record" || exit 73
  if [ -n "$stopped" ]; then exit 143; fi
done < slice
"""


class Submitted(Exception):
    """--no-wait: the runs are submitted; the message says how to collect them."""


class NotShared(Exception):
    """A task cannot write into the result directory: the nodes do not share it."""


class SlurmError(Exception):
    """Slurm refused or failed a command; the message is Slurm's own."""


class ControllerGone(Exception):
    """Slurm's controller has not answered for the whole bounded wait. Its tasks may go on, so
    nothing is submitted again and no table is written; the records are kept for --collect."""


# What the options do for an experiment; a tuning says it of its race and validation.
EXPERIMENT_HELP = {
    "slurm": "submit the runs as one Slurm job array (the result directory must be on a file "
             "system the nodes share)",
    "time": "each task's time limit",
    "runs_per_task": "runs in each task (default: as many as last about five minutes, timed by "
                     "the check task)",
    "no_wait": "return once the runs are submitted; --collect writes the tables",
    "collect": "wait for the tasks of DIR, write the tables and submit what is left (the same "
               "as --resume DIR)",
}


def add_options(parser, positive, helps=EXPERIMENT_HELP):
    """The Slurm options; --runs-per-task where the tool has slices to size."""
    group = parser.add_argument_group("on a Slurm cluster")
    group.add_argument("--slurm", action="store_true", help=helps["slurm"])
    group.add_argument("--partition", help="the partition to submit to")
    group.add_argument("--time", type=time_limit, metavar="T",
                       help=f"{helps['time']}, in Slurm's form (minutes, MM:SS, HH:MM:SS, "
                            "D-HH, ...)")
    group.add_argument("--slurm-option", action="append", default=[], metavar="WORD",
                       help="a word for sbatch such as --account=proj, joined with = "
                            "(repeatable)")
    if "runs_per_task" in helps:
        group.add_argument("--runs-per-task", type=positive, metavar="N",
                           help=helps["runs_per_task"])
    group.add_argument("--no-wait", action="store_true", help=helps["no_wait"])
    group.add_argument("--collect", metavar="DIR", help=helps["collect"])
    group.add_argument("--controller-wait", type=positive, metavar="SECONDS",
                       help=f"how long Slurm's controller may not answer before the tool gives "
                            f"up with status {EXIT_CONTROLLER_GONE}, the jobs left as they are "
                            f"for --collect ({CONTROLLER_WAIT})")


TIME_FORMS = [  # Slurm's forms of a time limit, each part named
    r"(?P<m>\d+)", r"(?P<m>\d+):(?P<s>\d+)", r"(?P<h>\d+):(?P<m>\d+):(?P<s>\d+)",
    r"(?P<d>\d+)-(?P<h>\d+)", r"(?P<d>\d+)-(?P<h>\d+):(?P<m>\d+)",
    r"(?P<d>\d+)-(?P<h>\d+):(?P<m>\d+):(?P<s>\d+)",
]


def time_limit(text):
    """Slurm's time limit as given (passed on unchanged), checked and paired with its seconds."""
    for form in TIME_FORMS:
        match = re.fullmatch(form, text)
        if match:
            parts = {k: int(v) for k, v in match.groupdict().items() if v is not None}
            seconds = (parts.get("d", 0) * 86400 + parts.get("h", 0) * 3600
                       + parts.get("m", 0) * 60 + parts.get("s", 0))
            if seconds > 0:
                return [text, seconds]
    raise argparse.ArgumentTypeError(f"not a Slurm time limit (minutes, MM:SS, HH:MM:SS, D-HH, "
                                     f"D-HH:MM or D-HH:MM:SS, above 0): {text}")


SLURM_ONLY = ("partition", "time", "runs_per_task", "no_wait", "controller_wait")


def check_options(arguments):
    """--collect is --resume; the Slurm options need --slurm (or a Slurm experiment to resume)."""
    if arguments.collect:
        if arguments.resume:
            raise Usage("give --collect or --resume, not both")
        arguments.resume = arguments.collect
    if not arguments.slurm and not arguments.resume:
        need_slurm(arguments)
    if arguments.slurm and getattr(arguments, "sshlogin", None):
        raise Usage("give --slurm or -S, not both")
    for word in arguments.slurm_option:
        if word.split("=", 1)[0] in OWN_OPTIONS or re.match(r"-[aoeDJnc].", word):
            raise Usage(f"--slurm-option {word}: the tool sets this sbatch option itself")


def need_slurm(arguments):
    given = [f"--{name.replace('_', '-')}" for name in SLURM_ONLY
             if getattr(arguments, name, None)]
    given += ["--slurm-option"] if arguments.slurm_option else []
    if given:
        raise Usage(f"{', '.join(given)} need --slurm")


def chosen(output, arguments):
    """Whether the runs go to Slurm: asked for, or an experiment that began there (whose tasks
    may still run, so its runs stay there)."""
    began_there = (output / FOLDER / SETTINGS).exists()
    if began_there and arguments.sshlogin:
        raise Usage(f"{output} runs on Slurm: -S cannot be given with it")
    if not began_there and not arguments.slurm:
        need_slurm(arguments)
    return arguments.slurm or began_there


def require_commands():
    for name in ("sbatch", "squeue", "scancel"):
        if shutil.which(name) is None:
            raise Unavailable(f"{name} not found: --slurm needs Slurm's commands (apt-get install "
                              "slurm-client, or run on the cluster's login node)")


class Settings:
    """How this experiment uses Slurm, kept in the result directory so that --resume and
    --collect go on the same way: the sbatch words, the slice size, the jobs submitted."""

    def __init__(self, output):
        self.path = output / FOLDER / SETTINGS
        self.state = {"partition": None, "time": None, "options": [], "runs_per_task": None,
                      "concurrent": None, "run_seconds": None, "checked": False, "jobs": []}
        try:
            kept = json.loads(self.path.read_text())
        except FileNotFoundError:
            return
        except (OSError, ValueError) as error:
            raise Usage(f"{self.path}: not this tool's record of Slurm jobs ({error})") from None
        if not (isinstance(kept, dict) and kept.keys() == self.state.keys()
                and isinstance(kept["options"], list) and isinstance(kept["jobs"], list)
                and all(isinstance(job, dict) and str(job.get("job")).isdigit()
                        and isinstance(job.get("runs"), int) for job in kept["jobs"])):
            raise Usage(f"{self.path}: not this tool's record of Slurm jobs")
        self.state = kept

    def take(self, arguments):
        """Options given now override those the experiment was begun with."""
        before = self.sbatch_words()
        for key, value in (("partition", arguments.partition), ("time", arguments.time),
                           ("runs_per_task", arguments.runs_per_task),
                           ("concurrent", arguments.jobs)):
            if value is not None:
                self.state[key] = value
        if arguments.slurm_option:
            self.state["options"] = arguments.slurm_option
        if self.sbatch_words() != before:
            self.state["checked"] = False  # other nodes may not share the directory

    def save(self):
        whole_file.write(self.path, json.dumps(self.state, indent=1) + "\n")

    def sbatch_words(self):
        words = ["--requeue", "--ntasks=1", "--cpus-per-task=1", "--open-mode=append"]
        if self.state["partition"]:
            words.append(f"--partition={self.state['partition']}")
        if self.state["time"]:
            words.append(f"--time={self.state['time'][0]}")
        return words + self.state["options"]


def slice_size(settings, pending):
    """Runs per task: as given, else as many as last about TASK_SECONDS by the timed runs (half
    the time limit at most), spread over the -j tasks where each still lasts SHORTEST_TASK; never
    more tasks than an array may have."""
    size = settings.state["runs_per_task"]
    if size is None:
        each = max(settings.state["run_seconds"] or 1.0, 0.001)
        longest = TASK_SECONDS
        if settings.state["time"]:
            longest = min(longest, settings.state["time"][1] / 2)
        size = max(1, math.floor(longest / each))
        concurrent = settings.state["concurrent"]
        if concurrent:
            spread = math.ceil(pending / concurrent)
            size = min(size, max(spread, math.ceil(min(SHORTEST_TASK, longest) / each)))
    return min(max(size, math.ceil(pending / MAX_TASKS)), pending)


CONTROLLER_SILENT = ("Unable to contact slurm controller", "Socket timed out",
                     "Zero Bytes were transmitted", "Connection refused", "Connection timed out")


class Queue:
    """The Slurm commands, with the result directory as the tasks' working folder. Every command
    has a time limit and ends early when a signal arrives; a controller that answers none of
    them for `patience` seconds on end ends the wait (ControllerGone)."""

    def __init__(self, output, stopper, patience=None):
        self.output = output.resolve()
        self.stopper, self.patience = stopper, patience or CONTROLLER_WAIT
        self.silent_since, self.asked_at, self.last_word = None, None, ""

    def command(self, words, limit=LOOK_WAIT, stops=True):
        """Slurm's answer; SlurmError when it takes longer than `limit`, or when a signal comes
        meanwhile and the command `stops` (a submission runs on, so that its job is known and
        can be cancelled)."""
        received = self.stopper.received
        self.asked_at = time.monotonic()
        try:
            process = subprocess.Popen(words, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       text=True, stdin=subprocess.DEVNULL)
        except OSError as error:
            raise Unavailable(f"{words[0]}: cannot run: {error.strerror}") from None
        deadline = time.monotonic() + limit
        while True:
            try:
                stdout, stderr = process.communicate(timeout=0.1)
                return subprocess.CompletedProcess(words, process.returncode, stdout, stderr)
            except subprocess.TimeoutExpired:
                signalled = stops and self.stopper.received != received
                if signalled or time.monotonic() > deadline:
                    process.kill()
                    process.communicate()
                    raise SlurmError(f"{words[0]} stopped by {self.stopper.received}" if signalled
                                     else f"{words[0]} did not answer in {limit} s") from None

    def heard(self, answered, word=""):
        """Keeps count of how long the controller has said nothing, from the first question it
        left unanswered; past the patience, gives up."""
        if answered:
            self.silent_since = None
            return
        self.last_word = word or self.last_word
        if self.silent_since is None:
            self.silent_since = self.asked_at
        if time.monotonic() - self.silent_since >= self.patience:
            raise ControllerGone(f"Slurm's controller has not answered for {self.patience} s "
                                 f"({self.last_word})")

    def submit(self, sbatch_words, name, script, arguments, log="%j"):
        """The job's id, once sbatch has taken it."""
        words = ["sbatch", "--parsable", f"--job-name={name}", f"--chdir={self.output}",
                 f"--output={FOLDER}/logs/{log}.out", *sbatch_words, str(script),
                 *map(str, arguments)]
        try:
            result = self.command(words, SUBMIT_WAIT, stops=False)
        except SlurmError as error:
            raise ControllerGone(f"{error}: whether it took the job is unknown (squeue --name="
                                 f"{name} says, once it answers)") from None
        job = result.stdout.strip().split(";")[0]
        if result.returncode != 0 or not job.isdigit():
            said = result.stderr.strip() or result.stdout.strip()
            if any(word in said for word in CONTROLLER_SILENT):
                raise ControllerGone(f"sbatch could not reach Slurm's controller: {said}")
            raise SlurmError(f"sbatch refused the job: {said}")
        return job

    def submit_slices(self, settings, name, list_name, size, tasks=None, budget=0):
        """The runs of the list in slices of `size`, as one job array of `tasks` tasks at most
        -j at a time (or as one job)."""
        words, log = settings.sbatch_words(), "%j"
        if tasks is not None:
            limit = settings.state["concurrent"]
            words.append(f"--array=0-{tasks - 1}" + (f"%{limit}" if limit else ""))
            log = "%A_%a"
        return self.submit(words, name, self.output / FOLDER / "task",
                           [self.output, f"{FOLDER}/{list_name}", size, budget], log)

    def active(self, job):
        """(state, task) of every task of the job still queued or running; None when squeue
        cannot say now (ControllerGone when it has not for too long)."""
        try:
            result = self.command(["squeue", "-h", "-r", "-j", job, "-o", "%T %K"])
        except SlurmError as error:
            self.heard(False, str(error))
            return None
        if result.returncode != 0:
            if "Invalid job id" in result.stderr:
                self.heard(True)
                return []  # the controller has forgotten them: long ended
            self.heard(False, result.stderr.strip())
            return None
        self.heard(True)
        return [tuple(line.split()[:2]) for line in result.stdout.splitlines() if line.strip()]

    def ends(self, job):
        """How each task of an ended job ended, while the controller still keeps it."""
        try:
            result = self.command(["squeue", "-h", "-r", "--states=all", "-j", job,
                                   "-o", "%K %T"])
        except SlurmError:
            return {}
        if result.returncode != 0:
            return {}
        return dict(line.split()[:2] for line in result.stdout.splitlines() if line.strip())

    def cancel(self, job):
        """Asks once, briefly; whether Slurm took it."""
        try:
            return self.command(["scancel", job], CANCEL_ASK).returncode == 0
        except SlurmError:
            return False


def records(output, job="[0-9]*"):
    """The lines of every task's record (of one job's tasks): the runs that ended on the
    cluster."""
    lines = []
    for path in sorted((output / FOLDER / "progress").glob(f"{job}-[0-9]*")):
        text = path.read_text(errors="replace")
        lines += [line + "\n" for line in text.split("\n")[:-1]]  # a line cut short is no record
    return lines


def recorded(output, job):
    """The runs the job's tasks recorded as ended (a failed run run again is not done until its
    new record)."""
    names = set()
    for line in records(output, job):
        command = line.rstrip("\n").split("\t")[-1].split()
        if len(command) >= 3:
            names.add(command[-3])
    return names


def merge(output):
    """The runs the tasks recorded, added to the job log, which is written whole."""
    log = output / "joblog"
    known = log.read_text(errors="replace") if log.exists() else ""
    seen = set(known.splitlines(keepends=True))
    new = [line for line in records(output) if line not in seen]
    if new:
        whole_file.write(log, known + "".join(dict.fromkeys(new)))


def run_seconds(lines):
    times = []
    for line in lines:
        fields = line.split("\t")
        try:
            times.append(float(fields[3]))
        except (IndexError, ValueError):
            pass
    return sum(times) / len(times) if times else None


def runs(count):
    return f"{count} run{'s' * (count != 1)}"


def write_task_files(output):
    folder = output / FOLDER
    (folder / "logs").mkdir(parents=True, exist_ok=True)
    (folder / "progress").mkdir(exist_ok=True)
    whole_file.write(folder / "task", TASK)


def say(message, end="\n", tool="knapsack-experiment"):
    print(f"{tool}: {message}", file=sys.stderr, end=end, flush=True)


class Waiting:
    """Waits for a job to leave the queue, showing its tasks' states and the runs done; a signal
    meanwhile cancels it and waits until it is gone."""

    tool = "knapsack-experiment"

    def __init__(self, queue, output, stopper, total):
        self.queue, self.output, self.stopper, self.total = queue, output, stopper, total
        self.shown = None
        self.looked_at = set()  # records already looked at for runs that ended abnormally

    def say(self, message, end="\n"):
        say(message, end, self.tool)

    def name_failures(self, lines):
        """The results as they come: a run that did not end as the program ends is named at
        once, so a study going wrong can be stopped early."""
        from .experiment import NORMAL_STATUS  # the command's module, loaded before this runs

        for line in lines:
            if line in self.looked_at:
                continue
            self.looked_at.add(line)
            fields = line.rstrip("\n").split("\t")
            if len(fields) >= 9 and fields[6] != str(NORMAL_STATUS):
                self.finish_line()
                self.shown = None
                self.say(f"run {fields[8].split()[-3]} ended with status {fields[6]} on "
                         f"{fields[1]}")

    def look(self, job):
        """The job's tasks still queued or running, None when Slurm cannot say now."""
        try:
            return self.queue.active(job)
        except ControllerGone as gone:
            self.finish_line()
            raise ControllerGone(
                f"{gone}: Slurm job {job} may still be queued or running, and what its tasks "
                f"recorded is kept; {self.tool} --collect {self.output} goes on once it "
                "answers") from None

    def answer(self, job):
        """The job's tasks once Slurm says; None when a signal came first."""
        while True:
            tasks = self.look(job)
            if tasks is not None or self.stopper.received:
                return tasks
            self.sleep(POLL_FIRST)

    def until_ended(self, job):
        """True once no task of the job is queued or running. False when after a signal Slurm
        would not cancel it or say whether its tasks have ended: the tool then ends all the
        same, promptly, and says so (the tasks may go on; --collect waits for them)."""
        pause, cancelled_at = POLL_FIRST, None
        while True:
            if self.stopper.received and cancelled_at is None:
                if not self.queue.cancel(job):
                    return self.left_behind(job, "Slurm did not take scancel")
                cancelled_at = time.monotonic()
                self.say(f"{self.stopper.received}: cancelled Slurm job {job}")
            tasks = self.look(job)
            if tasks == []:
                self.finish_line()
                self.name_failures(self.progress(job)[0])
                return True
            if tasks is not None:
                self.show(job, tasks)
            elif cancelled_at is not None:
                return self.left_behind(job, "Slurm does not say whether its tasks have ended")
            if cancelled_at is not None and time.monotonic() - cancelled_at > CANCEL_WAIT:
                self.finish_line()
                self.say(f"Slurm job {job} still in the queue {CANCEL_WAIT} s after scancel; "
                         "the tool ends all the same")
                return False
            self.sleep(POLL_FIRST if cancelled_at else pause)
            pause = min(pause * 1.5, POLL_LAST)

    def left_behind(self, job, why):
        self.finish_line()
        self.say(f"{self.stopper.received}: Slurm job {job} may go on ({why}): scancel {job} "
                 f"once Slurm answers, or {self.tool} --collect {self.output} waits for it")
        return False

    def sleep(self, seconds):
        end = time.monotonic() + seconds
        received = self.stopper.received
        while time.monotonic() < end and self.stopper.received == received:
            time.sleep(0.1)

    def progress(self, job):
        """The records of the runs the job's tasks ended, and how many runs those are."""
        ended = records(self.output, job)
        return ended, len(ended)

    def show(self, job, tasks):
        states = {}
        for state, _ in tasks:
            states[state.lower()] = states.get(state.lower(), 0) + 1
        ended, count = self.progress(job)
        self.name_failures(ended)
        done = f"{count} of {self.total} runs done; " if self.total else ""
        line = (f"job {job}: {done}tasks "
                + ", ".join(f"{count} {state}" for state, count in sorted(states.items())))
        if line == self.shown:
            return
        if sys.stderr.isatty():
            self.say(line + "\033[K", end="\r")
        else:
            self.say(line)
        self.shown = line

    def finish_line(self):
        if self.shown and sys.stderr.isatty():
            print(file=sys.stderr)


def attach(output, stopper, arguments):
    """Before a resumed experiment goes on: waits for the tasks it submitted that are still
    queued or running, so nothing runs twice (with --no-wait, says how far they are instead).
    Only the last job can be: each is submitted once the one before has ended. While Slurm
    cannot say, nothing goes on."""
    settings = Settings(output)
    if not settings.state["jobs"]:
        return
    queue = Queue(output, stopper, arguments.controller_wait)
    last = settings.state["jobs"][-1]
    waiting = Waiting(queue, output, stopper, last["runs"])
    tasks = waiting.answer(last["job"])
    if tasks is None:
        return  # a signal: the experiment stops before it submits anything
    if tasks:
        if arguments.no_wait:
            waiting.show(last["job"], tasks)
            raise Submitted(f"Slurm job {last['job']} of {output} is still in the queue; "
                            f"knapsack-experiment --collect {output} again writes the tables")
        say(f"waiting for Slurm job {last['job']} of {output}, still in the queue")
        if not wait_for(waiting, last["job"]):
            return
    merge(output)
    ended = early_ends(queue, last["job"]) if not stopper.received else ""
    if ended:
        say(f"Slurm job {last['job']}: tasks ended {ended}; what they left is submitted again")


def wait_for(waiting, job):
    """Waits as Waiting does; what the tasks recorded goes into the job log however it ends."""
    try:
        return waiting.until_ended(job)
    finally:
        merge(waiting.output)


def early_ends(queue, job):
    """How the job's tasks that did not complete ended (TIMEOUT, CANCELLED, ...), or ''."""
    return ", ".join(sorted({state for state in queue.ends(job).values()
                             if state != "COMPLETED"}))


def run(output, jobs_file, arguments, stopper):
    """Submits the runs of the jobs file and, unless --no-wait, waits for them; returns what
    stopped them before their end (a signal, or Slurm ending tasks early), or None."""
    require_commands()
    write_task_files(output)
    settings = Settings(output)
    settings.take(arguments)
    settings.save()
    if stopper.received:
        return stopper.received
    queue = Queue(output, stopper, arguments.controller_wait)
    lines = (output / jobs_file).read_text().splitlines(keepends=True)
    if not settings.state["checked"]:
        stopped = check(queue, settings, output, lines, stopper)
        if stopped:
            return stopped
        merge(output)
        done = recorded(output, settings.state["jobs"][-1]["job"])
        lines = [line for line in lines if line.split("\t", 1)[0] not in done]
        if not lines:
            return None
    number = len(settings.state["jobs"]) + 1
    list_name = f"array-{number}.tsv"
    whole_file.write(output / FOLDER / list_name, "".join(lines))
    size = slice_size(settings, len(lines))
    tasks = math.ceil(len(lines) / size)
    job = queue.submit_slices(settings, "knapsack-experiment", list_name, size, tasks)
    settings.state["jobs"].append({"job": job, "runs": len(lines), "tasks": tasks, "size": size})
    settings.save()
    limit = settings.state["concurrent"]
    say(f"Slurm job {job}: {runs(len(lines))} in {tasks} task{'s' * (tasks > 1)} of "
        f"{runs(size)}"
        + (f", at most {limit} at a time" if limit else ""))
    if arguments.no_wait:
        raise Submitted(f"submitted; when the tasks have ended, knapsack-experiment --collect "
                        f"{output} writes the tables (and submits what they left)")
    wait_for(Waiting(queue, output, stopper, len(lines)), job)
    if stopper.received:
        return stopper.received
    done = recorded(output, job)
    left = [line for line in lines if line.split("\t", 1)[0] not in done]
    if not left:
        return None
    say(f"Slurm job {job} left {runs(len(left))} without a result; what its tasks said is in "
        f"{output / FOLDER / 'logs'}")
    return f"Slurm (tasks of job {job} ended {early_ends(queue, job) or 'early'})"


def check(queue, settings, output, lines, stopper):
    """One task before the rest: it must be able to write into the result directory, and unless
    the slice size is given, it times a few runs spread over the list (each kept as a result)."""
    sample = []
    if settings.state["runs_per_task"] is None:
        count = min(CHECK_RUNS, len(lines))
        sample = [lines[k * len(lines) // count] for k in range(count)]
    whole_file.write(output / FOLDER / "check.tsv", "".join(sample))
    job = queue.submit_slices(settings, "knapsack-experiment-check", "check.tsv",
                              max(1, len(sample)), budget=CHECK_SECONDS)
    settings.state["jobs"].append({"job": job, "runs": len(sample), "tasks": 1,
                                   "size": len(sample)})
    settings.save()
    say(f"Slurm job {job}: a task to check the result directory"
        + (f" and time {len(sample)} runs" if sample else ""))
    wait_for(Waiting(queue, output, stopper, len(sample)), job)
    if stopper.received:
        return stopper.received
    progress = output / FOLDER / "progress"
    if not (progress / f"reached-{job}-0").exists():
        ended = ", ".join(sorted(set(queue.ends(job).values()))) or "ended"
        raise NotShared(f"{output}: a Slurm task cannot write into it (check job {job} {ended} "
                        "without leaving a word there); the nodes must share the result "
                        "directory, and nothing else was submitted")
    record = progress / f"{job}-0"
    settings.state["run_seconds"] = run_seconds(
        record.read_text().splitlines() if record.exists() else [])
    settings.state["checked"] = True
    settings.save()
    return None
