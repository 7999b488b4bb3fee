#!/usr/bin/python3
"""knapsack-experiment on the real program: reproducible seconds, decoded answers, failures kept."""

import csv
import filecmp
import os
import unittest

from tool_fixture import (GOLDEN, GOLDEN_SECOND, HERE, KNAPSACK, OPTIMUM, THREE_ITEMS,
                          TWO_INSTANCES, ScratchTest)

# Twenty items of weight 10 and a capacity of 15: a random member packs about ten of them.
OVERWEIGHT = "20 15\n" + "7 10\n" * 20 + "0 0\n"


class Experiment(ScratchTest):
    def experiment(self, *arguments, options=(), output="result"):
        result = self.tool("knapsack-experiment", "--knapsack", KNAPSACK, "-o", output, "-j", 2,
                           *arguments, "--", *options)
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
        first = (self.output / "runs/f1-r1/stdout").read_text()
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
            ([], ["--foo=1"], ["no output for this instance: Unknown parameter: --foo"] * 2),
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
            (["--knapsack", self.dir / "nothing", good], 64, "not an executable"),
        ]
        for number, (arguments, status, message) in enumerate(cases):
            with self.subTest(arguments=arguments):
                result = self.experiment(*arguments, output=f"case{number}")
                self.assertEqual(result.returncode, status)
                self.assertIn(message, result.stderr)
                self.assertFalse((self.output / "runs.csv").exists())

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

    def test_remote_workers_give_the_same_runs_as_the_local_machine(self):
        # GNU parallel's remote mode with a stand-in for ssh: each "host" has a directory of its
        # own, so the program, the script, the instance files and the parameter file must really
        # be sent there.
        two = self.write("two.txt", TWO_INSTANCES)
        self.write("opts.txt", "-P6\n")
        self.experiment("-r", 4, "--first-second", GOLDEN_SECOND, "--no-optimum", two,
                        options=["@opts.txt"], output="local")
        local = self.rows()
        os.environ["FAKESSH_ROOT"] = str(self.dir / "hosts")
        self.addCleanup(os.environ.pop, "FAKESSH_ROOT")
        result = self.experiment("-r", 4, "--first-second", GOLDEN_SECOND, "--no-optimum",
                                 "--ssh", HERE / "fakessh", "-S", "1/box1", "-S", "1/box2", two,
                                 options=["@opts.txt"], output="remote")
        self.assertEqual(result.returncode, 0, result.stderr)
        remote = self.rows()
        self.assertEqual({r["host"] for r in remote}, {"box1", "box2"})
        left = [p for p in (self.dir / "hosts").rglob("*") if not p.is_dir()]
        self.assertEqual(left, [], "the hosts are cleaned up after the runs")
        for row in local + remote:
            del row["host"]
        self.assertEqual(local, remote)
        for row in remote:
            self.assertEqual((self.dir / "local/runs" / row["run"] / "stdout").read_text(),
                             (self.output / "runs" / row["run"] / "stdout").read_text())

    def test_the_build_tree_copy_finds_the_program_and_the_optimum_itself(self):
        # Neither program is beside it nor on PATH; the build tree tells it where they are.
        three = self.write("three.txt", THREE_ITEMS)
        result = self.tool("knapsack-experiment", "-r", 2, "-o", "result", three)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.output = self.dir / "result"
        self.assertTrue(filecmp.cmp(self.output / "inputs/knapsack", KNAPSACK, shallow=False))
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


if __name__ == "__main__":
    unittest.main()
