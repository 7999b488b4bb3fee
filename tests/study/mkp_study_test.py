#!/usr/bin/python3
"""knapsack-experiment --mkp, knapsack-plot, knapsack-report and knapsack-tune --mkp on
OR-Library MKP files: each problem is an instance, each answer line is checked against the file,
the quality is the best feasible value, its gap to the LP bound and to a reference value named for
what it is; a malformed file, or a word the study decides itself, is refused before any run."""

import csv
import os
import shutil
import unittest

from tool_fixture import KNAPSACK, ScratchTest

LAB = os.environ["KNAPSACK_LAB"]

# Two problems: five items under two constraints (no value stated), six under three (14 stated).
SMALL = ("2\n"
         "5 2 0\n10 13 7 8 4\n3 4 2 3 1\n2 5 3 1 2\n7 6\n"
         "6 3 14\n5 9 4 6 3 8\n2 6 3 4 2 5\n3 4 1 5 2 6\n4 3 5 2 6 1\n9 10 8\n")
REFERENCE = "problem,file,index,chu_beasley_ga_best,lp_relaxation\nsmall-0,small.txt,1,22,22.7\n"
ITEMS = {1: ([10, 13, 7, 8, 4], [[3, 4, 2, 3, 1], [2, 5, 3, 1, 2]], [7, 6]),
         2: ([5, 9, 4, 6, 3, 8], [[2, 6, 3, 4, 2, 5], [3, 4, 1, 5, 2, 6], [4, 3, 5, 2, 6, 1]],
             [9, 10, 8])}


def table(path):
    with open(path, newline="") as stream:
        return list(csv.DictReader(stream))


class MkpStudy(ScratchTest):
    def experiment(self, *words, files=("small.txt",), program=LAB):
        return self.tool("knapsack-experiment", "--mkp", "--program", f"lab={program}",
                         "--setting", "repair=-Opohlepni_popravak -W1",
                         "--setting", "penalty=-Okazna_lin", "-r", 2, "-j", 2, "-o", "result",
                         *files, "--", "-P10", "--evaluations=300", *words)

    def test_every_problem_is_an_instance_checked_against_the_file(self):
        self.write("small.txt", SMALL)
        self.write("reference.csv", REFERENCE)
        result = self.experiment()
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = table(self.dir / "result/runs.csv")
        self.assertEqual(len(rows), 2 * 2 * 2)
        for row in rows:
            with self.subTest(run=row["run"], problem=row["instance"]):
                self.assertEqual(row["status"], "ok", row["problem"])
                values, weights, capacities = ITEMS[int(row["instance"])]
                stdout = (self.dir / "result/runs" / row["run"] / "stdout").read_text()
                answer = [line.split() for line in stdout.splitlines()
                          if line.startswith("Answer: ")][int(row["instance"]) - 1]
                chosen = [j for j, bit in enumerate(answer[1]) if bit == "1"]
                loads = [sum(w[j] for j in chosen) for w in weights]
                self.assertEqual(int(row["best_value"]), sum(values[j] for j in chosen))
                self.assertEqual(row["best_weight"], " ".join(map(str, loads)))
                self.assertEqual(row["capacity"], " ".join(map(str, capacities)))
                self.assertTrue(all(load <= cap for load, cap in zip(loads, capacities)))
                self.assertEqual(row["evaluations"], "300")
                bound = float(row["lp_bound"])
                self.assertAlmostEqual(float(row["lp_gap_percent"]),
                                       100 * (bound - int(row["best_value"])) / bound, places=4)
                # Nothing here is proven: the optimum stays empty, each reference says what it is.
                self.assertEqual((row["optimum"], row["gap_percent"]), ("", ""))
                kind = {"1": "Chu-Beasley GA best", "2": "the value the file states"}
                self.assertTrue(row["reference_kind"].startswith(kind[row["instance"]]))
                self.assertEqual(row["reference"], {"1": "22", "2": "14"}[row["instance"]])
        self.assertIn("Against the LP bound (an upper bound)", result.stdout)
        self.assertEqual(len(table(self.dir / "result/mkp.csv")), 2 * 2)
        comparison = table(self.dir / "result/comparison.csv")
        self.assertEqual({r["measure"] for r in comparison if r["scope"] == "instance"},
                         {"value"})
        drawn = self.tool("knapsack-plot", "--experiment", "result", "-o", "pictures/p",
                          "--formats", "png")
        self.assertEqual(drawn.returncode, 0, drawn.stderr)
        self.assertEqual(sorted(p.name for p in (self.dir / "pictures").iterdir()),
                         ["p-small-1-gap-box.png", "p-small-2-gap-box.png"])
        page = self.tool("knapsack-report", "result")
        self.assertEqual(page.returncode, 0, page.stderr)
        text = (self.dir / "result/report.html").read_text()
        self.assertIn("Against the LP bound and the reference values", text)
        self.assertIn("No optimum known (LP bound", text)
        self.assertNotIn("Optimum 22", text)

    def test_a_malformed_file_is_refused_before_any_run(self):
        cases = [
            ("2\n5 2 0\n10 13 7 8 4\n3 4 2 3 1\n2 5 3 1 2\n7 6\n",
             "problem 2: the file ends before the item count"),
            (SMALL.replace("10 13", "10 1x3"), "problem 1: a value is not a non-negative"),
            (SMALL.replace("7 6\n", "7 -6\n"), "problem 1: a capacity is not a non-negative"),
            (SMALL.replace("10 13", "10 2147483648"), "problem 1: a value is 2^31 or more"),
            (SMALL + "5\n", "problem 2: more follows the 2 problems announced"),
            ("0\n", "the file announces no problem"),
            (SMALL.replace("5 2 0", "0 2 0"), "problem 1: the item count lies between 1 and"),
            ("", "header: the file ends before the count of problems"),
        ]
        for number, (text, message) in enumerate(cases):
            with self.subTest(message=message):
                self.write(f"bad{number}.txt", text)
                result = self.experiment(files=(f"bad{number}.txt",))
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(f"bad{number}.txt: {message}", result.stderr)
                self.assertNotIn("Traceback", result.stderr)
                self.assertFalse((self.dir / "result").exists())
        result = self.tool("knapsack-experiment", "--mkp", "--knapsack", KNAPSACK, "-o", "result",
                           "bad0.txt")
        self.assertEqual(result.returncode, 2, result.stderr)  # the file first
        result = self.tool("knapsack-experiment", "--mkp", "--knapsack", KNAPSACK, "-o", "result",
                           self.write("small.txt", SMALL))
        self.assertEqual(result.returncode, 64, result.stderr)
        self.assertIn("is not knapsack-lab", result.stderr)
        self.write("program.txt", "3 10\n60 5\n50 4\n40 6\n0 0\n")
        result = self.experiment(files=("program.txt",))
        self.assertEqual(result.returncode, 2, result.stderr)
        # Without --mkp, an MKP file is named for what it is.
        self.write("small.txt", SMALL)
        result = self.tool("knapsack-experiment", "--knapsack", LAB, "-o", "result", "small.txt")
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("it reads as an OR-Library MKP file: give --mkp", result.stderr)

    def test_the_words_the_study_decides_are_refused(self):
        self.write("small.txt", SMALL)
        for word in ("--seed=3", "--problem=1", "--mkp=other.txt"):
            with self.subTest(word=word):
                result = self.experiment(word)
                self.assertEqual(result.returncode, 64, result.stderr)
                self.assertIn("is the study's own with --mkp", result.stderr)
                self.assertFalse((self.dir / "result").exists())

    def test_an_answer_the_file_does_not_bear_out_fails_its_run(self):
        self.write("small.txt", SMALL)
        problem_2 = ("Problem 2: 6 items, 3 constraints, seed 2\nAnswer: 100100 value 11 loads "
                     "6 8 6\nEvaluations: 300\nLP bound: 18.000000 gap 38.8889%\n")
        header = "Problem 1: 5 items, 2 constraints, seed 1\n"
        cases = [
            ("Answer: 01100 value 20 loads 6 8\nEvaluations: 300\nLP bound: 22.714286\n",
             "the answer does not fit"),
            ("Answer: 11000 value 23 loads 7 7\nEvaluations: 300\nLP bound: 22.714286\n",
             "the answer does not fit"),
            ("Answer: 10010 value 18 loads 6 3\nEvaluations: 300\nLP bound: 17.000000\n",
             "above the LP bound"),
            ("Answer: 10010 value 18 loads 6 3\nEvaluations: 300\n",
             "the output of this problem is cut short"),
            ("Answer: 10010 value 18 loads 6 3\nLP bound: 22.714286\n",
             "unexpected line"),
        ]
        for number, (lines, message) in enumerate(cases):
            with self.subTest(message=message):
                fake = self.write(f"fake{number}", "#!/bin/sh\n"
                                  f"case \"$*\" in *--help*) exec {LAB} --help;; esac\n"
                                  "[ -f podaci.txt ] || { echo Cannot open podaci.txt; exit 2; }\n"
                                  f"printf '%s' '{header}{lines}{problem_2}'\nexit 1\n")
                fake.chmod(0o755)
                result = self.experiment(program=fake)
                self.assertEqual(result.returncode, 3, result.stderr)
                rows = table(self.dir / "result/runs.csv")
                first = [r for r in rows if r["instance"] == "1"]
                self.assertTrue(all(r["status"] == "failed" and message in r["problem"]
                                    for r in first), first[0]["problem"])
                self.assertTrue(all(r["status"] == "ok" for r in rows if r["instance"] == "2"))
                shutil.rmtree(self.dir / "result")

    def test_a_tuning_races_the_labs_mkp_options_on_every_problem(self):
        self.write("small.txt", SMALL)
        self.write("other.txt", SMALL.replace("10 13 7 8 4", "11 12 7 9 4")
                   .replace("5 9 4 6 3 8", "6 8 4 7 3 9"))
        refused = self.tool("knapsack-tune", "--mkp", "--program", f"lab={LAB}", "--train",
                            "small.txt", "--test", "other.txt", "--budget", 200, "-o", "refused",
                            "--", "--seed=3")
        self.assertEqual(refused.returncode, 64, refused.stderr)
        self.assertIn("--seed is the tuning's own with --mkp", refused.stderr)
        result = self.tool("knapsack-tune", "--mkp", "--program", f"lab={LAB}", "--train",
                           "small.txt", "--test", "other.txt", "--budget", 200, "--evaluations",
                           300, "-j", 4, "-r", 2, "-o", "tuned")
        self.assertEqual(result.returncode, 0, result.stderr)
        space = (self.dir / "tuned/parameters.txt").read_text()
        self.assertRegex(space, r'comparison +"--comparison=" c +\(fitness, deb, epsilon, '
                                r"ranking\) \| ogranicenje %in% c\('smrt'")
        self.assertNotIn("max_generacija", space)  # the MKP run has no generation limit
        runs = table(self.dir / "tuned/runs.csv")
        self.assertEqual({(r["file"], r["number"]) for r in runs},
                         {("small.txt", "1"), ("small.txt", "2")})
        self.assertEqual([r["problem"] for r in runs if r["status"] != "ok"], [])
        self.assertTrue(all("--evaluations=300" in r["options"] for r in runs))
        # The cost is the gap to the LP bound, which the validation's rows hold for each run.
        validation = table(self.dir / "tuned/validation/test/runs.csv")
        self.assertTrue(all(r["status"] == "ok" and r["lp_gap_percent"] for r in validation))
        bounds = {r["instance"]: float(r["lp_bound"]) for r in validation}
        for row in runs:
            bound = {"1": 22.714286}.get(row["number"])
            if bound:
                self.assertAlmostEqual(float(row["cost"]),
                                       100 * (bound - int(row["best_value"])) / bound, places=4)
        self.assertEqual(set(bounds), {"1", "2"})


if __name__ == "__main__":
    unittest.main()
