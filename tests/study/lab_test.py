#!/usr/bin/python3
"""knapsack-experiment on knapsack-lab: every way of handling the constraint gives rows whose gap
comes from the answer line, and an answer that does not fit or add up fails its row."""

import csv
import os
import shutil
import sys
import unittest

from tool_fixture import HERE, OPTIMUM, ScratchTest

sys.path.insert(0, str(HERE.parent.parent / "study"))
from knapsack_study.output import Answer, parse_output  # noqa: E402

LAB = os.environ["KNAPSACK_LAB"]

# Tight: twelve items, the capacity a fifth of their weight, so a random start is overweight;
# optimum 60 (items 3, 5 and 9).
TIGHT = ("12 30\n" "10 9\n" "12 11\n" "25 10\n" "8 8\n" "20 10\n" "9 10\n" "11 12\n" "7 9\n"
         "15 10\n" "6 7\n" "13 14\n" "5 6\n" "0 0\n")
HANDLINGS = ["smrt", "kazna_log", "kazna_lin", "kazna_kvad", "popravak", "pohlepni_popravak",
             "dekoder", "pohlepni_dekoder"]
# Each handling, and the greedy ones with their frontier re-packed.
VARIANTS = [[f"-O{handling}"] for handling in HANDLINGS] + [
    ["-Opohlepni_popravak", "-R3"], ["-Opohlepni_dekoder", "-R3"]]


class LabExperiment(ScratchTest):
    def experiment(self, *options, program=LAB, repetitions=3):
        tight = self.write("tight.txt", TIGHT)
        result = self.tool("knapsack-experiment", "--knapsack", program, "--optimum", OPTIMUM,
                           "-o", "result", "-j", 2, "-r", repetitions, "--first-second",
                           1700000000, tight, "--", *options)
        with open(self.dir / "result" / "runs.csv", newline="") as stream:
            return result, list(csv.DictReader(stream))

    def answer_of(self, row):
        stdout = (self.dir / "result" / "runs" / row["run"] / "stdout").read_text()
        return parse_output(stdout).blocks[0].answer

    def test_every_handling_reports_its_answer_line_and_the_gap_from_it(self):
        for variant in VARIANTS:
            with self.subTest(variant=variant):
                result, rows = self.experiment(*variant, "-L1", "-P30", "-E30", "-H1e9")
                self.assertEqual(result.returncode, 0, result.stderr)
                for row in rows:
                    answer = self.answer_of(row)
                    self.assertIsNotNone(answer)
                    self.assertEqual(row["status"], "ok", row["problem"])
                    self.assertEqual(row["optimum"], "60")
                    if answer.selection is None:
                        self.assertEqual((row["feasible"], row["gap_percent"]), ("no", "100.0"))
                        continue
                    self.assertEqual((row["best_value"], row["best_weight"], row["feasible"]),
                                     (str(answer.value), str(answer.weight), "yes"))
                    self.assertAlmostEqual(float(row["gap_percent"]),
                                           100 * (60 - answer.value) / 60, places=4)
                shutil.rmtree(self.dir / "result")

    def test_an_answer_that_does_not_fit_or_add_up_fails_its_row(self):
        real = f'"{LAB}" "$@"'
        cases = {
            "value": r's/^\(Answer: [01]* value \)[0-9]*/\1999/',
            "weight": r's/ weight [0-9]*$/ weight 1/',
            "overweight": r's/^Answer: [01]*/Answer: 111111111111/',
            "short": r's/^Answer: [01]/Answer: /',
        }
        for name, edit in cases.items():
            with self.subTest(edit=name):
                script = self.write(name, f"#!/bin/sh\n{real} | sed '{edit}'\nexit 1\n")
                script.chmod(0o755)
                result, rows = self.experiment("-Opohlepni_popravak", "-P10", "-E5",
                                               program=script, repetitions=1)
                self.assertEqual(result.returncode, 3)
                self.assertEqual(rows[0]["status"], "failed")
                self.assertRegex(rows[0]["problem"], "^the answer [01]* does not fit or does not "
                                 "give its value")
                shutil.rmtree(self.dir / "result")

    def test_a_varied_handling_wins_over_the_shared_letter(self):
        tight = self.write("tight.txt", TIGHT)
        result = self.tool("knapsack-experiment", "--knapsack", LAB, "--no-optimum", "-o", "study",
                           "-r", 1, "--vary", "ogranicenje=smrt,dekoder", tight, "--",
                           "-Okazna_lin", "-P8", "-E3")
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.dir / "study" / "runs.csv", newline="") as stream:
            rows = list(csv.DictReader(stream))
        # A decoder's members are orderings of the twelve items, death's are bit strings.
        genes = {row["setting"]: parse_output((self.dir / "study" / "runs" / row["run"] /
                                               "stdout").read_text()).blocks[0].initial[0].genes
                 for row in rows}
        self.assertEqual(len(genes["s1"]), 12)
        self.assertEqual(len(genes["s2"].split()), 12)

    def test_pictures_show_the_best_feasible_value_and_the_penalised_fitness_on_request(self):
        # A linear penalty's generation lines can sit above the optimum of 60: an overweight
        # member's penalised fitness is no packing's worth.
        result, rows = self.experiment("-Okazna_lin", "-P20", "-E20", "-H1e9")
        self.assertEqual(result.returncode, 0, result.stderr)
        pictures = self.tool("knapsack-plot", "--experiment", "result", "-o", "p/p",
                             "--formats", "svg")
        self.assertEqual(pictures.returncode, 0, pictures.stderr)
        self.assertEqual(pictures.stdout.split(), ["p/p-tight-1-gap-box.svg"])
        self.assertIn("best feasible values (answer lines) are drawn", pictures.stderr)
        penalised = self.tool("knapsack-plot", "--experiment", "result", "-o", "q/q",
                              "--formats", "svg", "--penalised")
        self.assertEqual(penalised.returncode, 0, penalised.stderr)
        self.assertEqual(penalised.stdout.split(), ["q/q-tight-1.svg"])
        self.assertIn("penalised fitness", (self.dir / "q/q-tight-1.svg").read_text())
        # One output: the answer's value as a line, the penalised curves only on request.
        stdout = self.dir / "result" / "runs" / rows[0]["run"] / "stdout"
        answer = self.answer_of(rows[0])
        for extra, curves in (([], False), (["--penalised"], True)):
            with self.subTest(extra=extra):
                drawn = self.tool("knapsack-plot", stdout, "-o", f"one{len(extra)}/o",
                                  "--formats", "svg", *extra)
                self.assertEqual(drawn.returncode, 0, drawn.stderr)
                picture = (self.dir / f"one{len(extra)}" / "o-1.svg").read_text()
                self.assertIn(f"best feasible value found: {answer.value}", picture)
                self.assertEqual("average ± one standard deviation" in picture, curves)

    def test_orderings_and_answers_are_read_from_the_output(self):
        text = ("2\n5  3 2 0 1\n-1.5e+06  3 0 1 2\nIn eoPropCombinedQuadOp\n"
                "Gen.\tBest \tAverage & Stdev\t\n1\t5\t2 3\t\n"
                "STOP in eoGenContinue: Reached maximum number of generations [1/1]\n"
                "1\n5  3 1 0 2\nAnswer: 101 value 5 weight 7\n"
                "1\n1  1 1\n\n")
        output = parse_output(text)
        self.assertEqual([m.genes for m in output.blocks[0].initial], ["2 0 1", "0 1 2"])
        self.assertEqual(output.blocks[0].answer, Answer("101", 5, 7))
        none = parse_output(text.replace("Answer: 101 value 5 weight 7", "Answer: none"))
        self.assertEqual(none.blocks[0].answer, Answer(None, None, None))
        program = parse_output(text.replace("Answer: 101 value 5 weight 7\n", ""))
        self.assertIsNone(program.blocks[0].answer, "the program prints no answer line")


if __name__ == "__main__":
    unittest.main()
