#!/usr/bin/python3
"""knapsack-experiment on the real program: reproducible seconds, decoded answers, failures kept."""

import csv
import filecmp
import gzip
import os
import shutil
import signal
import subprocess
import time
import unittest
from pathlib import Path

from tool_fixture import (GOLDEN, GOLDEN_SECOND, HERE, KNAPSACK, OPTIMUM, STUDY, THREE_ITEMS,
                          TWO_INSTANCES, ScratchTest)

# Twenty items of weight 10 and a capacity of 15: a random member packs about ten of them.
OVERWEIGHT = "20 15\n" + "7 10\n" * 20 + "0 0\n"


def without_times(rows):
    """The rows without what differs between two runs of one experiment: host and run time."""
    return [{k: v for k, v in row.items() if k not in ("host", "seconds")} for row in rows]


class Experiment(ScratchTest):
    def experiment(self, *arguments, options=(), output="result"):
        result = self.tool("knapsack-experiment", "--knapsack", KNAPSACK, "-o", output, "-j", 2,
                           *arguments, *(["--", *options] if options else []))
        self.output = self.dir / output
        return result

    def rows(self, name="runs.csv"):
        with open(self.output / name, newline="") as stream:
            return list(csv.DictReader(stream))

    def test_every_run_gets_its_own_recorded_second_and_can_be_rerun_by_hand(self):
        two = self.write("two.txt", TWO_INSTANCES)
        result = self.experiment("-r", 3, "--first-second", GOLDEN_SECOND, "--no-optimum", two)
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = self.rows()
        self.assertEqual([(r["instance"], r["repetition"], r["clock"]) for r in rows],
                         [(i, str(rep), str(GOLDEN_SECOND + rep - 1))
                          for rep in (1, 2, 3) for i in ("1", "2")])
        first = (self.output / "runs/two-r1/stdout").read_text()
        self.assertEqual(first, (GOLDEN / "two_instances.txt").read_text())
        outputs = {(self.output / f"runs/{r['run']}/stdout").read_text() for r in rows}
        self.assertEqual(len(outputs), 3, "three seconds, three random streams")
        for row in rows[2:]:
            self.assertEqual(self.frozen_run(TWO_INSTANCES, row["clock"]),
                             (self.output / f"runs/{row['run']}/stdout").read_text())

    def test_the_final_best_member_is_decoded_from_its_genes(self):
        # In the golden run both instances end with a full population of one member:
        # 110 from genes 110 (weight 9 of 10) and 16 from genes 10101... (weight 9 of 9).
        two = self.write("two.txt", TWO_INSTANCES)
        self.experiment("-r", 1, "--first-second", GOLDEN_SECOND, "--no-optimum", two)
        wanted = ["best_value", "best_weight", "capacity", "feasible", "stop", "status"]
        self.assertEqual([[r[c] for c in wanted] for r in self.rows()],
                         [["110", "9", "10", "yes", "steady", "ok"],
                          ["16", "9", "9", "yes", "steady", "ok"]])

    def test_a_run_without_a_feasible_member_is_counted(self):
        tight = self.write("tight.txt", OVERWEIGHT)
        result = self.experiment("-r", 3, "--no-optimum", tight, options=["-E1"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual({r["feasible"] for r in self.rows()}, {"no"})
        summary = self.rows("summary.csv")
        self.assertEqual([(s["runs"], s["failed"], s["infeasible"]) for s in summary],
                         [("3", "0", "3")])

    def stand_in(self, name, *commands):
        """The real program followed by something else, in place of the program."""
        script = self.write(name, "#!/bin/sh\n" + "\n".join(commands) + "\n")
        script.chmod(0o755)
        return script

    def test_failed_runs_are_reported_per_run(self):
        real = f'"{KNAPSACK}" "$@"'
        exception = "Exception: NxOver --> invalid number of points"
        cases = [
            ([], ["-N0"], [exception] * 2),
            (["--knapsack", self.stand_in("ends-with-3", real, "exit 3")], [],
             ["exit status 3"] * 2),
            (["--knapsack", self.stand_in("killed", real, "kill -9 $$")], [],
             ["the program was killed: faketime says 'Caught Killed'"] * 2),
            (["--knapsack", self.stand_in("half", f"{real} | head -n 30", "exit 1")], [],
             ["the output of this instance is cut short", "no output for this instance"]),
            (["--knapsack", self.stand_in("word", f'{real} | sed "s/^3\\t[^\\t]*/3\\tx/"',
                                          "exit 1")], [],
             ["the output of this instance is cut short", "no output for this instance: 3\tx"]),
        ]
        two = self.write("two.txt", TWO_INSTANCES)
        for number, (arguments, options, problems) in enumerate(cases):
            with self.subTest(options=options, arguments=arguments):
                result = self.experiment("-r", 2, "--no-optimum", *arguments, two,
                                         options=options, output=f"case{number}")
                self.assertEqual(result.returncode, 3)
                rows = self.rows()
                self.assertEqual([r["status"] for r in rows], ["failed"] * 4)
                for row, problem in zip(rows, problems * 2):
                    self.assertIn(problem, row["problem"])
                self.assertEqual(result.stderr.count("run failed"), 4)
                self.assertEqual([s["failed"] for s in self.rows("summary.csv")], ["2", "2"])

    def test_an_answer_whose_genes_do_not_give_its_fitness_is_not_trusted(self):
        # The golden run's answer 110 = genes 110; printed with other genes, it must not pass.
        three = self.write("three.txt", THREE_ITEMS)
        swapped = self.stand_in("swapped", f'"{KNAPSACK}" "$@" | sed "s/^110  3 110$/110  3 011/"',
                                "exit 1")
        result = self.experiment("-r", 1, "--first-second", GOLDEN_SECOND, "--no-optimum",
                                 "--knapsack", swapped, three)
        self.assertEqual(result.returncode, 3)
        self.assertEqual(self.rows()[0]["problem"],
                         "printed fitness 110 does not match the decoded 90")

    def test_bad_input_is_refused_before_anything_runs(self):
        good = self.write("good.txt", THREE_ITEMS)
        cases = [
            ([self.dir / "missing.txt"], 2, "missing.txt: cannot open"),
            ([self.write("cut.txt", "3 10\n60 5\n50\n")], 2, "cut.txt: instance 1, item 2"),
            ([self.write("word.txt", "2 10\n1 x\n")], 2, "word.txt: instance 1, item 1"),
            ([good, self.write("neg.txt", "-1 4\n")], 2, "neg.txt: instance 1, header"),
            ([self.write("zero.txt", "0 0\n")], 2, "zero.txt: no instance"),
            (["--first-second", 2**32 - 1, good], 64, "would pass 4294967295"),
            (["-r", 0, good], 64, "positive"),
            (["-o", good / "result", good], 73, "cannot write"),
            (["-o", self.dangling(), good], 64, "dangling: a symbolic link to nothing (gone)"),
            (["--knapsack", self.dir / "nothing", good], 64, "not an executable"),
            # Bounded before anything is made: this once ran out of memory after creating the
            # result directory.
            (["-r", 10**9, good], 64, "1000000000 runs (1 files x 1000000000 repetitions"),
            # The program judges its own options, once, before any run.
            ([good, "--", "--foo=1"], 64,
             "knapsack refuses the options --foo=1:\n  Unknown parameter: --foo"),
            ([good, "--", "-h"], 64, "knapsack refuses the options -h:"),
            ([good, "--", "-P0"], 64, "Invalid option --velicina_populacije=0"),
            # A grid whose every cell is refused.
            ([good, "--vary", "P=0", "--vary", "G=3,4"], 64,
             "Invalid option --velicina_populacije=0"),
            ([good, "--vary", "P=3:1:1"], 64, "the step must lead from start to stop"),
            # Checked here, not by every run from the result directory.
            ([good, "-S", "1/example", "--ssh", "./missing-ssh"], 64,
             "--ssh ./missing-ssh: ./missing-ssh: not an executable program"),
        ]
        for number, (arguments, status, message) in enumerate(cases):
            with self.subTest(arguments=arguments):
                result = self.experiment(*arguments, output=f"case{number}")
                self.assertEqual(result.returncode, status)
                self.assertIn(message, result.stderr)
                self.assertLessEqual(result.stderr.count("refuses"), 1)
                self.assertFalse(self.output.exists())

    def dangling(self):
        link = self.dir / "dangling"
        if not link.is_symlink():
            link.symlink_to("gone")
        return link

    def test_an_existing_result_directory_is_left_alone(self):
        good = self.write("good.txt", THREE_ITEMS)
        (self.dir / "taken").mkdir()
        self.write("taken/keep", "mine")
        result = self.experiment("-r", 1, good, output="taken")
        self.assertEqual(result.returncode, 64)
        self.assertEqual(sorted(p.name for p in self.output.iterdir()), ["keep"])

    def test_a_parameter_file_named_as_usual_reaches_every_run(self):
        # Named relative to where the tool runs, though the runs happen elsewhere; the command
        # line still overrides the file.
        self.write("opts.txt", "-P6 -E3\n")
        two = self.write("two.txt", TWO_INSTANCES)
        result = self.experiment("-r", 2, "--no-optimum", two, options=["@opts.txt", "-E2"])
        self.assertEqual(result.returncode, 0, result.stderr)
        for row in self.rows():
            self.assertEqual(row["options"], "@opts.txt -E2")
            self.assertEqual((self.output / "runs" / row["run"] / "stdout").read_text(),
                             self.frozen_run(TWO_INSTANCES, row["clock"], "-P6", "-E2"))
        missing = self.experiment("-r", 1, two, options=["@nothing.txt"], output="missing")
        self.assertEqual(missing.returncode, 2)
        self.assertIn("nothing.txt: cannot read the parameter file", missing.stderr)
        self.assertFalse(self.output.exists())

    def test_every_login_form_gives_the_same_runs_as_the_local_machine(self):
        # GNU parallel's remote mode with a stand-in for ssh: each "host" has a directory of its
        # own, so the program, the script, the instance files and the parameter file must really
        # be sent there. This machine in parallel's own form (':') once failed every run.
        two = self.write("two.txt", TWO_INSTANCES)
        self.write("opts.txt", "-P6\n")
        self.experiment("-r", 4, "--first-second", GOLDEN_SECOND, "--no-optimum", two,
                        options=["@opts.txt"], output="local")
        local = self.rows()
        os.environ["FAKESSH_ROOT"] = str(self.dir / "hosts")
        self.addCleanup(os.environ.pop, "FAKESSH_ROOT")
        forms = [(["-S", "1/box1", "-S", "1/box2"], {"box1", "box2"}),
                 (["-S", ":"], {"local"}),
                 (["-S", "1/:", "-S", "1/box1"], {"local", "box1"})]
        for number, (logins, hosts) in enumerate(forms):
            with self.subTest(logins=logins):
                # Once relative to the folder the tool starts in, which is not where runs start.
                ssh = HERE / "fakessh"
                if number == 0:
                    ssh = os.path.relpath(ssh, self.dir)
                result = self.experiment("-r", 4, "--first-second", GOLDEN_SECOND, "--no-optimum",
                                         "--ssh", ssh, *logins, two,
                                         options=["@opts.txt"], output=f"form{number}")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn("parallel:", result.stderr)
                remote = self.rows()
                self.assertEqual({r["host"] for r in remote}, hosts)
                left = [p for p in (self.dir / "hosts").rglob("*") if not p.is_dir()]
                self.assertEqual(left, [], "the hosts are cleaned up after the runs")
                self.assertEqual(sorted(p.name for p in self.output.iterdir()),
                                 sorted(p.name for p in (self.dir / "local").iterdir()))
                self.assertEqual(without_times(local), without_times(remote))
                for row in remote:
                    self.assertEqual((self.dir / "local/runs" / row["run"] / "stdout").read_text(),
                                     (self.output / "runs" / row["run"] / "stdout").read_text())

    def test_the_build_tree_copy_finds_the_program_and_the_optimum_itself(self):
        # Neither program is beside it nor on PATH; the build tree tells it where they are.
        three = self.write("three.txt", THREE_ITEMS)
        result = self.tool("knapsack-experiment", "-r", 2, "-o", "result", three)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.output = self.dir / "result"
        self.assertTrue(filecmp.cmp(self.output / "inputs/programs/knapsack", KNAPSACK,
                                    shallow=False))
        rows = self.rows()
        self.assertEqual([r["optimum"] for r in rows], ["110", "110"])
        for row in rows:
            fitness = int(row["best_value"]) if row["feasible"] == "yes" else 0
            self.assertAlmostEqual(float(row["gap_percent"]), 100 * (110 - fitness) / 110, places=4)

    def test_the_gap_is_measured_against_the_proven_optimum(self):
        tight = self.write("tight.txt", OVERWEIGHT)
        podaci = HERE.parent.parent / "examples" / "podaci.txt"
        result = self.experiment("-r", 4, "--optimum", OPTIMUM, podaci, tight)
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = self.rows()
        # Optima of the example file's instances and of the tight one (one item fits).
        optima = {"1": "110", "2": "295", "3": "1458"}
        for row in rows:
            expected = optima[row["instance"]] if row["file"] == str(podaci) else "7"
            self.assertEqual(row["optimum"], expected)
            fitness = int(row["best_value"]) if row["feasible"] == "yes" else 0
            self.assertAlmostEqual(float(row["gap_percent"]),
                                   100 * (int(expected) - fitness) / int(expected), places=4)
        for entry in self.rows("summary.csv"):
            gaps = [float(r["gap_percent"]) for r in rows
                    if (r["file"], r["instance"]) == (entry["file"], entry["instance"])]
            self.assertEqual(int(entry["reached_optimum"]), gaps.count(0.0))
            self.assertEqual(float(entry["gap_worst"]), max(gaps))
            self.assertEqual(float(entry["gap_best"]), min(gaps))


    def test_experiments_never_share_a_clock_second_unless_told_to(self):
        three = self.write("three.txt", THREE_ITEMS)
        command = [str(STUDY / "knapsack-experiment"), "--knapsack", KNAPSACK, "-j", "1",
                   "--no-optimum", "-r", "3", str(three)]
        together = [subprocess.Popen(command + ["-o", f"together{n}"], cwd=self.dir,
                                     env=self.tool_environment(), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, text=True) for n in (1, 2)]
        for process in together:
            self.assertEqual(process.wait(timeout=120), 0, process.stderr.read())
            process.stderr.close()
        after = self.experiment("-r", 3, "--no-optimum", three, output="after")
        self.assertEqual(after.returncode, 0, after.stderr)
        clocks = [{r["clock"] for r in self.rows(f"../{name}/runs.csv")}
                  for name in ("together1", "together2", "after")]
        self.assertEqual(sum(map(len, clocks)), 9, "no second is shared")
        self.assertEqual(len(set.union(*clocks)), 9, "no second is shared")
        first, last = min(clocks[2]), max(clocks[2])
        self.assertIn(f"3 runs at clock seconds {first} to {last}", after.stderr)
        # An explicit first second means what it says, and says when it repeats one.
        again = self.experiment("-r", 2, "--no-optimum", "--first-second", first, three,
                                output="again")
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertIn(f"seconds {first} to {int(first) + 1} were used before, by "
                      f"{(self.dir / 'after').resolve()}", again.stderr)
        for row in self.rows():
            self.assertEqual((self.output / "runs" / row["run"] / "stdout").read_text(),
                             (self.dir / "after/runs" / row["run"] / "stdout").read_text())

    def test_a_study_runs_every_setting_of_every_program_on_every_file(self):
        two = self.write("two.txt", TWO_INSTANCES)
        other = self.stand_in("other", f'exec "{KNAPSACK}" "$@"')
        result = self.tool("knapsack-experiment", "--program", f"main={KNAPSACK}",
                           "--program", f"other={other}", "--vary", "P=4:8:4", "--vary", "G=3,5",
                           "-r", 2, "-j", 2, "--no-optimum", "--first-second", GOLDEN_SECOND,
                           "-o", "study", two, "--", "-E30", "-P9")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.output = self.dir / "study"
        settings = self.rows("settings.csv")
        self.assertEqual([(s["setting"], s["program"], s["options"], s["vary:P"], s["vary:G"])
                          for s in settings],
                         [(f"s{n + 1}", program, f"-E30 -P{p} -G{g}", p, g)
                          for n, (program, p, g) in enumerate(
                              (prog, p, g) for prog in ("main", "other") for p in ("4", "8")
                              for g in ("3", "5"))])
        self.assertEqual(settings[4]["program_path"], str(other))
        rows = self.rows()
        self.assertEqual(len(rows), 8 * 2 * 2)
        self.assertEqual(sorted({r["clock"] for r in rows}),
                         [str(GOLDEN_SECOND + k) for k in range(16)])
        by_setting = {s["setting"]: s for s in settings}
        for row in rows[::2]:
            setting = by_setting[row["setting"]]
            self.assertEqual(row["run"], f"two-{row['setting']}-r{row['repetition']}")
            self.assertEqual((row["program"], row["options"], row["vary:P"]),
                             (setting["program"], setting["options"], setting["vary:P"]))
            self.assertEqual((self.output / "runs" / row["run"] / "stdout").read_text(),
                             self.frozen_run(TWO_INSTANCES, row["clock"], "-E30",
                                             f"-P{row['vary:P']}", f"-G{row['vary:G']}"))

    def test_a_program_that_cannot_take_a_varied_option_is_named_once(self):
        three = self.write("three.txt", THREE_ITEMS)
        lab = self.stand_in("lab", 'case "$*" in *-T*) echo "Unknown parameter: -T"; exit 1;; esac',
                            f'exec "{KNAPSACK}" "$@"')
        result = self.tool("knapsack-experiment", "--program", f"knapsack={KNAPSACK}",
                           "--program", f"lab={lab}", "--vary", "T=2,3,4", "-o", "study",
                           "--no-optimum", "-r", 1, three)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr.count("refuses"), 1, result.stderr)
        self.assertIn("lab refuses the options -T2:\n  Unknown parameter: -T", result.stderr)
        self.assertIn("3 of the grid's 6 cells are left out, as refused: lab T=2; lab T=3; "
                      "lab T=4", result.stderr)

    def test_thousands_of_tiny_runs_on_busy_cores_all_finish(self):
        # Runs ending while others start: every run's folder is made and removed on its own.
        three = self.write("three.txt", THREE_ITEMS)
        cores = os.cpu_count() or 1
        busy = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(cores)]
        try:
            result = self.experiment("-r", 4000, "--no-optimum", "-j", 2 * cores, three,
                                     options=["-E1", "-F1", "-G1", "-P2"])
        finally:
            for process in busy:
                process.kill()
                process.wait()
        self.assertEqual(result.returncode, 0, result.stderr[-2000:])
        self.assertEqual({r["status"] for r in self.rows()}, {"ok"})
        self.assertEqual(list(self.output.glob("work*")), [])

    def test_resume_runs_failed_runs_again_at_their_booked_seconds(self):
        three = self.write("three.txt", THREE_ITEMS)
        broken = self.dir / "broken"
        broken.touch()
        # Fails two of the runs while the flag file is there, as a full disk would.
        seconds = f"{GOLDEN_SECOND + 1}|{GOLDEN_SECOND + 3}"
        flaky = self.stand_in("flaky", f'case $(date +%s) in {seconds}) [ -e "{broken}" ] && '
                                       'exit 70;; esac',
                              f'exec "{KNAPSACK}" "$@"')
        first = self.experiment("-r", 4, "--no-optimum", "--knapsack", flaky, "--first-second",
                                GOLDEN_SECOND, three, output="study")
        self.assertEqual(first.returncode, 3)
        before = {r["run"]: (r["clock"], r["status"]) for r in self.rows()}
        self.assertEqual(sorted(s for _, s in before.values()), ["failed"] * 2 + ["ok"] * 2)
        broken.unlink()
        # As a study begun by an older tool, whose run script had a fault: the resume runs with
        # the tool's own.
        (self.output / "inputs" / "run-one").write_text("#!/bin/sh\nexit 70\n")
        resumed = self.tool("knapsack-experiment", "--resume", "study")
        self.assertEqual(resumed.returncode, 0, resumed.stderr)
        self.assertIn("running again 2 failed run(s) at their booked seconds, and 0 not finished",
                      resumed.stderr)
        after = self.rows()
        self.assertEqual({r["run"]: r["clock"] for r in after},
                         {run: clock for run, (clock, _) in before.items()})
        self.assertEqual({r["status"] for r in after}, {"ok"})
        for row in after:
            self.assertEqual((self.output / "runs" / row["run"] / "stdout").read_text(),
                             self.frozen_run(THREE_ITEMS, row["clock"]))

    def test_a_run_whose_faketime_could_not_start_is_started_again(self):
        # As when a faketime killed outright elsewhere left shared memory of the number this
        # run's faketime gets: the first start fails before the program runs.
        three = self.write("three.txt", THREE_ITEMS)
        mark = self.dir / "failed-once"
        fake = self.write("bin/faketime", f"""#!/bin/sh
if [ ! -e "{mark}" ]; then touch "{mark}"; echo "faketime: sem_open: File exists" >&2; exit 1; fi
exec "{shutil.which('faketime')}" "$@"
""")
        fake.chmod(0o755)
        environment = {**self.tool_environment(), "PATH": f"{fake.parent}:{os.environ['PATH']}"}
        command = ["knapsack-experiment", "--knapsack", KNAPSACK, "-r", 1, "--no-optimum",
                   "--first-second", GOLDEN_SECOND, "-o", "result", three]
        command[0] = STUDY / command[0]
        result = subprocess.run(list(map(str, command)), cwd=self.dir, env=environment,
                                capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(mark.exists())
        self.output = self.dir / "result"
        row = self.rows()[0]
        self.assertEqual((row["status"], row["problem"]), ("ok", ""))
        self.assertEqual((self.output / "runs" / row["run"] / "stderr").read_text(), "")

    def test_common_seconds_make_identical_programs_tie_and_a_control_is_kept(self):
        two = self.write("two.txt", TWO_INSTANCES)
        result = self.tool("knapsack-experiment", "--program", f"a={KNAPSACK}", "--program",
                           f"b={KNAPSACK}", "--program", f"c={KNAPSACK}", "--common-seconds",
                           "--control", "s2", "-r", 4, "-j", 2, "--no-optimum", "-o", "study",
                           two, "--", "-E5")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.output = self.dir / "study"
        runs = self.rows()
        clocks = {(r["setting"], r["repetition"]): r["clock"] for r in runs}
        self.assertEqual(len(set(clocks.values())), 4, "one second per repetition, shared")
        comparison = self.rows("comparison.csv")
        self.assertEqual({r["rank"] for r in comparison if r["scope"] == "instance"}, {"2.0"})
        pairs = [r for r in comparison if r["scope"] == "instance pair"]
        self.assertEqual({(r["setting"], r["versus"]) for r in pairs}, {("s2", "s1"), ("s2", "s3")})
        self.assertEqual({(r["p_holm"], r["note"]) for r in pairs},
                         {("1.000e+00", "Wilcoxon signed-rank, paired by clock second")})
        self.assertEqual([s["control"] for s in self.rows("settings.csv")], ["", "yes", ""])
        # Each setting is told by its program, in the tables and on the terminal.
        self.assertEqual({(r["setting"], r["options"]) for r in comparison if r["options"]},
                         {("s1", "a: -E5"), ("s2", "b: -E5"), ("s3", "c: -E5")})
        self.assertIn("a: -E5", result.stdout)
        self.assertIn("c: -E5", result.stdout)
        bad = self.tool("knapsack-experiment", "--vary", "P=3,4", "--control", "P=5",
                        "--knapsack", KNAPSACK, "-o", "none", two)
        self.assertEqual(bad.returncode, 64)
        self.assertIn("--control P=5: no setting", bad.stderr)
        self.assertFalse((self.dir / "none").exists())

    def test_compressed_outputs_give_the_tables_and_pictures_of_plain_ones(self):
        two = self.write("two.txt", TWO_INSTANCES)
        for output, extra in (("plain", []), ("packed", ["--compress"])):
            result = self.experiment("-r", 2, "--first-second", GOLDEN_SECOND, "--no-optimum",
                                     "--vary", "P=4,6", *extra, two, output=output)
            self.assertEqual(result.returncode, 0, result.stderr)
        packed = self.dir / "packed" / "runs" / "two-s1-r1"
        self.assertEqual(sorted(p.name for p in packed.glob("std*")), ["stderr.gz", "stdout.gz"])
        self.assertEqual(gzip.decompress((packed / "stdout.gz").read_bytes()),
                         (self.dir / "plain" / "runs" / "two-s1-r1" / "stdout").read_bytes())
        tables = {}
        for output in ("plain", "packed"):
            self.output = self.dir / output
            tables[output] = without_times(self.rows())
            drawn = self.tool("knapsack-plot", "--experiment", output, "-o", f"{output}-pictures/p")
            self.assertEqual(drawn.returncode, 0, drawn.stderr)
            tables[output + " pictures"] = [Path(p).name for p in drawn.stdout.split()]
        self.assertEqual(tables["plain"], tables["packed"])
        self.assertEqual(tables["plain pictures"], tables["packed pictures"])

    def test_the_pages_commands_repeat_each_run_from_the_studys_own_copies(self):
        two = self.write("in/two.txt", TWO_INSTANCES)
        self.write("opts.txt", "-G4\n")
        result = self.experiment("-r", 2, "--no-optimum", "--vary", "P=4,6", two,
                                 options=["@opts.txt", "-E6"])
        self.assertEqual(result.returncode, 0, result.stderr)
        page = self.tool("knapsack-report", "result")
        self.assertEqual(page.returncode, 0, page.stderr)
        commands = self.rows("reproduce.csv")
        self.assertEqual(len(commands), 4)
        # The originals are gone: the commands need only the result directory.
        shutil.rmtree(self.dir / "in")
        (self.dir / "opts.txt").unlink()
        for row in commands:
            self.assertIn("inputs/1.txt", row["command"])
            again = subprocess.run(["sh", "-c", row["command"]], cwd=self.output,
                                   capture_output=True, timeout=60)
            run = next(r["run"] for r in self.rows() if r["clock"] == row["clock"])
            self.assertEqual(again.stdout, (self.output / "runs" / run / "stdout").read_bytes())

    def test_run_folders_are_named_after_the_file_and_the_repetition(self):
        one = self.write("a/f1.txt", THREE_ITEMS)
        same = self.write("b/f1.txt", THREE_ITEMS)
        odd = self.write("c/f 3;x.txt", THREE_ITEMS)
        result = self.experiment("-r", 2, "--no-optimum", one, same, odd)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([(r["file"], r["run"]) for r in self.rows()],
                         [(str(path), f"{name}-r{rep}")
                          for path, name in ((one, "f1"), (same, "f1-2"), (odd, "f_3_x"))
                          for rep in (1, 2)])

    def test_a_failed_run_names_the_first_line_of_its_error_stream(self):
        three = self.write("three.txt", THREE_ITEMS)
        cases = [
            ('echo "disk on fire" >&2; echo "more" >&2; exit 1',
             "no output for this instance; standard error: disk on fire"),
            # What faketime says when a killed run left its shared memory under this number.
            ('echo "faketime: sem_open: File exists" >&2; exit 1',
             "faketime could not start (sem_open: File exists): a frozen-clock run killed "
             "outright left /dev/shm/sem.faketime_sem_<pid> and faketime_shm_<pid> of this run's "
             "process number behind; remove them and resume; standard error: faketime: "
             "sem_open: File exists"),
        ]
        for number, (failure, problem) in enumerate(cases):
            with self.subTest(problem=problem):
                noisy = self.stand_in(f"noisy{number}", f"[ -e podaci.txt ] && {{ {failure}; }}",
                                      f'exec "{KNAPSACK}" "$@"')
                result = self.experiment("-r", 1, "--no-optimum", "--knapsack", noisy, three,
                                         output=f"case{number}")
                self.assertEqual(result.returncode, 3)
                self.assertEqual(self.rows()[0]["problem"], problem)

    def test_options_reach_the_program_word_for_word(self):
        # A word the shell would split survives the run script: the program splits it itself.
        three = self.write("three.txt", THREE_ITEMS)
        result = self.experiment("-r", 1, "--no-optimum", three, options=["-P6 -G3", "-E2"])
        self.assertEqual(result.returncode, 0, result.stderr)
        row = self.rows()[0]
        self.assertEqual(row["options"], "'-P6 -G3' -E2")
        stdout = (self.output / "runs" / row["run"] / "stdout").read_text()
        self.assertEqual(stdout.splitlines()[0], "6")
        self.assertEqual(stdout, self.frozen_run(THREE_ITEMS, row["clock"], "-P6 -G3", "-E2"))

    def population_sizes(self):
        """Each setting's population size as its first run's output says: the first line."""
        return {r["setting"]: (self.output / "runs" / r["run"] / "stdout").read_text()
                .splitlines()[0] for r in self.rows()}

    def test_a_varied_option_wins_over_the_same_option_in_either_form(self):
        three = self.write("three.txt", THREE_ITEMS)
        self.write("params.txt", "-P30 -E3 -F3\n")
        cases = [
            (["--vary", "velicina_populacije=10,40"], ["-P30"]),
            (["--vary", "P=10,40"], ["--velicina_populacije=30"]),
            (["--vary", "velicina_populacije=10,40"], ["@params.txt"]),
            # The shared word dropped before the parameter file: the runs still read its copy.
            (["--vary", "P=10,40"], ["-P30", "@params.txt"]),
            # Exponent ranges are written plainly: -P1E+1 would run a population of 1.
            (["--vary", "P=1e1:4e1:3e1"], []),
        ]
        for number, (vary, shared) in enumerate(cases):
            with self.subTest(vary=vary, shared=shared):
                result = self.experiment("-r", 1, "--no-optimum", *vary, three, options=shared,
                                         output=f"case{number}")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.population_sizes(), {"s1": "10", "s2": "40"})
                with_file = "@params.txt" in shared
                self.assertEqual([s["options"] for s in self.rows("settings.csv")],
                                 ["@params.txt -P10", "@params.txt -P40"] if with_file
                                 else ["-P10", "-P40"])
                for word in shared:
                    self.assertIn("the parameter file's -P (--velicina_populacije) is replaced"
                                  if word == "@params.txt" else
                                  f"the shared option word {word}", result.stderr)
                # The parameter file's other options reached every run.
                if with_file:
                    self.assertEqual({r["generations"] for r in self.rows()}, {"3"})

    def test_values_the_program_would_read_as_others_are_refused_up_front(self):
        three = self.write("three.txt", THREE_ITEMS)
        cases = [
            (["--vary", "P=abc,10"], [], "-Pabc is not read: the option keeps its default 10"),
            (["--vary", "E=8x"], [], "-E8x is read as 8 (the rest of the text is ignored)"),
            (["--vary", "P=1E+1"], [], "-P1E+1 is read as 1"),
            # A number beyond its type the program refuses itself, before the reading is asked.
            (["--vary", "T=99999999999"], [],
             "Invalid option --turnirska_selekcija=99999999999: the value is larger than 4294967295"),
            ([], ["-P6'"], "-P6' is read as 6"),
            (["--setting", "a=--mirnoca=2,5"], [], "-G2,5 is read as 2"),
        ]
        for number, (arguments, shared, message) in enumerate(cases):
            with self.subTest(arguments=arguments, shared=shared):
                result = self.experiment("-r", 1, "--no-optimum", *arguments, three,
                                         options=shared, output=f"case{number}")
                self.assertEqual(result.returncode, 64)
                self.assertIn(message, result.stderr)
                self.assertFalse(self.output.exists())

    def test_a_grid_leaves_out_the_cells_the_program_refuses_naming_them_once(self):
        three = self.write("three.txt", THREE_ITEMS)
        result = self.experiment("-r", 1, "--no-optimum", "--vary", "P=0,3", "--vary", "G=2,4",
                                 three)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr.count("refuses"), 1, result.stderr)
        self.assertIn("2 of the grid's 4 cells are left out, as refused: knapsack P=0 G=2; "
                      "knapsack P=0 G=4", result.stderr)
        self.assertEqual([(s["setting"], s["options"]) for s in self.rows("settings.csv")],
                         [("s1", "-P3 -G2"), ("s2", "-P3 -G4")])

    def test_explicit_settings_run_their_own_words_and_are_refused_whole(self):
        three = self.write("three.txt", THREE_ITEMS)
        result = self.experiment("-r", 1, "--no-optimum", "--setting", "small=-P4 -G2",
                                 "--setting", "large=--velicina_populacije=9", three,
                                 options=["-P30", "-E3"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([(s["name"], s["options"], s["own_options"])
                          for s in self.rows("settings.csv")],
                         [("small", "-E3 -P4 -G2", "-P4 -G2"),
                          ("large", "-E3 --velicina_populacije=9", "--velicina_populacije=9")])
        self.assertEqual(self.population_sizes(), {"s1": "4", "s2": "9"})
        refused = self.experiment("-r", 1, "--no-optimum", "--setting", "a=-P4",
                                  "--setting", "b=-P0", three, output="refused")
        self.assertEqual(refused.returncode, 64)
        self.assertFalse(self.output.exists())

    def test_the_gap_keeps_its_sign_below_a_negative_optimum(self):
        # Capacity -5: only selections of negative weight fit, the best being item 1 alone
        # (value -1). Overweight answers score 0, above the optimum.
        negative = self.write("negative.txt", "2 -5\n-1 -10\n-4 -10\n0 0\n")
        result = self.experiment("-r", 6, "--optimum", OPTIMUM, "--first-second", GOLDEN_SECOND,
                                 negative, options=["-P1", "-E1"])
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = self.rows()
        self.assertEqual({r["optimum"] for r in rows}, {"-1"})
        expected = {("1", "0"): 0.0, ("0", "1"): 300.0, ("1", "1"): 400.0, ("0", "0"): -100.0}
        seen = set()
        for row in rows:
            genes = (self.output / "runs" / row["run"] / "stdout").read_text().splitlines()[-1]
            packed = tuple(genes.split()[-1])
            self.assertAlmostEqual(float(row["gap_percent"]), expected[packed])
            seen.add(float(row["gap_percent"]) > 0)
        self.assertIn(True, seen, "a feasible answer worse than the optimum is among the runs")

    def test_a_parameter_file_past_the_programs_limit_fails_as_a_direct_run_does(self):
        self.write("big.txt", "-P6 " + " " * (1024 * 1024 + 1 - 4))
        three = self.write("three.txt", THREE_ITEMS)
        direct = self.frozen_run(THREE_ITEMS, GOLDEN_SECOND, f"@{self.dir / 'big.txt'}")
        self.assertIn("the file is longer than 1048576 bytes", direct)
        message = direct.splitlines()[0].replace(str(self.dir / "big.txt"), "big.txt")
        result = self.experiment("-r", 2, "--no-optimum", three, options=["@big.txt"])
        self.assertEqual(result.returncode, 64)
        self.assertIn(f"knapsack refuses the options @big.txt:\n  {message}", result.stderr)
        self.assertFalse(self.output.exists())

    def test_a_copy_of_the_command_says_what_it_misses(self):
        copy = self.dir / "bin" / "knapsack-experiment"
        copy.parent.mkdir()
        shutil.copyfile(STUDY / "knapsack-experiment", copy)
        copy.chmod(0o755)
        result = subprocess.run([str(copy), "--help"], capture_output=True, text=True,
                                timeout=60, env={**self.tool_environment(), "PYTHONPATH": ""})
        self.assertEqual(result.returncode, 69)
        self.assertNotIn("Traceback", result.stderr)
        self.assertIn("cannot find its Python package knapsack_study", result.stderr)
        found = subprocess.run([str(copy), "--help"], capture_output=True, text=True, timeout=60,
                               env={**self.tool_environment(), "PYTHONPATH": str(STUDY)})
        self.assertEqual(found.returncode, 0, found.stderr)


class Interrupt(ScratchTest):
    """Runs 1 and 2 finish, 3 and 4 hang (two at a time), 5 and 6 wait when the signal comes."""

    FIRST = GOLDEN_SECOND

    def setUp(self):
        super().setUp()
        self.marks = self.dir / "marks"
        self.marks.mkdir()
        self.hang = self.write("hang", "")
        self.program = self.write("slow", f"""#!/bin/sh
"{KNAPSACK}" "$@"
status=$?
second=$(date +%s)
if [ -e podaci.txt ] && [ -e "{self.hang}" ] && [ "$second" -ge {self.FIRST + 2} ]; then
  touch "{self.marks}/$second"
  exec sleep 120
fi
exit $status
""")
        self.program.chmod(0o755)
        self.three = self.write("three.txt", THREE_ITEMS)

    def command(self, output, study=False):
        # As a study of two settings, three repetitions each, the same runs hang and wait.
        grid = ["-r", "3", "--vary", "P=6,7"] if study else ["-r", "6"]
        return [str(STUDY / "knapsack-experiment"), "--knapsack", str(self.program), "-j", "2",
                *grid, "--first-second", str(self.FIRST), "--no-optimum", "-o", output,
                str(self.three), "--", "-P6"]

    # One setting: runs start in the order of their seconds, and with two at a time the third
    # and fourth hang. Two settings start repetition by repetition, s1 then s2, each with its
    # own seconds (s1 first to first + 2, s2 first + 3 to first + 5): s1's first two finish and
    # s2's first two (seconds 3 and 4) hang, so the last repetition never starts.
    ONE_SETTING = ({2, 3}, ["ok", "ok", "interrupted", "interrupted", "not run", "not run"])
    TWO_SETTINGS = ({3, 4}, ["ok", "ok", "not run", "interrupted", "interrupted", "not run"])

    def start(self, command, hanging=ONE_SETTING[0]):
        shm_before = set(os.listdir("/dev/shm"))
        process = subprocess.Popen(command, cwd=self.dir, env=self.tool_environment(),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   start_new_session=True)
        self.addCleanup(self.stop_all, process)
        wanted = {str(self.FIRST + k) for k in hanging}
        deadline = time.monotonic() + 60
        while not wanted <= set(os.listdir(self.marks)) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(wanted <= set(os.listdir(self.marks)), "the hanging runs started")
        # The runs' own processes: other tests on the machine leave faketime's memory too.
        self.own_processes = {str(pid) for pid in self.processes_left()}
        return process, shm_before

    def stop_all(self, process):
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        for pid in self.processes_left():
            os.kill(pid, signal.SIGKILL)

    def assert_stopped_cleanly(self, process, shm_before, output, statuses=ONE_SETTING[1]):
        stdout, stderr = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 4, stderr)
        self.assertEqual(self.processes_left(), [], "no process is left behind")
        self.assertEqual(stderr.count("interrupted by"), 1, stderr)
        self.assertIn(f"--resume {output}", stderr)
        # The notice first, then where the (partial) results are.
        self.assertLess(stderr.index("interrupted by"), stderr.index(f"partial results in {output}"))
        self.assertNotIn("Traceback", stderr)
        self.assertEqual(list(self.temp.iterdir()), [], "nothing in the temporary folder")
        self.assertEqual(list((self.dir / output).glob("work*")), [], "no run folder is left")
        dead = [name for name in set(os.listdir("/dev/shm")) - shm_before
                if name.startswith(("faketime_shm_", "sem.faketime_sem_"))
                and name.rsplit("_", 1)[1] in self.own_processes
                and not Path("/proc", name.rsplit("_", 1)[1]).exists()]
        self.assertEqual(dead, [], "no shared memory of a killed faketime is left")
        with open(self.dir / output / "runs.csv", newline="") as stream:
            rows = list(csv.DictReader(stream))
        self.assertEqual([r["status"] for r in rows], statuses)
        for row in rows:
            if row["status"] == "interrupted":
                self.assertRegex(row["problem"],
                                 "^stopped by SIG(TERM|HUP|INT) before it finished$")
            elif row["status"] == "not run":
                self.assertEqual(row["problem"], "")
        self.assertTrue((self.dir / output / "settings.csv").exists())
        return rows

    def test_every_signal_stops_every_run_and_keeps_the_tables(self):
        cases = [
            ("SIGTERM", lambda p: os.kill(p.pid, signal.SIGTERM)),
            ("SIGHUP", lambda p: os.kill(p.pid, signal.SIGHUP)),
            ("Ctrl-C", lambda p: os.killpg(p.pid, signal.SIGINT)),
            ("Ctrl-C twice", lambda p: [os.killpg(p.pid, signal.SIGINT), time.sleep(0.05),
                                        os.killpg(p.pid, signal.SIGINT)]),
        ]
        for name, send in cases:
            with self.subTest(signal=name):
                for mark in self.marks.iterdir():
                    mark.unlink()
                output = name.replace(" ", "-")
                process, shm_before = self.start(self.command(output))
                send(process)
                self.assert_stopped_cleanly(process, shm_before, output)

    def test_a_time_limit_stops_it_like_a_signal(self):
        process, shm_before = self.start(
            ["timeout", "--preserve-status", "8", *self.command("limited")])
        self.assert_stopped_cleanly(process, shm_before, "limited")

    def test_an_interrupt_leaves_nothing_on_a_remote_host(self):
        os.environ["FAKESSH_ROOT"] = str(self.dir / "hosts")
        self.addCleanup(os.environ.pop, "FAKESSH_ROOT")
        command = self.command("remote")
        command[command.index("-j"):command.index("-j") + 2] = [
            "-S", "1/box1", "--ssh", str(HERE / "fakessh")]
        process, _ = self.start(command, {2})
        os.kill(process.pid, signal.SIGTERM)
        _, stderr = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 4, stderr)
        self.assertEqual(list((self.dir / "hosts").rglob("knapsack-experiment-*")), [])

    def test_a_tool_killed_outright_takes_its_runs_with_it_and_can_be_resumed(self):
        process, _ = self.start(self.command("killed"))
        os.kill(process.pid, signal.SIGKILL)
        process.communicate(timeout=60)
        deadline = time.monotonic() + 30
        while self.processes_left() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.processes_left(), [], "parallel stopped its runs")
        self.hang.unlink()
        resumed = self.tool("knapsack-experiment", "--resume", "killed")
        self.assertEqual(resumed.returncode, 0, resumed.stderr)
        with open(self.dir / "killed/runs.csv", newline="") as stream:
            self.assertEqual([r["status"] for r in csv.DictReader(stream)], ["ok"] * 6)
        self.assertFalse((self.dir / "killed/work").exists())

    def test_resume_runs_what_is_missing_with_the_seconds_first_given(self):
        process, shm_before = self.start(self.command("resumed", study=True),
                                         self.TWO_SETTINGS[0])
        os.kill(process.pid, signal.SIGTERM)
        rows = self.assert_stopped_cleanly(process, shm_before, "resumed", self.TWO_SETTINGS[1])
        # Cut short repetition by repetition: what never started is the last repetition of
        # each setting, not the last setting.
        self.assertEqual({(r["setting"], r["repetition"]) for r in rows
                          if r["status"] == "not run"}, {("s1", "3"), ("s2", "3")})
        self.hang.unlink()
        resumed = self.tool("knapsack-experiment", "--resume", "resumed", "-j", 2)
        self.assertEqual(resumed.returncode, 0, resumed.stderr)
        whole = subprocess.run(self.command("whole", study=True), cwd=self.dir,
                               env=self.tool_environment(),
                               capture_output=True, text=True, timeout=300)
        self.assertEqual(whole.returncode, 0, whole.stderr)
        tables = []
        for output in ("resumed", "whole"):
            with open(self.dir / output / "runs.csv", newline="") as stream:
                tables.append(without_times(csv.DictReader(stream)))
            self.assertEqual((self.dir / output / "settings.csv").read_text(),
                             (self.dir / "whole" / "settings.csv").read_text())
        self.assertEqual(tables[0], tables[1])
        self.assertEqual({r["setting"] for r in tables[1]}, {"s1", "s2"})
        for row in tables[1]:
            self.assertEqual((self.dir / "resumed/runs" / row["run"] / "stdout").read_bytes(),
                             (self.dir / "whole/runs" / row["run"] / "stdout").read_bytes())
        logged = (self.dir / "resumed/joblog").read_text().splitlines()
        names = [line.split("\t")[8].split()[-3] for line in logged if line[:1].isdigit()]
        # each run once, and beside it once its counting run
        self.assertEqual(len([n for n in names if not n.endswith(".count")]), 6,
                         "the finished runs did not run again")
        self.assertEqual(sorted(n + ".count" for n in names if not n.endswith(".count")),
                         sorted(n for n in names if n.endswith(".count")))
        table = (self.dir / "resumed/runs.csv").read_bytes()
        again = self.tool("knapsack-experiment", "--resume", "resumed")
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual((self.dir / "resumed/runs.csv").read_bytes(), table, "nothing to run")
        for arguments, message in [(["--resume", "whole", self.three], "drop FILE"),
                                   (["--resume", "whole", "-r", 2], "drop -r"),
                                   (["--resume", "whole", "--", "-P3"], "drop options after --"),
                                   (["--resume", "marks"], "marks: not an experiment's result")]:
            with self.subTest(arguments=arguments):
                refused = self.tool("knapsack-experiment", *arguments)
                self.assertEqual(refused.returncode, 64)
                self.assertIn(message, refused.stderr)


if __name__ == "__main__":
    unittest.main()
