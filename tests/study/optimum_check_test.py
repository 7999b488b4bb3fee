#!/usr/bin/python3
"""A proven optimum that a finished run beats is an error in the optimum: said once, loudly, and
no gap is measured against it."""

import csv
import unittest

from tool_fixture import GOLDEN_SECOND, KNAPSACK, OPTIMUM, THREE_ITEMS, TWO_INSTANCES, ScratchTest


class WrongOptimum(ScratchTest):
    def table(self, name):
        with open(self.dir / "result" / name, newline="") as stream:
            return list(csv.DictReader(stream))

    def test_an_optimum_beaten_by_a_run_is_named_once_and_left_out(self):
        # The first instance's optimum is 110, which the runs reach; the table says 1.
        two = self.write("two.txt", TWO_INSTANCES)
        fake = self.write("fake-optimum", f"""#!/bin/sh
"{OPTIMUM}" "$@" | sed 's/^1,optimal,110,/1,optimal,1,/'
""")
        fake.chmod(0o755)
        result = self.tool("knapsack-experiment", "--knapsack", KNAPSACK, "--optimum", fake,
                           "-r", 3, "-o", "result", "--first-second", GOLDEN_SECOND, two)
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertEqual(result.stderr.count("THE OPTIMUM IS WRONG"), 1, result.stderr)
        self.assertIn(f"THE OPTIMUM IS WRONG: {two} instance 1: the proven optimum 1 is beaten "
                      "by run two-r1 (clock 1700000000), whose selection fits and is worth 110",
                      result.stderr)
        rows = self.table("runs.csv")
        self.assertEqual({(r["instance"], r["optimum"], r["gap_percent"]) for r in rows
                          if r["instance"] == "1"}, {("1", "", "")})
        self.assertEqual({r["optimum"] for r in rows if r["instance"] == "2"}, {"16"},
                         "the other instance keeps its optimum")
        self.assertEqual([(s["instance"], s["optimum"], s["gap_best"])
                          for s in self.table("summary.csv")],
                         [("1", "", ""), ("2", "16", "0.000000")])

    def test_a_true_optimum_passes_unremarked(self):
        three = self.write("three.txt", THREE_ITEMS)
        result = self.tool("knapsack-experiment", "--knapsack", KNAPSACK, "--optimum", OPTIMUM,
                           "-r", 2, "-o", "result", "--first-second", GOLDEN_SECOND, three)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("OPTIMUM", result.stderr)
        self.assertEqual({r["optimum"] for r in self.table("runs.csv")}, {"110"})


if __name__ == "__main__":
    unittest.main()
