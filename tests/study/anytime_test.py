#!/usr/bin/python3
"""The anytime measures against examples worked by hand."""

import math
import sys
import unittest

from tool_fixture import STUDY

sys.path.insert(0, str(STUDY))
from knapsack_study.anytime import (Attempt, ecdf, ecdf_area, ert, ert_interval,  # noqa: E402
                                    median_interval, ranked_areas, value_at, wilson)
from knapsack_study.cost import Point  # noqa: E402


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


if __name__ == "__main__":
    unittest.main()
