#!/usr/bin/python3
"""The anytime measures against examples worked by hand."""

import math
import sys
import unittest

from tool_fixture import STUDY

sys.path.insert(0, str(STUDY))
from knapsack_study.anytime import (Attempt, ecdf, ecdf_area, ert, ert_interval,  # noqa: E402
                                    median_interval, ranked_areas, value_at, wilson)
from knapsack_study.anytime_tables import (GroupError, ecdf_rows, group_of,  # noqa: E402
                                           read_groups)
from knapsack_study.cost import Point  # noqa: E402
from tool_fixture import ScratchTest  # noqa: E402


class Ert(unittest.TestCase):
    def test_hand_worked_cases(self):
        cases = [
            # two hits at 100 and 300, two failures that spent 1000 each: 2400 / 2
            ([Attempt(100, True), Attempt(1000, False), Attempt(300, True),
              Attempt(1000, False)], 1200.0),
            ([Attempt(500, False), Attempt(700, False)], math.inf),  # never hit
            ([Attempt(40, True)] * 3, 40.0),  # ties
        ]
        for attempts, expected in cases:
            with self.subTest(attempts=attempts):
                self.assertEqual(expected, ert(attempts))

    def test_bootstrap_interval_holds_the_estimate_and_stays_within_what_resamples_can_give(self):
        attempts = [Attempt(100, True), Attempt(1000, False), Attempt(300, True),
                    Attempt(1000, False), Attempt(200, True), Attempt(150, True)]
        low, high = ert_interval(attempts)
        self.assertLessEqual(low, ert(attempts))
        self.assertLessEqual(ert(attempts), high)
        # The cheapest resample is all of the 100-evaluation hit; one without a hit is infinite.
        self.assertGreaterEqual(low, 100)
        self.assertEqual((low, high), ert_interval(attempts))  # seeded: the same every time

    def test_degenerate_samples(self):
        self.assertEqual((40.0, 40.0), ert_interval([Attempt(40, True)] * 3))
        self.assertEqual((math.inf, math.inf), ert_interval([Attempt(9, False)] * 4))
        self.assertIsNone(ert_interval([Attempt(9, True)]))


class SuccessRate(unittest.TestCase):
    def test_wilson_against_the_formula_worked_by_hand(self):
        # 3 of 10, z = 1.959964: centre (0.3 + 0.19207) / 1.38415 = 0.35551, half width
        # 1.959964 / 1.38415 * sqrt(0.021 + 0.0009604) = 0.20986
        low, high = wilson(3, 10)
        self.assertAlmostEqual(0.10779, low, places=4)
        self.assertAlmostEqual(0.60322, high, places=4)
        self.assertEqual(0.0, wilson(0, 5)[0])
        self.assertEqual(1.0, wilson(5, 5)[1])
        self.assertIsNone(wilson(0, 0))


class Ecdf(unittest.TestCase):
    def test_steps_with_ties_and_a_triple_never_hit(self):
        # five triples, one never hit: 10, 10, 100, 1000
        self.assertEqual([(10, 0.4), (100, 0.6), (1000, 0.8)], ecdf([100, 10, 1000, 10], 5))

    def test_area_ranks_two_settings_as_worked_by_hand(self):
        budget = 10_000  # log10 span 4
        # A: hits at 10 and 1000 of 2 triples: ((4 - 1) + (4 - 3)) / 4 / 2 = 0.5
        # B: hits at 100, 100 and 100 of 4 triples, the last beyond the budget: 3 * 2/4 / 4 = 0.375
        a = ecdf_area([10, 1000], 2, budget)
        b = ecdf_area([100, 100, 100, 20_000], 4, budget)
        self.assertAlmostEqual(0.5, a)
        self.assertAlmostEqual(0.375, b)
        self.assertEqual([("A", a, 1), ("B", b, 2)], ranked_areas({"B": b, "A": a}))
        self.assertEqual([("A", 0.5, 1.5), ("B", 0.5, 1.5), ("C", 0.1, 3)],
                         ranked_areas({"C": 0.1, "B": 0.5, "A": 0.5}))
        self.assertEqual(0.0, ecdf_area([], 3, budget))


class FixedBudget(unittest.TestCase):
    def test_value_at_a_budget(self):
        points = [Point(0, 10, None), Point(1, 18, 50), Point(2, 25, 70), Point(3, 30, 70)]
        for budget, expected in [(9, None), (10, None), (24, 50), (25, 70), (10**6, 70)]:
            with self.subTest(budget=budget):
                self.assertEqual(expected, value_at(points, budget))

    def test_median_interval_from_order_statistics(self):
        # n = 10: P(B <= 1) = 11/1024 <= 0.025 < P(B <= 2) = 56/1024, so the 2nd smallest and
        # the 2nd largest; the median of the middle two, with a tie.
        values = [5, 1, 9, 3, 7, 7, 2, 8, 4, 10]
        self.assertEqual((6.0, (2, 9)), median_interval(values))
        # n = 5: too few for 95 %: the whole range
        self.assertEqual((3.0, (1, 5)), median_interval([3, 1, 5, 2, 4]))
        self.assertEqual((None, None), median_interval([]))


class Groups(ScratchTest):
    def test_a_group_file_names_the_groups_the_rest_keep_their_folder(self):
        files = [str(self.write(name, "1 1\n1 1\n0 0\n"))
                 for name in ("set/a.txt", "set/b.txt", "other/c.txt")]
        # the same file by another path counts as the file
        path = self.write("groups", f"# by hand\ntight {files[0]}\n\n"
                                    f"  tight {self.dir}/set/../other/c.txt  \n")
        groups = read_groups(path, files)
        self.assertEqual({files[0]: "tight", files[2]: "tight"}, groups)
        self.assertEqual(["tight", "set", "tight"], [group_of(f, groups) for f in files])
        files = ["set/a.txt", "set/b.txt"]  # as the command line named them
        cases = [("tight\n", "line 1: expected GROUP FILE"),
                 ("tight set/x.txt\n", "line 1: expected GROUP FILE"),
                 ("one set/a.txt\ntwo set/a.txt\n", "line 2: set/a.txt is already in group one"),
                 (b"\xff set/a.txt\n", "not UTF-8")]
        for text, message in cases:
            with self.subTest(text=text):
                bad = self.dir / "bad"
                bad.write_bytes(text if isinstance(text, bytes) else text.encode())
                with self.assertRaisesRegex(GroupError, message):
                    read_groups(bad, files)
        with self.assertRaisesRegex(GroupError, "cannot read"):
            read_groups(self.dir / "missing", files)

    def test_the_ecdf_areas_are_ranked_per_group(self):
        # s1 hits both a's targets at 10, s2 both at 100 and c's at 10; budget 100 (log span 2)
        attempted = {
            ("s1", "set/a.txt", 1, "0%"): (5, [Attempt(10, True), Attempt(10, True)]),
            ("s2", "set/a.txt", 1, "0%"): (5, [Attempt(100, True), Attempt(100, True)]),
            ("s1", "other/c.txt", 1, "0%"): (5, [Attempt(100, False), Attempt(100, False)]),
            ("s2", "other/c.txt", 1, "0%"): (5, [Attempt(10, True), Attempt(10, True)]),
        }
        rows = ecdf_rows(attempted, ["s1", "s2"], 100)
        shown = [(r["group"], r["setting"], r["rank"], r["area"]) for r in rows]
        self.assertEqual([("all", "s1", "1.5", "0.2500"), ("all", "s2", "1.5", "0.2500"),
                          ("other", "s2", "1", "0.5000"), ("other", "s1", "2", "0.0000"),
                          ("set", "s1", "1", "0.5000"), ("set", "s2", "2", "0.0000")], shown)


if __name__ == "__main__":
    unittest.main()
