"""A tuning's race on a Slurm cluster: one job of -j CPUs on one node runs the whole of irace in
its own parallel mode, as a local tuning runs it, on a result directory the nodes share.

irace's batch mode would submit each run as a job of its own: thousands of runs of milliseconds
to seconds, each waiting in the queue for its turn, and irace waits for the slowest of a batch
before its next test. One job keeps the runs seconds apart, as on one machine, and the seconds
handed out in irace's order make its runs those of a local tuning with the same seed.

The job writes a word on arriving (the directory is shared) and one on leaving (the race done,
interrupted or failed); Slurm requeueing it (preemption, a failed node) starts it again from
irace's recovery file, like --resume."""

import os
import socket
import sys
from pathlib import Path

from . import slurm, tune_runner, whole_file
from .command import Unavailable

NAME = "knapsack-tune"
HELP = {  # the Slurm options, as a tuning uses them
    "slurm": "run the race as one Slurm job of -j CPUs and the validation as job arrays (the "
             "result directory must be on a file system the nodes share)",
    "time": "the race's time limit, and each validation task's",
    "no_wait": "return once the race (with --collect: the validation) is submitted; --collect "
               "goes on",
    "collect": "wait for the jobs of DIR and go on with the tuning, submitting what is left "
               "(the same as --resume DIR)",
}


class EndedEarly(Exception):
    """Slurm ended the race's job before the race ended (a time limit, scancel): --collect goes
    on from irace's recovery file."""


class JobFailed(Exception):
    """irace failed in the job; the message is the job's."""


def words(state):
    """sbatch's words for the race: one task of -j CPUs, requeued where Slurm would end it."""
    kept = state["slurm"]
    given = ["--requeue", "--ntasks=1", f"--cpus-per-task={kept['cpus']}",
             "--open-mode=append"]
    if kept["partition"]:
        given.append(f"--partition={kept['partition']}")
    if kept["time"]:
        given.append(f"--time={kept['time'][0]}")
    return given + kept["options"]


def take(state, arguments, jobs):
    """The Slurm options given now, over those the tuning was begun with."""
    kept = state.setdefault("slurm", {"partition": None, "time": None, "options": [],
                                      "cpus": jobs, "jobs": []})
    for key, value in (("partition", arguments.partition), ("time", arguments.time),
                       ("cpus", arguments.jobs)):
        if value is not None:
            kept[key] = value
    if arguments.slurm_option:
        kept["options"] = arguments.slurm_option


def experiment_words(state, arguments):
    """The validation's Slurm words for knapsack-experiment, as the race's."""
    kept = state["slurm"]
    given = ["--slurm"]
    if kept["partition"]:
        given.append(f"--partition={kept['partition']}")
    if kept["time"]:
        given.append(f"--time={kept['time'][0]}")
    given += [f"--slurm-option={word}" for word in kept["options"]]
    if arguments.controller_wait:
        given.append(f"--controller-wait={arguments.controller_wait}")
    return given + (["--no-wait"] if arguments.no_wait else [])


class Waiting(slurm.Waiting):
    """The race's job: its runs done are irace's records."""

    tool = NAME

    def progress(self, job):
        return [], sum(1 for _ in (self.output / tune_runner.RECORDS).glob("*.json"))


def say(message):
    slurm.say(message, tool=NAME)


def race(output, state, arguments, stopper, save_state):
    """The race run by a Slurm job, or followed to its end where a job of an earlier call is
    still there; True once it has ended, False after a signal."""
    slurm.require_commands()
    queue = slurm.Queue(output, stopper, arguments.controller_wait)
    jobs = state["slurm"]["jobs"]
    if jobs:
        ended = follow(queue, output, stopper, state, jobs[-1], arguments.no_wait, attached=True)
        if ended is not None:
            return ended
    if stopper.received:
        return False
    write_job(output)
    job = queue.submit(words(state), NAME, output / slurm.FOLDER / "tune-job", [])
    jobs.append(job)
    save_state(output, state)
    say(f"Slurm job {job}: the race, irace with {state['slurm']['cpus']} runs at a time")
    if arguments.no_wait:
        raise slurm.Submitted(f"submitted; when the job has ended, knapsack-tune --collect "
                              f"{output} validates what it found")
    return follow(queue, output, stopper, state, job, False)


def follow(queue, output, stopper, state, job, no_wait, attached=False):
    """Waits for the job and reads how it ended: True (the race done), False (a signal), None
    (an earlier call's job that ended before the race did: the race goes on in a new one)."""
    waiting = Waiting(queue, output, stopper, state["budget"])
    if attached:
        tasks = waiting.answer(job)
        if tasks is None:
            return False
        if tasks and no_wait:
            waiting.show(job, tasks)
            raise slurm.Submitted(f"Slurm job {job} of {output} is still in the queue; "
                                  f"knapsack-tune --collect {output} again goes on after it")
        if tasks:
            say(f"waiting for Slurm job {job} of {output}, still in the queue")
    if not waiting.until_ended(job) or stopper.received:
        return False
    folder = output / slurm.FOLDER
    word = read_word(folder / f"ended-{job}")
    if word[:1] == ["done"]:
        return True
    if word[:1] == ["failed"]:
        raise JobFailed("\n".join(word[1:]))
    if not (folder / f"reached-{job}").exists():
        raise slurm.NotShared(
            f"{output}: Slurm job {job} ended {slurm.early_ends(queue, job) or 'early'} without "
            "a word there: the nodes must share the result directory and find python3, R with "
            "irace and this tool's package where this machine does; what the job said is in "
            f"{folder / 'logs' / (job + '.out')}")
    ended = f"Slurm job {job} ended {slurm.early_ends(queue, job) or 'early'} before the race"
    if attached:
        say(f"{ended}; it goes on from irace's recovery file")
        return None
    raise EndedEarly(f"{ended} did; knapsack-tune --collect {output} goes on from irace's "
                     "recovery file")


def read_word(path):
    try:
        return path.read_text().split("\n")[:-1]
    except OSError:
        return []


def write_job(output):
    from .tune import write_script  # the command's module, loaded before this runs

    folder = output / slurm.FOLDER
    (folder / "logs").mkdir(parents=True, exist_ok=True)
    write_script(folder / "tune-job", "A tuning's race as a Slurm job.", "tune_slurm", "job")


def job():
    """The race in the job: irace as a local tuning runs it, with the job's CPUs. Ends with 0
    once the race is done, 1 when it failed, 143 when Slurm stopped it."""
    from . import tune  # the command's module, which this job's race is

    output = Path.cwd()  # sbatch's --chdir
    stopper = tune.Stopper()
    number = os.environ.get("SLURM_JOB_ID", "0")
    folder = output / slurm.FOLDER
    try:
        (folder / f"reached-{number}").write_text(socket.gethostname() + "\n")
    except OSError as error:
        print(f"knapsack-tune's job: cannot write into {output}: {error.strerror}",
              file=sys.stderr)
        sys.exit(73)
    try:
        state = tune_runner.load_state(output)
        cpus = int(os.environ.get("SLURM_CPUS_PER_TASK") or state["slurm"]["cpus"])
        finished = tune.race(output, state, tune.irace_launcher(), cpus, stopper)
        word, status = (["done"], 0) if finished else (["interrupted", stopper.received], 143)
    except (tune.IraceFailed, Unavailable, OSError, ValueError) as error:
        word, status = ["failed", str(error)], 1
    whole_file.write(folder / f"ended-{number}", "".join(f"{line}\n" for line in word))
    print(f"knapsack-tune's job: {' '.join(word[:1] + word[1:2])}", file=sys.stderr)
    sys.exit(status)
