"""irace's target runner: one configuration on one training instance under a frozen clock second,
the answer read as the experiment reads it, the cost printed for irace.

irace calls it as `target-runner CONFIGURATION INSTANCE-ID SEED INSTANCE WORDS...`. Each call of
a tuning (configuration, instance id) gets the next second of those the tuning booked, kept in
seconds.tsv, so no two runs share one; a call made again (irace replaying an iteration after a
resume) finds its record and answers from it. A run that fails answers Inf, which makes irace
drop the configuration, and its record keeps the problem."""

import fcntl
import json
import os
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

from . import cost, experiment, mkp_file, seconds, space, tune_mkp
from .output import read_instances

STATE = "tune.json"
SECONDS = "seconds.tsv"  # run key, its clock second
BOOKED = "seconds-booked.tsv"  # first and last second of each range booked
RECORDS = "records"
# Every faketime a run started, so that the tool can remove the shared memory of any that was
# killed outright, however its runner ended.
FAKETIME_PIDS = "faketime-pids"
FAILURE = "Inf"  # irace's cost of a configuration to drop at once
# A faketime killed outright elsewhere leaves shared memory named after its process number; ours,
# given that number, cannot start. That says nothing of the configuration: the run is tried again
# (the leftover removed after each try) before it counts as failed.
CLASH_TRIES = 3
STOP_WAIT = 10  # seconds a stopped run gets to end before it is killed
SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


class Stopped(Exception):
    """A signal arrived during the run."""


def tune_directory():
    return Path(sys.argv[0]).resolve().parent.parent


def load_state(directory):
    return json.loads((directory / STATE).read_text())


def words_for(state, configuration_words):
    """The program's words of a configuration: the stop words that spend the evaluation budget
    (the generation limit the studies' budget gives its population and chances, no stagnation
    stop before it, no target fitness) or, with the stop options tuned, no target fitness; then
    the user's fixed options and the configuration's own."""
    words = list(state["fixed"]) + list(configuration_words)
    if state.get("mkp"):
        return tune_mkp.words(state["evaluations"], state["fixed"], configuration_words)
    if not state["evaluations"]:
        return [f"-H{space.NO_TARGET}"] + words
    _, limit = cost.budget_words(words, state["evaluations"])
    return [f"-E{limit}", f"-F{limit}", f"-G{limit}", f"-H{space.NO_TARGET}"] + words


def second_for(directory, key):
    """The run's clock second: the one it got before, else the next booked one, booking more
    when the tuning's run out."""
    with open(directory / SECONDS, "a+") as stream:
        fcntl.flock(stream, fcntl.LOCK_EX)
        stream.seek(0)
        given = dict(line.split("\t") for line in stream.read().splitlines() if "\t" in line)
        if key in given:
            return int(given[key])
        ranges = [tuple(map(int, line.split("\t")))
                  for line in (directory / BOOKED).read_text().splitlines()]
        used = len(given)
        for first, last in ranges:
            if used <= last - first:
                second = first + used
                break
            used -= last - first + 1
        else:
            count = max(1, ranges[0][1] - ranges[0][0] + 1)
            first, _, _ = seconds.book(count, str(directory.resolve()))
            with open(directory / BOOKED, "a") as booked:
                booked.write(f"{first}\t{first + count - 1}\n")
            second = first
        stream.write(f"{key}\t{second}\n")
        stream.flush()
        return second


def run_program(work, program, words, second, limit):
    """Runs the program in its folder with the clock frozen; returns (status or None when it
    took too long, signal, seconds). The pid file beside the folder is the experiment's, so its
    sweep removes what a run killed outright leaves."""
    started = time.monotonic()
    with open(work / "stdout", "wb") as out, open(work / "stderr", "wb") as err:
        # No stop between the start and its pid file: a signal meanwhile waits for the try.
        held = signal.pthread_sigmask(signal.SIG_BLOCK, SIGNALS)
        try:
            process = subprocess.Popen(
                ["faketime", "-f", str(second), str(program), *words], cwd=work, stdout=out,
                stderr=err, stdin=subprocess.DEVNULL, env={**os.environ, "FAKETIME_FMT": "%s"},
                preexec_fn=lambda: signal.pthread_sigmask(signal.SIG_SETMASK, held))
            work.with_suffix(".pid").write_text(f"{process.pid}\n")
            with open(work.parent / FAKETIME_PIDS, "a") as started_ones:
                started_ones.write(f"{process.pid}\n")
        except BaseException:
            signal.pthread_sigmask(signal.SIG_SETMASK, held)
            raise
        try:
            signal.pthread_sigmask(signal.SIG_SETMASK, held)
            status, killed = process.wait(timeout=limit), 0
        except subprocess.TimeoutExpired:
            stop_run(process, signal.SIGKILL)
            status, killed = None, signal.SIGKILL
        except Stopped:
            stop_run(process, signal.SIGTERM)
            raise
        finally:
            if process.poll() is None:
                stop_run(process, signal.SIGKILL)
            # faketime stopped by a signal of its own may leave its shared memory.
            for leftover in (f"faketime_shm_{process.pid}", f"sem.faketime_sem_{process.pid}"):
                Path("/dev/shm", leftover).unlink(missing_ok=True)
    return status, killed, time.monotonic() - started


def stop_run(process, number):
    """Stops the program under faketime first, which faketime does not pass a signal on to,
    then faketime."""
    try:
        children = Path(f"/proc/{process.pid}/task/{process.pid}/children").read_text().split()
    except OSError:
        children = []
    for child in children:
        try:
            os.kill(int(child), number)
        except ProcessLookupError:
            pass
    try:
        process.send_signal(number)
        process.wait(timeout=STOP_WAIT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def remove_work(work):
    shutil.rmtree(work, ignore_errors=True)
    work.with_suffix(".pid").unlink(missing_ok=True)


def cost_of(row):
    """The gap to the proven optimum in percent, on MKP files to the LP bound, else the negated
    value (0 when overweight)."""
    if row.get("lp_gap_percent", "") != "":
        return float(row["lp_gap_percent"])
    if row.get("gap_percent", "") != "":
        return float(row["gap_percent"])
    value = row.get("best_value", "")
    return -float(value) if row.get("feasible") == "yes" and value != "" else 0.0


def measure(directory, state, arguments):
    configuration, instance_id, seed, instance = arguments[:4]
    # irace numbers the instances, not its (instance, seed) pairs: the seed tells those apart.
    key = f"c{configuration}-i{instance_id}-s{seed}"
    record_path = directory / RECORDS / f"{key}.json"
    words = words_for(state, arguments[4:])
    if record_path.exists():
        record = json.loads(record_path.read_text())
        if record["words"] == words:
            return record
    label = state["instances"][instance]
    second = second_for(directory, key)
    work = directory / f"work-{key}"  # the experiment's layout, which its sweep knows
    try:
        work.mkdir(parents=True, exist_ok=True)
        (work / "podaci.txt").write_bytes((directory / instance).read_bytes())
        for _ in range(CLASH_TRIES):
            status, killed, elapsed = run_program(work, directory / state["program"],
                                                  tune_mkp.run_words(state, words), second,
                                                  state["run_limit"])
            if experiment.SHARED_MEMORY_CLASH not in (work / "stderr").read_text(errors="replace"):
                break
        optimum = state["optima"].get(instance)
        read = mkp_file.read_problems if state.get("mkp") else read_instances
        row = experiment.finished_rows(work, {"file": label["file"]},
                                       (-1 if status is None else status, killed, ":", ""),
                                       read(work / "podaci.txt"),
                                       {} if optimum is None else {1: optimum},
                                       {} if state.get("mkp") else None)[0]
        if status is None:
            row["problem"] = f"the run took longer than {state['run_limit']} s and was killed"
        if row["problem"]:  # its output kept to look into
            kept = directory / RECORDS / key
            kept.mkdir(parents=True, exist_ok=True)
            for name in ("stdout", "stderr"):
                shutil.copyfile(work / name, kept / name)
    finally:
        remove_work(work)
    record = {
        "configuration": int(configuration), "instance_id": int(instance_id), "seed": int(seed),
        "instance": instance, "file": label["file"], "number": label["number"], "second": second,
        "words": words, "status": "failed" if row["problem"] else "ok",
        "problem": row["problem"], "best_value": row.get("best_value", ""),
        "optimum": "" if optimum is None else optimum, "gap_percent": row.get("gap_percent", ""),
        "cost": None if row["problem"] else cost_of(row), "seconds": round(elapsed, 3),
    }
    record_path.parent.mkdir(exist_ok=True)
    temporary = record_path.with_suffix(".part")
    temporary.write_text(json.dumps(record) + "\n")
    temporary.replace(record_path)
    return record


def stop(number, _frame):
    for other in SIGNALS:  # once: the run is being stopped
        signal.signal(other, signal.SIG_IGN)
    raise Stopped(number)


def main():
    for number in SIGNALS:
        signal.signal(number, stop)
    directory = tune_directory()
    try:
        record = measure(directory, load_state(directory), sys.argv[1:])
    except Stopped as stopped:
        sys.exit(128 + stopped.args[0])
    except OSError as error:  # irace stops the tuning and names the call
        print(f"knapsack-tune's target runner: {error.filename}: {error.strerror}",
              file=sys.stderr)
        sys.exit(1)
    print(FAILURE if record["cost"] is None else repr(record["cost"]))
