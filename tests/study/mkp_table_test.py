#!/usr/bin/python3
"""knapsack-mkp-table: its own check of the lab's answer lines against the file, and the table it
makes from real runs of knapsack-lab on a small published-style folder."""

import os
import sys
import unittest

from tool_fixture import HERE, ScratchTest

sys.path.insert(0, str(HERE.parent.parent / "study"))
from knapsack_study.mkp_table import check_answer  # noqa: E402

LAB = os.environ["KNAPSACK_LAB"]

# Values 60 100 120, weights 10 20 30, capacity 50 (LP 240, optimum 220); the second problem adds
# a slack constraint.
TINY = "2\n3 1 0\n60 100 120\n10 20 30\n50\n3 2 0\n60 100 120\n10 20 30\n1 1 1\n50 3\n"
PROBLEM = ([60, 100, 120], [[10, 20, 30], [1, 1, 1]], [50, 3])


class CheckAnswer(unittest.TestCase):
    def test_an_answer_line_holds_only_when_every_figure_is_the_files(self):
        self.assertEqual(220, check_answer("Answer: 011 value 220 loads 50 2", PROBLEM))
        for line, why in [
            ("Answer: 011 value 221 loads 50 2", "value 221 stated, 220 packed"),
            ("Answer: 011 value 220 loads 50 3", "the loads stated are not those packed"),
            ("Answer: 111 value 280 loads 60 3", "does not fit"),
            ("Answer: 011 value 220 loads 50", "not an answer line"),
            ("Answer: 01 value 100 loads 20 1", "not one bit per item"),
            ("Answer: 0110 value 220 loads 50 2", "not one bit per item"),
            ("Answer: 01x value 100 loads 20 1", "not one bit per item"),
        ]:
            with self.subTest(line):
                with self.assertRaisesRegex(ValueError, why):
                    check_answer(line, PROBLEM)


class Table(ScratchTest):
    def folder(self, mkp=TINY):
        self.write("mkp/tiny.txt", mkp)
        self.write("mkp/reference.csv",
                   "problem,file,index,chu_beasley_ga_best,lp_relaxation\n"
                   "5.100-00,tiny.txt,1,220,2.4e+02\n"
                   "5.100-10,tiny.txt,2,230,2.4e+02\n")
        return self.dir / "mkp"

    def test_every_run_checked_and_grouped_beside_the_published_values(self):
        result = self.tool("knapsack-mkp-table", "--lab", LAB, "--instances", self.folder(),
                           "--evaluations", 400, "--jobs", 2, "--out", "table.md", "--",
                           "--ogranicenje=pohlepni_popravak", "--velicina_populacije=20")
        self.assertEqual(0, result.returncode, result.stderr)
        table = (self.dir / "table.md").read_text()
        self.assertIn("LP bounds off the published ones: 0; reach or beat Chu and Beasley: 1", table)
        # The optimum 220 is 8.333 % below the bound; the published 230 is 4.167 %.
        self.assertIn("| 5.100 | 0.25 | 1 | 8.333 | 8.333 | 1 | 0 |", table)
        self.assertIn("| 5.100 | 0.50 | 1 | 8.333 | 4.167 | 0 | 0 |", table)
        self.assertEqual(table, result.stdout)

    def test_a_file_it_cannot_read_or_a_run_that_fails_ends_with_a_message(self):
        for mkp, lab, options, says in [
            ("2\n3 1 0\n60 100", LAB, [], "cannot read the instances"),
            (TINY, LAB, ["--only", "30."], "no problem's name starts with '30.'"),
            (TINY, self.dir / "absent", [], "cannot run"),
            (TINY, LAB, ["--", "--ogranicenje=dekoder"], "2 of 2 runs failed"),
        ]:
            with self.subTest(says):
                result = self.tool("knapsack-mkp-table", "--lab", lab, "--instances",
                                   self.folder(mkp), "--out", "table.md", *options)
                self.assertNotEqual(0, result.returncode)
                self.assertIn(says, result.stderr)
                self.assertNotIn("Traceback", result.stderr)
                self.assertFalse((self.dir / "table.md").exists())


if __name__ == "__main__":
    unittest.main()
