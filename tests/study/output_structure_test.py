#!/usr/bin/python3
"""The structure check of program outputs: every golden output passes, each corruption is named
by its first inconsistency, and a corrupted run is `failed`, never `ok`."""

import csv
import sys
import unittest

from tool_fixture import GOLDEN, GOLDEN_SECOND, KNAPSACK, STUDY, TWO_INSTANCES, ScratchTest

sys.path.insert(0, str(STUDY))
from knapsack_study.output import parse_output  # noqa: E402
from knapsack_study.output_structure import first_inconsistency  # noqa: E402

# The golden outputs of whole runs: every instance prints all it prints.
WHOLE_RUNS = ["defaults", "two_instances", "parameter_file", "population_of_one",
              "thousand_items", "tournament_of_one"]


def first_block(text):
    return parse_output(text).blocks[0]


class Structure(unittest.TestCase):
    def setUp(self):
        self.lines = (GOLDEN / "two_instances.txt").read_text().splitlines()
        self.stop = next(i for i, line in enumerate(self.lines) if line.startswith("STOP"))
        self.header = self.lines.index("Gen.\tBest \tAverage & Stdev\t")

    def edited(self, edit):
        lines = list(self.lines)
        edit(lines)
        return first_block("\n".join(lines) + "\n")

    def test_every_golden_output_is_consistent(self):
        for name in WHOLE_RUNS:
            with self.subTest(golden=name):
                blocks = parse_output((GOLDEN / f"{name}.txt").read_text()).blocks
                self.assertTrue(blocks)
                for block in blocks:
                    self.assertTrue(block.complete)
                    self.assertEqual(first_inconsistency(block), "")

    def test_each_corruption_is_named_by_its_first_inconsistency(self):
        stop, header = self.stop, self.header
        last = stop - 1  # the last generation line (no notice after it in this output)
        final = stop + 1  # the final population's size line
        count = int(self.lines[last].split("\t")[0])

        def swap(lines, a, b):
            lines[a], lines[b] = lines[b], lines[a]

        cases = [
            # The corruption: an extra generation line before STOP.
            (lambda l: l.insert(stop, "3\t1e9\t5 0\t"), f"generation line {count + 1} is numbered 3"),
            (lambda l: l.insert(last, l[last]),
             f"generation line {count + 1} is numbered {count}"),
            (lambda l: l.pop(header + 1), "generation line 1 is numbered 2"),
            (lambda l: l.insert(stop, f"{count + 1}\t1e9\t5 0\t"),
             "the best final member's fitness 110 is not the best 1e+09 of the last generation"),
            (lambda l: l.__setitem__(last, l[last].replace("\t110\t", "\t60\t", 1)),
             "the best final member's fitness 110 is not the best 60 of the last generation"),
            (lambda l: l.__setitem__(stop, "STOP in eoOtherContinue: done"),
             "the STOP line names no stopping criterion of the program: STOP in eoOther"),
            (lambda l: [l.pop(final + 10), l.__setitem__(final, "9")],
             "the final population has 9 members, the first 10"),
            (lambda l: l.__setitem__(final + 10, "120  3 110"),
             "the final population is not in order"),
            (lambda l: swap(l, 1, 2) or swap(l, 1, 4), "the first population is not in order"),
            (lambda l: [l.pop(header + 1) for _ in range(header + 1, stop)
                        if l[header + 1][0].isdigit() or l[header + 1].startswith("eoSteady")],
             "no generation line before the STOP line"),
        ]
        for edit, problem in cases:
            with self.subTest(problem=problem):
                self.assertIn(problem, first_inconsistency(self.edited(edit)))


class CorruptedRun(ScratchTest):
    def test_a_corrupted_output_is_a_failed_run_with_its_first_inconsistency(self):
        two = self.write("two.txt", TWO_INSTANCES)
        extra = self.write("extra", f'#!/bin/sh\n"{KNAPSACK}" "$@" | '
                                    "sed '0,/^STOP/s/^STOP/3\\t1e9\\t5 0\\t\\nSTOP/'\nexit 1\n")
        extra.chmod(0o755)
        result = self.tool("knapsack-experiment", "--knapsack", extra, "-r", 1, "-o", "result",
                           "--first-second", GOLDEN_SECOND, "--no-optimum", two)
        self.assertEqual(result.returncode, 3, result.stderr)
        with open(self.dir / "result/runs.csv", newline="") as stream:
            rows = list(csv.DictReader(stream))
        self.assertEqual([(r["status"], r["problem"]) for r in rows],
                         [("failed", "generation line 23 is numbered 3"), ("ok", "")])


if __name__ == "__main__":
    unittest.main()
