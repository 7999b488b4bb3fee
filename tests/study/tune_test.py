#!/usr/bin/python3
"""knapsack-tune on real irace with a tiny budget: the space irace reads, the runner's costs, the
failures, the elites' words, resume after a signal, distinct seconds and the refused overlap."""

import csv
import math
import os
import random
import re
import shlex
import signal
import subprocess
import sys
import time
import unittest
from fractions import Fraction
from pathlib import Path

from tool_fixture import HERE, KNAPSACK, OPTIMUM, STUDY, ScratchTest

sys.path.insert(0, str(HERE.parent.parent / "study"))
from knapsack_study.output import parse_output, read_instances  # noqa: E402

LAB = os.environ["KNAPSACK_LAB"]
# Fixed, so that irace races four options and a few hundred runs make a whole tuning.
FIXED = ["-N2", "-V0.8", "-U0.2", "-K0.4", "-M0.05", "-A0.8", "-B0.2"]
EVALUATIONS = 300


def instance_text(seed, items):
    """A random instance whose capacity holds about half its weight."""
    draw = random.Random(seed)
    pairs = [(draw.randint(1, 100), draw.randint(1, 100)) for _ in range(items)]
    capacity = sum(w for _, w in pairs) // 2
    return f"{items} {capacity}\n" + "".join(f"{v} {w}\n" for v, w in pairs) + "0 0\n"


def read_rows(path):
    with open(path, newline="") as stream:
        return list(csv.DictReader(stream))


class Tuning(ScratchTest):
    def instances(self):
        """Four training instances in three files (the first holds two) and a test file."""
        two = instance_text(1, 15).removesuffix("0 0\n") + instance_text(4, 12)
        train = [self.write("train1.txt", two)]
        train += [self.write(f"train{k}.txt", instance_text(k, 14 + k)) for k in (2, 3)]
        test = [self.write("test1.txt", instance_text(11, 16))]
        return train, test

    def tune(self, *arguments, train=None, test=None, options=FIXED, budget=300, output="tuned",
             program=KNAPSACK):
        default_train, default_test = self.instances()
        return self.tool("knapsack-tune", "--program", f"p={program}", "--optimum", OPTIMUM,
                         "--train", *(train or default_train), "--test", *(test or default_test),
                         "--budget", budget, "--evaluations", EVALUATIONS, "-j", 4, "-r", 3,
                         "-o", output, *arguments, "--", *options)


class WholeTuning(Tuning):



    """One tuning, looked at from every side."""

    first_second = 1700000000

    @classmethod
    def setUpClass(cls):
        cls.tuning = Tuning("instances")  # a scratch directory of its own for the whole class
        cls.tuning.setUp()
        # With every core busy: runs and irace's workers then interleave as they do on a loaded
        # machine.
        load = [subprocess.Popen(["nice", "-n", "5", sys.executable, "-c", "while True: pass"])
                for _ in range(os.cpu_count() or 1)]
        try:
            cls.result = cls.tuning.tune("--first-second", cls.first_second, "--baseline",
                                         "big=-P40 -T2")
        finally:
            for process in load:
                process.kill()
                process.wait()
        cls.output = cls.tuning.dir / "tuned"

    @classmethod
    def tearDownClass(cls):
        cls.tuning.doCleanups()

    def test_the_tuning_ends_with_its_tables_and_page(self):
        self.assertEqual(self.result.returncode, 0, self.result.stderr)
        self.assertNotIn("Traceback", self.result.stderr)
        for name in ("elites.txt", "runs.csv", "failures.csv", "irace.log", "irace.Rdata",
                     "report.html", "validation/test/comparison.csv",
                     "validation/train/comparison.csv"):
            self.assertTrue((self.output / name).exists(), name)
        page = (self.output / "report.html").read_text()
        for part in ("id=tuned", 'id="race"', 'id="validation-ranking"', 'id="side-by-side"',
                     "ECDF", "big", "defaults"):
            self.assertIn(part, page)
        self.assertEqual(list(self.output.glob("work*")), [])

    def test_irace_reads_the_space_made_from_the_programs_options(self):
        parameters = (self.output / "parameters.txt").read_text()
        tuned = [line.split()[0] for line in parameters.splitlines() if not line.startswith("#")]
        # The fixed options and, under an evaluation budget, the stop options are left out.
        self.assertEqual(sorted(tuned), ["turnirska_selekcija", "velicina_populacije",
                                         "vjerojatnost_mutacije", "vjerojatnost_pojave_krizanja"])
        self.assertIn('velicina_populacije                "-P" i,log  (4, 150)', parameters)
        log = (self.output / "irace.log").read_text()
        self.assertIn("Read 1 configuration(s) from file", log)
        # Every configuration irace ran is inside the ranges.
        for row in read_rows(self.output / "runs.csv"):
            words = shlex.split(row["options"])
            population = int(next(w[2:] for w in words if w.startswith("-P")))
            tournament = int(next(w[2:] for w in words if w.startswith("-T")))
            self.assertTrue(4 <= population <= 150 and 2 <= tournament <= 10, row["options"])
            # The budget's generations: the start, then the share of a generation that the
            # crossover and mutation chances vary.
            crossover = float(next(w[2:] for w in words if w.startswith("-C")))
            mutation = float(next(w[2:] for w in words if w.startswith("-D")))
            per_generation = population * (1 - (1 - crossover) * (1 - mutation))
            limit = max(1, math.floor((EVALUATIONS - population) / per_generation)) \
                if per_generation else 1
            self.assertEqual(words[:4], [f"-E{limit}", f"-F{limit}", f"-G{limit}", "-H1e300"])

    def test_each_cost_is_the_gap_a_run_by_hand_gives(self):
        rows = read_rows(self.output / "runs.csv")
        self.assertEqual(len(rows), len({(r["configuration"], r["race_instance"]) for r in rows}))
        self.assertLessEqual(len(rows), 300)
        self.assertEqual({(Path(r["file"]).name, r["number"]) for r in rows},
                         {("train1.txt", "1"), ("train1.txt", "2"), ("train2.txt", "1"),
                          ("train3.txt", "1")})
        for row in rows[:: max(1, len(rows) // 6)]:
            instance = read_instances(row["file"])[int(row["number"]) - 1]
            optimum = best_packing(instance)
            # The run again by hand: the instance alone in podaci.txt, the clock at its second.
            text = (f"{len(instance.items)} {instance.capacity}\n"
                    + "".join(f"{v} {w}\n" for v, w in instance.items) + "0 0\n")
            output = self.frozen_run(text, row["second"], *shlex.split(row["options"]))
            for _ in range(2):  # a faketime meeting another's leftover memory prints nothing
                output = output or self.frozen_run(text, row["second"],
                                                   *shlex.split(row["options"]))
            best = parse_output(output).blocks[0].final[0]
            value, weight = instance.decode(best.genes)
            fitness = value if weight <= instance.capacity else 0
            gap = Fraction(100 * (optimum - fitness), optimum)
            self.assertAlmostEqual(float(row["cost"]), float(gap), places=5, msg=row)
            self.assertEqual(row["optimum"], str(optimum))

    def test_the_elites_words_are_taken_by_the_program(self):
        lines = [line for line in (self.output / "elites.txt").read_text().splitlines()
                 if not line.startswith("#")]
        self.assertGreaterEqual(len(lines), 1)
        for line in lines:
            words = shlex.split(line)
            self.assertEqual(words[3], "-H1e300")
            output = self.frozen_run(instance_text(1, 15), self.first_second, *words)
            block = parse_output(output).blocks[0]
            self.assertEqual(block.exception, "", line)
            self.assertTrue(block.complete, line)
            self.assertEqual(block.stop_reason, "generations")

    def test_the_tuning_and_its_validation_never_share_a_second(self):
        tuning = [int(r["second"]) for r in read_rows(self.output / "runs.csv")]
        self.assertEqual(len(tuning), len(set(tuning)))
        self.assertEqual(min(tuning), self.first_second)
        validation = []
        for which in ("test", "train"):
            rows = read_rows(self.output / "validation" / which / "runs.csv")
            names = {r["setting"]: r["name"]
                     for r in read_rows(self.output / "validation" / which / "settings.csv")}
            self.assertEqual(set(names.values()), {"tuned", "defaults", "big"})
            # Common random numbers: every setting has a file's repetition at one second, and
            # each file and repetition a second of its own.
            seconds = {}
            for row in rows:
                seconds.setdefault((row["file"], row["repetition"]), set()).add(row["clock"])
                self.assertEqual(row["status"], "ok", row["problem"])
            self.assertTrue(all(len(s) == 1 for s in seconds.values()), seconds)
            validation += [int(next(iter(s))) for s in seconds.values()]
        self.assertEqual(len(validation), len(set(validation)))
        self.assertEqual(set(tuning) & set(validation), set())


def best_packing(instance):
    """The optimum by dynamic programming over the capacity (positive weights only)."""
    best = [0] * (instance.capacity + 1)
    for value, weight in instance.items:
        for room in range(instance.capacity, weight - 1, -1):
            best[room] = max(best[room], best[room - weight] + value)
    return best[instance.capacity]


class Repeatable(Tuning):
    def test_two_tunings_with_the_same_seed_make_the_same_runs_whatever_their_timing(self):
        # Side by side, each with runs four at a time: were a run's second the
        # next free one as it starts, the races would part after their first batch.
        train, test = self.instances()
        processes = []
        for name in ("one", "two"):
            command = [str(STUDY / "knapsack-tune"), "--program", f"p={KNAPSACK}", "--optimum",
                       OPTIMUM, "--train", *map(str, train), "--test", *map(str, test),
                       "--budget", "300", "--evaluations", str(EVALUATIONS), "-j", "4", "-r",
                       "1", "--first-second", "1700000000", "--seed", "5", "-o", name, "--",
                       *FIXED]
            processes.append(subprocess.Popen(
                command, cwd=self.dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                text=True, env={**self.tool_environment(),
                                "XDG_STATE_HOME": str(self.dir / f"state-{name}")}))
        for process in processes:
            self.addCleanup(lambda p=process: p.poll() is None and p.kill())
        for process in processes:
            _, stderr = process.communicate(timeout=280)
            self.assertEqual(process.returncode, 0, stderr)
        one, two = ([{k: v for k, v in row.items() if k != "seconds"}
                     for row in read_rows(self.dir / name / "runs.csv")] for name in ("one", "two"))
        self.assertEqual(one, two)
        self.assertEqual((self.dir / "one" / "elites.txt").read_text(),
                         (self.dir / "two" / "elites.txt").read_text())


class Failures(Tuning):
    def test_a_failing_run_is_irace_failure_and_kept_with_its_problem(self):
        # Tournaments of 8 to 10 break the program; populations of 60 or more hang it past the
        # run limit.
        program = self.write("breaks", f"""#!/bin/sh
if [ -e podaci.txt ]; then
  case " $* " in
    *" -T8 "*|*" -T9 "*|*" -T10 "*) echo "Exception: broken at eight"; exit 1 ;;
  esac
  for word in "$@"; do
    case $word in -P[6-9][0-9]|-P1[0-9][0-9]) exec sleep 60 ;; esac
  done
fi
exec "{KNAPSACK}" "$@"
""")
        program.chmod(0o755)
        result = self.tune("--run-limit", 2, program=program)
        self.assertEqual(result.returncode, 0, result.stderr)
        failed = read_rows(self.dir / "tuned" / "failures.csv")
        kinds = set()
        for row in failed:
            self.assertEqual((row["status"], row["cost"]), ("failed", ""))
            if re.search(r"-T(8|9|10)\b", row["options"]):
                self.assertEqual(row["problem"], "Exception: broken at eight")
                kinds.add("broken")
            else:
                self.assertRegex(row["options"], r"-P([6-9][0-9]|1[0-9][0-9])\b")
                self.assertEqual(row["problem"], "the run took longer than 2 s and was killed")
                kinds.add("hung")
        self.assertEqual(kinds, {"broken", "hung"}, "irace sampled both")
        self.assertEqual(self.processes_left(), [], "the hung runs were stopped")
        # irace dropped each at once: no failing configuration ran twice or became an elite.
        configurations = [row["configuration"] for row in failed]
        self.assertEqual(len(configurations), len(set(configurations)))
        elites = (self.dir / "tuned" / "elites.txt").read_text()
        self.assertNotRegex(elites, r"-T(8|9|10)\b|-P([6-9][0-9]|1[0-9][0-9])\b")
        self.assertIn("failed", result.stderr)

    def test_bad_command_lines_are_refused_before_anything_is_made(self):
        train, test = self.instances()
        common = ["--program", f"p={KNAPSACK}", "--optimum", OPTIMUM, "-o", "refused"]
        cases = [
            ([*common, "--test", *test, "--budget", 300], "give the training instances"),
            ([*common, "--train", *train, "--test", *test], "give the budget of runs"),
            ([*common, "--train", *train, "--test", *test, "--budget", 300, "--", "-E50"],
             "the evaluation budget sets -E, -F and -G"),
            ([*common, "--train", *train, "--test", *test, "--budget", 300, "--", "@params"],
             "a parameter file cannot be fixed"),
            ([*common, "--train", *train, "--test", *test, "--budget", 300, "--baseline",
              "no words"], 'expected NAME="WORDS"'),
            ([*common, "--train", *train, "--test", *test, "--budget", 300, "--forbidden",
              "f.txt"], "--forbidden goes with --space"),
            ([*common, "--train", *train, "--test", *test, "--budget", 300, "--baseline",
              "odd=-P0"], "the program refuses the options"),
            (["--resume", "nowhere"], "not a tuning's result directory"),
        ]
        for arguments, message in cases:
            with self.subTest(message=message):
                result = self.tool("knapsack-tune", *arguments)
                self.assertEqual(result.returncode, 64, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertNotIn("Traceback", result.stderr)
                self.assertFalse((self.dir / "refused").exists())
        self.write("broken/tune.json", '{"phase": "tuning"}')
        result = self.tool("knapsack-tune", "--resume", "broken")
        self.assertEqual((result.returncode, "broken/tune.json: not a tuning's record" in
                          result.stderr), (64, True), result.stderr)

    def test_training_and_test_instances_must_differ(self):
        train, _ = self.instances()
        copy = self.write("copy.txt", train[1].read_text())
        for test in ([train[0]], [copy]):
            with self.subTest(test=test[0].name):
                result = self.tune(test=test)
                self.assertEqual(result.returncode, 64)
                self.assertIn("is also training instance 1 of", result.stderr)
                self.assertFalse((self.dir / "tuned").exists())


class EditedSpace(Tuning):
    def test_an_edited_space_is_the_one_raced(self):
        made = self.tool("knapsack-tune", "--program", f"p={KNAPSACK}", "--space-only", "-o",
                         "space", "--", *FIXED)
        self.assertEqual(made.returncode, 0, made.stderr)
        lines = (self.dir / "space" / "parameters.txt").read_text().splitlines()
        kept = [line for line in lines if line.startswith(("velicina_populacije",
                                                           "turnirska_selekcija"))]
        edited = self.write("edited.txt", "\n".join(kept).replace("(2, 10)", "(4, 6)") + "\n")
        result = self.tune("--space", edited)
        self.assertEqual(result.returncode, 0, result.stderr)
        for row in read_rows(self.dir / "tuned" / "runs.csv"):
            words = shlex.split(row["options"])
            self.assertEqual(words[4:-2], FIXED, row["options"])
            self.assertRegex(words[-1], "^-T[456]$")


class Lab(Tuning):
    def test_the_labs_space_has_its_handlings_and_their_conditions(self):
        result = self.tool("knapsack-tune", "--program", f"lab={LAB}", "--space-only", "-o",
                           "space")
        self.assertEqual(result.returncode, 0, result.stderr)
        parameters = (self.dir / "space" / "parameters.txt").read_text()
        self.assertRegex(parameters,
                         r'ogranicenje +"-O" c +\(smrt, kazna_log, .*pohlepni_dekoder\)')
        self.assertRegex(parameters, r"rub .*\| ogranicenje %in% c\('pohlepni_popravak', "
                                     r"'pohlepni_dekoder'\)")
        self.assertRegex(parameters, r"udio_upisa .*\| ogranicenje %in% c\('popravak', "
                                     r"'pohlepni_popravak'\)")
        # irace itself reads the space and keeps the conditions.
        check = subprocess.run(
            ["Rscript", "-e", "p <- irace::readParameters(commandArgs(TRUE)[1]); "
             "cat(names(p$conditions), sep='\\n'); cat(deparse(p$conditions$rub), '\\n')",
             str(self.dir / "space" / "parameters.txt")], capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stderr)
        self.assertIn("pohlepni_dekoder", check.stdout)
        forbidden = (self.dir / "space" / "forbidden.txt").read_text()
        self.assertIn("elitizam > velicina_populacije", forbidden)

    def test_a_lab_tuning_never_runs_an_option_its_handling_refuses(self):
        train, test = self.instances()
        result = self.tool("knapsack-tune", "--program", f"lab={LAB}", "--optimum", OPTIMUM,
                           "--train", *train, "--test", *test, "--budget", 400, "--evaluations",
                           EVALUATIONS, "-j", 4, "-r", 2, "-o", "lab", "--", "-N2", "-V0.8",
                           "-U0.2", "-K0.4", "-A0.8", "-B0.2", "-C0.6", "-D0.2", "-T3")
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = read_rows(self.dir / "lab" / "runs.csv")
        self.assertEqual([r for r in rows if r["status"] != "ok"], [])
        handlings = set()
        for row in rows:
            words = shlex.split(row["options"])
            handling = next(w[2:] for w in words if w.startswith("-O"))
            handlings.add(handling)
            if any(w.startswith("-R") for w in words):
                self.assertIn(handling, ("pohlepni_popravak", "pohlepni_dekoder"))
            if any(w.startswith("-W") for w in words):
                self.assertIn(handling, ("popravak", "pohlepni_popravak"))
        self.assertGreater(len(handlings), 3)


class Interrupts(Tuning):
    def test_a_signal_stops_everything_and_resume_goes_on_from_the_recovery_file(self):
        train, test = self.instances()
        command = [str(STUDY / "knapsack-tune"), "--program", f"p={KNAPSACK}", "--optimum",
                   OPTIMUM, "--train", *map(str, train), "--test", *map(str, test), "--budget",
                   "300", "--evaluations", str(EVALUATIONS), "-j", "4", "-r", "1", "--", *FIXED]
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=number.name):
                output = self.dir / number.name
                shm_before = set(os.listdir("/dev/shm"))
                process = subprocess.Popen([command[0], "-o", number.name, *command[1:]],
                                           cwd=self.dir, env=self.tool_environment(),
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                           text=True, start_new_session=True)
                self.addCleanup(lambda: process.poll() is None and os.killpg(process.pid, 9))
                # Past the first iteration (about a third of the budget), with runs going on.
                deadline = time.monotonic() + 60
                while len(list(output.glob("records/*.json"))) < 120 and \
                        time.monotonic() < deadline:
                    time.sleep(0.02)
                process.send_signal(number)
                _, stderr = process.communicate(timeout=60)
                self.assertEqual(process.returncode, 4, stderr)
                self.assertIn(f"interrupted by {number.name}", stderr)
                self.assertIn("--resume", stderr)
                self.assertEqual(self.processes_left(), [], "no process is left behind")
                self.assertEqual(list(self.temp.iterdir()), [])
                self.assertEqual(list(output.glob("work*")), [])
                self.assertFalse((output / "irace" / "tmp").exists())
                # Others on the machine may leave theirs: only the tuning's faketimes count.
                ours = set((output / "faketime-pids").read_text().split())
                dead = [name for name in set(os.listdir("/dev/shm")) - shm_before
                        if name.startswith(("faketime_shm_", "sem.faketime_sem_"))
                        and name.rsplit("_", 1)[1] in ours
                        and not Path("/proc", name.rsplit("_", 1)[1]).exists()]
                self.assertEqual(dead, [], "no faketime memory is left")
                before = (output / "seconds.tsv").read_text().splitlines()

                resumed = self.tool("knapsack-tune", "--resume", number.name, "-j", 4)
                self.assertEqual(resumed.returncode, 0, resumed.stderr)
                self.assertIn("Resuming from file", (output / "irace.log").read_text())
                after = (output / "seconds.tsv").read_text().splitlines()
                self.assertEqual(after[: len(before)], before, "runs keep their seconds")
                rows = read_rows(output / "runs.csv")
                self.assertEqual(len({r["second"] for r in rows}), len(rows))
                self.assertTrue((output / "report.html").exists())



class CutValidation(Tuning):
    def test_a_validation_cut_short_goes_on_where_it_stopped(self):
        # The defaults' runs (the only ones without a tournament word) take a while, so that
        # the signal comes during the validation.
        program = self.write("slow-defaults", f"""#!/bin/sh
case " $* " in
  *" -T"*) ;;
  *) if [ -e podaci.txt ]; then  # a pause that a signal stops with the run
       sleep 0.3 & pause=$!
       trap 'kill $pause; exit 143' TERM
       wait $pause
     fi ;;
esac
exec "{KNAPSACK}" "$@"
""")
        program.chmod(0o755)
        train, test = self.instances()
        command = [str(STUDY / "knapsack-tune"), "--program", f"p={program}", "--optimum",
                   OPTIMUM, "--train", *map(str, train), "--test", *map(str, test), "--budget",
                   "300", "--evaluations", str(EVALUATIONS), "-j", "4", "-r", "12", "-o",
                   "cut", "--", *FIXED]
        process = subprocess.Popen(command, cwd=self.dir, env=self.tool_environment(),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   start_new_session=True)
        self.addCleanup(lambda: process.poll() is None and os.killpg(process.pid, 9))
        study = self.dir / "cut" / "validation" / "test"
        # The race before it takes a minute on a quiet machine and a few on a loaded one.
        deadline = time.monotonic() + 300
        while not list(study.glob("runs/*")) and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertTrue(list(study.glob("runs/*")), "the validation never started")
        process.send_signal(signal.SIGTERM)
        _, stderr = process.communicate(timeout=60)
        self.assertEqual(process.returncode, 4, stderr)
        # The validation's runs are the experiment tool's, which GNU parallel stops in its own
        # time after the tool has ended.
        deadline = time.monotonic() + 10
        while self.processes_left() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.processes_left(), [], "no process is left behind")
        statuses = {r["status"] for r in read_rows(study / "runs.csv")}
        self.assertTrue(statuses & {"interrupted", "not run"}, statuses)

        resumed = self.tool("knapsack-tune", "--resume", "cut")
        self.assertEqual(resumed.returncode, 0, resumed.stderr)
        for which in ("test", "train"):
            rows = read_rows(self.dir / "cut" / "validation" / which / "runs.csv")
            self.assertEqual({r["status"] for r in rows}, {"ok"}, which)
            # Two settings (tuned, defaults), 12 repetitions, one row per instance.
            self.assertEqual(len(rows), 2 * 12 * (1 if which == "test" else 4))
        self.assertIn('id="validation-ranking"', (self.dir / "cut" / "report.html").read_text())


if __name__ == "__main__":
    unittest.main()
