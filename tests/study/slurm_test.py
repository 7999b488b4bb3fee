#!/usr/bin/python3
"""knapsack-experiment --slurm on a real single-node Slurm cluster of the test's own: the same
tables and bytes as a local run, tasks killed or out of time completed by --collect and --resume,
an interrupt that leaves nothing queued, a result directory the node cannot write refused.

Without root or Slurm's packages the cluster cannot start: the tests are then skipped (status 77,
which ctest reports as skipped) with the reason on the error stream."""

import csv
import os
import signal
import subprocess
import sys
import time
import unittest
from contextlib import contextmanager

from slurm_cluster import Cluster, missing
from tool_fixture import (GOLDEN_SECOND, KNAPSACK, OPTIMUM, STUDY, THREE_ITEMS, TWO_INSTANCES,
                          ScratchTest)
from tune_test import EVALUATIONS, FIXED, instance_text

sys.path.insert(0, str(STUDY))
from knapsack_study.slurm import slice_size  # noqa: E402

SKIPPED = 77
CLUSTER = None


def without(rows, *columns):
    return [{k: v for k, v in row.items() if k not in columns} for row in rows]


def table(path):
    with open(path, newline="") as stream:
        return list(csv.DictReader(stream))


@contextmanager
def cores_busy():
    """Every core busy meanwhile: the tool, Slurm's daemons and the tasks then interleave as on a
    loaded machine."""
    load = [subprocess.Popen(["nice", "-n", "5", sys.executable, "-c", "while True: pass"])
            for _ in range(os.cpu_count() or 1)]
    try:
        yield
    finally:
        for process in load:
            process.kill()
            process.wait()


class Sizing(unittest.TestCase):
    def test_slices_last_minutes_within_the_limits(self):
        class Given:
            def __init__(self, each, time=None, jobs=None, size=None):
                self.state = {"run_seconds": each, "time": time and [str(time), time],
                              "concurrent": jobs, "runs_per_task": size}

        cases = [  # settings, runs left, runs per task
            (Given(2.0), 1435, 150),  # five minutes a task
            (Given(None), 1435, 300),  # nothing timed: a second a run
            (Given(2.0, time=120), 1435, 30),  # half the time limit
            (Given(2.0, jobs=40), 1435, 36),  # spread over -j tasks ...
            (Given(2.0, jobs=1000), 1435, 30),  # ... each of a minute at least
            (Given(0.01), 20, 20),  # never more than what is left
            (Given(2.0, size=7), 1435, 7),  # as given ...
            (Given(2.0, size=1), 5000, 5),  # ... but an array has at most 1000 tasks
        ]
        for given, left, size in cases:
            with self.subTest(state=given.state, left=left):
                self.assertEqual(slice_size(given, left), size)


class NoCluster(ScratchTest):
    """What is refused before Slurm is asked anything."""

    def test_slurm_missing_or_misused_is_refused_before_anything_is_made(self):
        three = self.write("three.txt", THREE_ITEMS)
        faketime_only = self.dir / "bin"
        faketime_only.mkdir()
        (faketime_only / "faketime").symlink_to(subprocess.run(
            ["sh", "-c", "command -v faketime"], capture_output=True, text=True).stdout.strip())
        cases = [
            (["--slurm", three], {"PATH": str(faketime_only)}, 69,
             "sbatch not found: --slurm needs Slurm's commands"),
            (["--partition", "main", three], {}, 64, "--partition need --slurm"),
            (["--slurm", "--time", "0", three], {}, 64, "not a Slurm time limit"),
            (["--slurm", "--time", "1:2:3:4", three], {}, 64, "not a Slurm time limit"),
            (["--slurm", "--slurm-option=--array=1-3", three], {}, 64,
             "--slurm-option --array=1-3: the tool sets this sbatch option itself"),
            (["--slurm", "--slurm-option=-ox", three], {}, 64, "sets this sbatch option"),
            (["--slurm", "--slurm-option=--cpus-per-task=2", three], {}, 64,
             "sets this sbatch option"),
            (["--controller-wait", "5", three], {}, 64, "--controller-wait need --slurm"),
            (["--slurm", "-S", ":", three], {}, 64, "give --slurm or -S, not both"),
            (["--collect", "x", "--resume", "x"], {}, 64, "give --collect or --resume"),
            # Not an experiment begun on Slurm, and not asked to go there.
            (["--resume", "x", "--time", "5"], {}, 64, "--time need --slurm"),
        ]
        for number, (arguments, environment, status, message) in enumerate(cases):
            with self.subTest(arguments=arguments):
                output = self.dir / f"case{number}"
                new = [] if arguments[0] in ("--resume", "--collect") else [
                    "--knapsack", KNAPSACK, "-o", output]
                result = subprocess.run(
                    [str(STUDY / "knapsack-experiment"), *map(str, new + arguments)],
                    cwd=self.dir, capture_output=True, text=True, timeout=60,
                    env={**self.tool_environment(), **environment})
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertNotIn("Traceback", result.stderr)
                self.assertFalse(output.exists())


class SlurmStudy(ScratchTest):
    """Studies on the test's cluster, each against the same study run locally."""

    def tool_environment(self):
        return {**super().tool_environment(), **CLUSTER.environment}

    def setUp(self):
        super().setUp()
        self.addCleanup(self.cancel_own_jobs)
        self.marks = self.dir / "marks"
        self.marks.mkdir()
        self.hang = self.write("hang", "")
        self.two = self.write("two.txt", TWO_INSTANCES)
        self.three = self.write("three.txt", THREE_ITEMS)
        self.failures = self.dir / "fail"
        self.pause = self.dir / "pause"
        # The real program, after the pause the file pause gives, if any; the runs at the
        # seconds named in the file hang mark that they started and then hang, those named in
        # the file fail end with status 3.
        self.program = self.write("slow", f"""#!/bin/sh
if [ -e podaci.txt ] && [ -e "{self.pause}" ]; then sleep "$(cat "{self.pause}")"; fi
"{KNAPSACK}" "$@"
status=$?
second=$(date +%s)
if [ -e podaci.txt ] && grep -qx "$second" "{self.hang}" 2>/dev/null; then
  touch "{self.marks}/$second"
  exec sleep 300
fi
if [ -e podaci.txt ] && grep -qx "$second" "{self.failures}" 2>/dev/null; then
  exit 3
fi
exit $status
""")
        self.program.chmod(0o755)

    def cancel_own_jobs(self):
        """Whatever a failed test left in the queue goes, so the next test starts idle."""
        listed = CLUSTER.client("squeue", "-h", "-o", "%i %Z")
        for line in listed.stdout.splitlines():
            job, folder = line.split(" ", 1)
            if folder.startswith(str(self.dir)):
                CLUSTER.client("scancel", job.split("_")[0])

    def study(self, output, *arguments, repetitions=3, counted=False):
        """Two settings on two files; without the counting runs beside the runs unless asked,
        so that the job list is the runs alone."""
        return ["--knapsack", self.program, "-r", repetitions, "--vary", "P=5,6",
                "--first-second", GOLDEN_SECOND, "--no-optimum", "-o", output, *arguments,
                *([] if counted else ["--no-count"]), self.two, self.three]

    def tool(self, *arguments):
        return super().tool("knapsack-experiment", *arguments)

    def start(self, *arguments):
        process = subprocess.Popen([str(STUDY / "knapsack-experiment"), *map(str, arguments)],
                                   cwd=self.dir, env=self.tool_environment(), text=True,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   start_new_session=True)
        self.addCleanup(self.stop, process)
        return process

    @staticmethod
    def stop(process):
        if process.poll() is None:
            process.kill()
        process.communicate()

    @staticmethod
    def second(job, repetitions):
        """The clock second of the study's job at this place of the job list, which the tasks
        slice: repetition by repetition, file by file, setting by setting; the seconds count
        setting by setting, file by file, repetition by repetition."""
        repetition, rest = divmod(job, 4)
        file, setting = divmod(rest, 2)
        return GOLDEN_SECOND + setting * 2 * repetitions + file * repetitions + repetition

    def hang_at(self, *jobs, repetitions=3):
        """The jobs (by their place in the job list, from 0) that hang while the file says so."""
        self.hang.write_text("".join(f"{self.second(job, repetitions)}\n" for job in jobs))

    def wait_for_marks(self, *jobs, repetitions=3):
        wanted = {str(self.second(job, repetitions)) for job in jobs}
        deadline = time.monotonic() + 120
        while not wanted <= set(os.listdir(self.marks)) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertTrue(wanted <= set(os.listdir(self.marks)), f"jobs {jobs} started")

    def statuses(self, output):
        """Each run's status, in the order of the job list."""
        status = {r["run"]: r["status"] for r in table(self.dir / output / "runs.csv")}
        jobs = (self.dir / output / "jobs.tsv").read_text().splitlines()
        return [status[line.split("\t")[0]] for line in jobs]

    def assert_equals_local(self, output, repetitions=3, counted=False):
        """The tables of a local run of the same study (but for host and run times), its raw
        outputs byte for byte, the hosts the node; nothing left queued, running or behind."""
        local = f"local-r{repetitions}" + ("-counted" if counted else "")
        if not (self.dir / local).exists():
            self.hang.unlink(missing_ok=True)
            result = self.tool(*self.study(local, repetitions=repetitions, counted=counted),
                               "-j", 2)
            self.assertEqual(result.returncode, 0, result.stderr)
        for name, columns in (("runs.csv", ("host", "seconds")),
                              ("summary.csv", ("seconds_median",)),
                              ("comparison.csv", ()), ("settings.csv", ())):
            self.assertEqual(without(table(self.dir / output / name), *columns),
                             without(table(self.dir / local / name), *columns), name)
        rows = table(self.dir / output / "runs.csv")
        self.assertEqual({r["host"] for r in rows}, {CLUSTER.name})
        self.assertEqual({r["status"] for r in rows}, {"ok"})
        runs = sorted(path.name for path in (self.dir / local / "runs").iterdir())
        self.assertEqual(sorted(path.name for path in (self.dir / output / "runs").iterdir()),
                         runs)
        for run in runs:  # the counting runs' too
            self.assertEqual((self.dir / output / "runs" / run / "stdout").read_bytes(),
                             (self.dir / local / "runs" / run / "stdout").read_bytes())
        self.assertEqual(CLUSTER.jobs(), [])
        self.assertFalse((self.dir / output / "work").exists())
        self.assertEqual(list(self.temp.iterdir()), [], "every task removed its folder")

    def running_task(self, number):
        return next(line.split()[0] for line in CLUSTER.jobs()
                    if line.endswith("RUNNING") and line.split()[0].endswith(f"_{number}"))


class OnSlurm(SlurmStudy):
    def test_a_study_on_slurm_gives_the_tables_and_bytes_of_a_local_run(self):
        # Sized by the check task's timed runs (one task for these short runs), and three runs
        # a task, two tasks at a time; the twelve runs with their counting runs beside.
        for number, sizing in enumerate([[], ["--runs-per-task", 3, "-j", 2]]):
            with self.subTest(sizing=sizing), cores_busy():
                output = f"slurm{number}"
                result = self.tool("--slurm", *sizing, *self.study(output, counted=True))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assert_equals_local(output, counted=True)
                self.assertIn(["19 runs in 1 task of 19 runs",
                               "24 runs in 8 tasks of 3 runs, at most 2 at a time"][number],
                              result.stderr)

    def test_a_task_killed_mid_run_is_completed_by_collect(self):
        # Four tasks of three runs; the second task's first run (job 3 of the list) hangs until it
        # is killed.
        self.hang_at(3)
        process = self.start("--slurm", "--runs-per-task", 3, *self.study("killed"))
        self.wait_for_marks(3)
        CLUSTER.client("scancel", self.running_task(1))
        _, stderr = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 4, stderr)
        self.assertIn("interrupted by Slurm (tasks of job", stderr)
        self.assertIn("ended CANCELLED", stderr)
        self.assertEqual(self.statuses("killed"),
                         ["ok"] * 3 + ["interrupted"] + ["not run"] * 2 + ["ok"] * 6)
        self.assertEqual(CLUSTER.jobs(), [])
        self.hang.unlink()
        collected = self.tool("--collect", "killed")
        self.assertEqual(collected.returncode, 0, collected.stderr)
        self.assertIn("3 runs in 1 task of 3 runs", collected.stderr)
        self.assert_equals_local("killed")

    def test_ctrl_c_or_sigterm_cancels_the_array_and_resume_runs_only_what_is_left(self):
        # Two tasks of three runs at a time: the first hangs in job 1 of the list; the second ends,
        # and the third, in its place, hangs in job 7.
        cases = [("SIGINT", lambda process: os.killpg(process.pid, signal.SIGINT)),
                 ("SIGTERM", lambda process: os.kill(process.pid, signal.SIGTERM))]
        for name, send in cases:
            with self.subTest(signal=name):
                for mark in self.marks.iterdir():
                    mark.unlink()
                self.hang_at(1, 7)
                output = f"stopped-{name}"
                process = self.start("--slurm", "--runs-per-task", 3, "-j", 2,
                                     *self.study(output))
                self.wait_for_marks(1, 7)
                with cores_busy():
                    send(process)
                    _, stderr = process.communicate(timeout=120)
                self.assertEqual(process.returncode, 4, stderr)
                self.assertEqual(CLUSTER.jobs(), [], "nothing queued or running after it")
                self.assertIn(f"{name}: cancelled Slurm job", stderr)
                self.assertEqual(stderr.count(f"interrupted by {name}"), 1, stderr)
                self.assertEqual(self.statuses(output),
                                 ["ok", "interrupted", "not run"] + ["ok"] * 4
                                 + ["interrupted"] + ["not run"] * 4)
                self.assertEqual(self.processes_left(), [], "every run of a task stopped")
                self.hang.unlink()
                resumed = self.tool("--resume", output)
                self.assertEqual(resumed.returncode, 0, resumed.stderr)
                self.assert_equals_local(output)
                logged = (self.dir / output / "joblog").read_text().splitlines()
                self.assertEqual(len(logged), 12, "no run ran twice")

    def test_a_result_directory_the_node_cannot_write_is_refused_before_the_runs(self):
        output = CLUSTER.read_only / f"result-{os.getpid()}"
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", str(output)]))
        result = self.tool("--slurm", *self.study(output))
        self.assertEqual(result.returncode, 73, result.stderr)
        self.assertIn(f"{output}: a Slurm task cannot write into it (check job", result.stderr)
        self.assertIn("nothing else was submitted", result.stderr)
        submitted = CLUSTER.client("squeue", "-h", "--states=all", "-o", "%j %Z").stdout
        mine = [line.split()[0] for line in submitted.splitlines() if line.endswith(str(output))]
        self.assertEqual(mine, ["knapsack-experiment-check"])
        self.assertFalse((output / "runs").exists())

    def test_a_requeued_task_goes_on_after_its_recorded_runs(self):
        # What preemption and a failed node do to a task: killed and queued again. The task's
        # second run was in flight; its first is not run again.
        self.hang_at(4)
        process = self.start("--slurm", "--runs-per-task", 3, *self.study("requeued"))
        self.wait_for_marks(4)
        self.hang.unlink()
        task = self.running_task(1)
        requeue = CLUSTER.client("scontrol", "requeue", task)
        self.assertEqual(requeue.returncode, 0, requeue.stderr)
        # Slurm holds a requeued job back for two minutes, from when it is pending again.
        deadline = time.monotonic() + 60
        while f"{task} PENDING" not in CLUSTER.jobs() and time.monotonic() < deadline:
            time.sleep(0.1)
        CLUSTER.client("scontrol", "update", f"JobId={task}", "StartTime=now")
        _, stderr = process.communicate(timeout=180)
        self.assertEqual(process.returncode, 0, stderr)
        self.assert_equals_local("requeued")
        logged = (self.dir / "requeued" / "joblog").read_text().splitlines()
        self.assertEqual(len(logged), 12, "each run recorded once")


    def test_failed_runs_are_named_as_they_come_and_run_again_by_resume(self):
        self.failures.write_text(f"{self.second(5, 3)}\n")
        result = self.tool("--slurm", "--runs-per-task", 3, *self.study("failing"))
        self.assertEqual(result.returncode, 3, result.stderr)
        name = (self.dir / "failing" / "jobs.tsv").read_text().splitlines()[5].split("\t")[0]
        self.assertIn(f"run {name} ended with status 3 on {CLUSTER.name}", result.stderr)
        local = self.tool(*self.study("failing-local"), "-j", 2)
        self.assertEqual(local.returncode, 3, local.stderr)
        self.assertEqual(without(table(self.dir / "failing" / "runs.csv"), "host", "seconds"),
                         without(table(self.dir / "failing-local" / "runs.csv"), "host",
                                 "seconds"), "failed on Slurm as it fails here")
        self.failures.unlink()
        resumed = self.tool("--resume", "failing")
        self.assertEqual(resumed.returncode, 0, resumed.stderr)
        self.assertIn("1 run in 1 task of 1 run", resumed.stderr)
        self.assert_equals_local("failing")

    def test_a_damaged_record_of_the_jobs_is_named(self):
        result = self.tool(*self.study("damaged", repetitions=1), "--runs-per-task", 1, "--slurm")
        self.assertEqual(result.returncode, 0, result.stderr)
        record = self.dir / "damaged" / "slurm" / "settings.json"
        for text in ("{", "[]", '{"jobs": 3}', record.read_text().replace('"job": "', '"job": "x')):
            with self.subTest(text=text):
                record.write_text(text)
                resumed = self.tool("--resume", "damaged")
                self.assertEqual(resumed.returncode, 64, resumed.stderr)
                self.assertIn("damaged/slurm/settings.json: not this tool's record of Slurm jobs",
                              resumed.stderr)
                self.assertNotIn("Traceback", resumed.stderr)


class TimeLimit(SlurmStudy):
    """Apart from the rest: Slurm's time limits count in minutes."""

    def test_a_time_limit_hit_is_completed_by_collect(self):
        # Submitted without waiting: one task of four runs with a minute to live, whose job 2
        # sleeps past it. --collect waits for it, submits the two runs it left and waits again.
        self.hang_at(2, repetitions=1)
        submitted = self.tool("--slurm", "--time", "1", "--no-wait", "--runs-per-task", 4,
                              *self.study("limited", repetitions=1))
        self.assertEqual(submitted.returncode, 0, submitted.stderr)
        self.assertIn("--collect limited writes the tables", submitted.stderr)
        self.assertFalse((self.dir / "limited" / "runs.csv").exists())
        self.wait_for_marks(2, repetitions=1)
        self.hang.unlink()  # the sleeping run sleeps on; job 2 again will not
        glance = self.tool("--collect", "limited", "--no-wait")
        self.assertEqual(glance.returncode, 0, glance.stderr)
        self.assertIn("of 4 runs done; tasks 1 running", glance.stderr)
        self.assertIn("is still in the queue", glance.stderr)
        self.assertFalse((self.dir / "limited" / "runs.csv").exists())
        collected = self.tool("--collect", "limited")
        self.assertEqual(collected.returncode, 0, collected.stderr)
        self.assertIn("tasks ended TIMEOUT; what they left is submitted again", collected.stderr)
        self.assertIn("2 runs in 1 task of 2 runs", collected.stderr)
        self.assert_equals_local("limited", repetitions=1)


class ControllerGone(SlurmStudy):
    """Slurm's controller stopped while the tool waits on it: the tool gives up after its
    bounded wait, or ends promptly on a signal, leaving the tasks to go on; --collect completes
    the study once the controller is back."""

    def wait_for_first_record(self, output):
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            if any(path.stat().st_size for path in
                   (self.dir / output / "slurm" / "progress").glob("[0-9]*-0")):
                return
            time.sleep(0.1)
        self.fail("the task recorded no run")

    def test_the_tool_stops_waiting_on_a_controller_gone_and_collect_completes_the_study(self):
        self.pause.write_text("1\n")  # twelve runs in one task: twelve seconds of them
        cases = [  # the wait's bound, the signal sent once the controller is gone, the end
            (["--controller-wait", 3], None, 75,
             "Slurm's controller has not answered for 3 s"),
            ([], signal.SIGTERM, 4, "SIGTERM: Slurm job"),
        ]
        for number, (bound, sent, status, message) in enumerate(cases):
            with self.subTest(signal=sent):
                output = f"gone{number}"
                process = self.start("--slurm", "--runs-per-task", 12, *bound,
                                     *self.study(output))
                self.wait_for_first_record(output)
                CLUSTER.stop_controller()
                began = time.monotonic()
                try:
                    if sent:
                        time.sleep(1)  # in a look at the queue that cannot be answered
                        os.kill(process.pid, sent)
                    _, stderr = process.communicate(timeout=120)
                    ended = time.monotonic() - began
                    if not sent:
                        # Nor can --collect tell whether the job ended: it submits nothing.
                        early = self.tool("--collect", output, "--controller-wait", 1)
                        self.assertEqual(early.returncode, 75, early.stderr)
                        self.assertIn("has not answered for 1 s", early.stderr)
                finally:
                    CLUSTER.start_controller()
                self.assertEqual(process.returncode, status, stderr)
                self.assertIn(message, stderr)
                self.assertNotIn("Traceback", stderr)
                # Within its bound and one look at the queue (Slurm's commands give up on a
                # controller they cannot reach after 10 to 20 s), or a scancel after a signal.
                self.assertLess(ended, 3 + 30 if bound else 1 + 10 + 9)
                self.assertIn(f"knapsack-experiment --collect {output} ", stderr)
                self.assertEqual((self.dir / output / "runs.csv").exists(), bool(sent))
                collected = self.tool("--collect", output)
                self.assertEqual(collected.returncode, 0, collected.stderr)
                self.assert_equals_local(output)
                logged = (self.dir / output / "joblog").read_text().splitlines()
                self.assertEqual(len(logged), 12, "the task went on: no run ran twice")

    def test_sbatch_without_a_controller_leaves_a_study_collect_goes_on_with(self):
        CLUSTER.stop_controller()
        try:
            result = self.tool("--slurm", *self.study("unsubmitted", repetitions=1))
        finally:
            CLUSTER.start_controller()
        self.assertEqual(result.returncode, 75, result.stderr)
        self.assertIn("sbatch could not reach Slurm's controller", result.stderr)
        collected = self.tool("--collect", "unsubmitted")
        self.assertEqual(collected.returncode, 0, collected.stderr)
        self.assert_equals_local("unsubmitted", repetitions=1)


class TuneOnSlurm(SlurmStudy):
    def tuning(self, output, *arguments):
        train = [self.write(f"train{k}.txt", instance_text(k, 14 + k)) for k in (1, 2, 3)]
        test = self.write("test.txt", instance_text(11, 16))
        return [str(STUDY / "knapsack-tune"), "--program", f"p={KNAPSACK}", "--optimum",
                OPTIMUM, "--train", *map(str, train), "--test", str(test), "--budget", "300",
                "--evaluations", str(EVALUATIONS), "-j", "4", "-r", "1", "--first-second",
                str(GOLDEN_SECOND), "--seed", "7", "-o", output, *arguments, "--", *FIXED]

    def processes_in(self, folder):
        return [pid for pid in self.processes_left()
                if os.readlink(f"/proc/{pid}/cwd").startswith(str(self.dir / folder))]

    def test_a_tuning_on_slurm_interrupted_and_collected_is_the_local_tuning(self):
        # The local one meanwhile, as its own seconds' record would have it.
        local = subprocess.Popen(self.tuning("local"), cwd=self.dir, text=True,
                                 env={**self.tool_environment(), "XDG_STATE_HOME":
                                      str(self.dir / "local-state")},
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(self.stop, local)
        process = subprocess.Popen(self.tuning("slurm", "--slurm"), cwd=self.dir, text=True,
                                   env=self.tool_environment(), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, start_new_session=True)
        self.addCleanup(self.stop, process)
        deadline = time.monotonic() + 120
        while len(list((self.dir / "slurm").glob("records/*.json"))) < 100 and \
                time.monotonic() < deadline:
            time.sleep(0.05)
        second = ScratchTest.tool(self, "knapsack-tune", "--collect", "slurm")
        self.assertEqual(second.returncode, 75, second.stderr)
        self.assertIn(f"in use by process {process.pid}", second.stderr)
        os.killpg(process.pid, signal.SIGINT)
        _, stderr = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 4, stderr)
        self.assertIn("SIGINT: cancelled Slurm job", stderr)
        self.assertIn("interrupted by SIGINT", stderr)
        self.assertEqual(CLUSTER.jobs(), [], "nothing queued or running after it")
        self.assertEqual(self.processes_in("slurm"), [], "every run of the race stopped")

        # Without waiting: the race submitted again, then looked at while it runs, then the
        # validation submitted once it has ended (the test's four runs, counting runs with them,
        # all in its check task, which is waited for); the last --collect waits.
        said = []
        submitted = "the validation on the train instances is submitted"
        deadline = time.monotonic() + 180
        while not (said and submitted in said[-1]) and time.monotonic() < deadline:
            glance = ScratchTest.tool(self, "knapsack-tune", "--collect", "slurm", "--no-wait")
            self.assertEqual(glance.returncode, 0, glance.stderr)
            said.append(glance.stderr)
            time.sleep(1)
        self.assertIn("submitted; when the job has ended, knapsack-tune --collect", said[0])
        self.assertIn("is still in the queue", "".join(said[1:-1]))
        self.assertIn(submitted, said[-1])
        collected = ScratchTest.tool(self, "knapsack-tune", "--collect", "slurm")
        self.assertEqual(collected.returncode, 0, collected.stderr)
        _, stderr = local.communicate(timeout=240)
        self.assertEqual(local.returncode, 0, stderr)

        # The race run for run, but for the wall time; the elites byte for byte; the same
        # settings validated, on the node.
        self.assertEqual(without(table(self.dir / "slurm" / "runs.csv"), "seconds"),
                         without(table(self.dir / "local" / "runs.csv"), "seconds"))
        self.assertEqual((self.dir / "slurm" / "elites.txt").read_bytes(),
                         (self.dir / "local" / "elites.txt").read_bytes())
        for which in ("test", "train"):
            self.assertEqual(
                without(table(self.dir / "slurm" / "validation" / which / "settings.csv"),
                        "program_path"),
                without(table(self.dir / "local" / "validation" / which / "settings.csv"),
                        "program_path"))
            rows = table(self.dir / "slurm" / "validation" / which / "runs.csv")
            self.assertEqual({(r["host"], r["status"]) for r in rows}, {(CLUSTER.name, "ok")})
        self.assertIn("Resuming from file", (self.dir / "slurm" / "irace.log").read_text())
        self.assertTrue((self.dir / "slurm" / "report.html").exists())
        self.assertEqual(CLUSTER.jobs(), [])

    def test_a_result_directory_the_node_cannot_write_ends_the_race_with_73(self):
        output = CLUSTER.read_only / f"tuning-{os.getpid()}"
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", str(output)]))
        result = subprocess.run(self.tuning(str(output), "--slurm"), cwd=self.dir,
                                capture_output=True, text=True, timeout=120,
                                env=self.tool_environment())
        self.assertEqual(result.returncode, 73, result.stderr)
        self.assertRegex(result.stderr, r"Slurm job \d+ ended .*without a word there: the nodes "
                                        "must share the result directory")
        self.assertEqual(list(output.glob("records/*")), [], "no run of the race")
        self.assertEqual(CLUSTER.jobs(), [])


def main():
    """The tests that need no cluster run everywhere; those on one are skipped where it cannot
    start, and the run then ends with ctest's skip status and the reason."""
    global CLUSTER
    reason = missing()
    if reason:
        print(f"slurm_test: the tests on Slurm are skipped: no cluster of the test's own: "
              f"{reason}", file=sys.stderr)
        suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromTestCase(case)
                                   for case in (Sizing, NoCluster))
        passed = unittest.TextTestRunner().run(suite).wasSuccessful()
        sys.exit(SKIPPED if passed else 1)
    CLUSTER = Cluster()
    CLUSTER.start()
    try:
        passed = unittest.main(exit=False).result.wasSuccessful()
    finally:
        CLUSTER.stop()
    sys.exit(0 if passed else 1)


if __name__ == "__main__":
    main()
