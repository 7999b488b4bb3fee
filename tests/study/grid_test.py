#!/usr/bin/python3
"""The settings of a study: value lists and ranges, and the grid over programs and values."""

import os
import sys
import unittest

sys.path.insert(0, os.environ["KNAPSACK_STUDY"])
from knapsack_study.grid import GridError, Vary, linked, parse_vary, settings  # noqa: E402


class Values(unittest.TestCase):
    def test_lists_and_ranges(self):
        cases = [
            ("P=20:200:20", [str(v) for v in range(20, 201, 20)]),
            ("M=0.01:0.05:0.02", ["0.01", "0.03", "0.05"]),
            ("G=1:10:4", ["1", "5", "9"]),  # the stop is not reached
            ("P=10:0:-5", ["10", "5", "0"]),
            ("P=5,10:30:10", ["5", "10", "20", "30"]),
            ("velicina_populacije=7", ["7"]),
            ("V=0.5:0.5:1", ["0.5"]),
        ]
        for text, values in cases:
            with self.subTest(text=text):
                self.assertEqual(parse_vary(text, 1000).values, values)

    def test_what_cannot_be_a_value_list(self):
        cases = [
            ("P", "expected NAME=VALUES"), ("=3", "expected NAME=VALUES"),
            ("-P=3", "expected NAME=VALUES"), ("P=", "an empty value"),
            ("P=1,,2", "an empty value"), ("P=1:5", "three numbers"),
            ("P=1:x:1", "three numbers"), ("P=1:inf:1", "three numbers"),
            ("P=1:5:0", "the step must lead"), ("P=5:1:1", "the step must lead"),
            ("P=1,1", "given twice"), ("P=1:20:1", "more than 10 values"),
            ("P=1,2:20:1", "more than 10 values"),
        ]
        for text, message in cases:
            with self.subTest(text=text), self.assertRaisesRegex(GridError, message):
                parse_vary(text, 10)


class Grid(unittest.TestCase):
    def test_every_program_with_every_combination_the_varied_words_last(self):
        grid = settings(["a", "b"], [Vary("P", ["4", "8"]), Vary("mirnoca", ["3"])], ["-P9"])
        self.assertEqual([(s.label, s.program, s.words, s.values) for s in grid], [
            ("s1", "a", ["-P9", "-P4", "--mirnoca=3"], {"P": "4", "mirnoca": "3"}),
            ("s2", "a", ["-P9", "-P8", "--mirnoca=3"], {"P": "8", "mirnoca": "3"}),
            ("s3", "b", ["-P9", "-P4", "--mirnoca=3"], {"P": "4", "mirnoca": "3"}),
            ("s4", "b", ["-P9", "-P8", "--mirnoca=3"], {"P": "8", "mirnoca": "3"}),
        ])
        self.assertEqual([s.words for s in settings(["a"], [], ["-E5"])], [["-E5"]])
        with self.assertRaisesRegex(GridError, "varied twice"):
            settings(["a"], [Vary("P", ["1"]), Vary("P", ["2"])], [])

    def test_linked_values_go_in_step_as_one_axis(self):
        link = linked([Vary("P", ["20", "50"]), Vary("E", ["500", "200"])])
        grid = settings(["a"], [Vary("T", ["2", "3"]), link], [])
        self.assertEqual([(s.words, s.values) for s in grid], [
            (["-T2", "-P20", "-E500"], {"T": "2", "P": "20", "E": "500"}),
            (["-T2", "-P50", "-E200"], {"T": "2", "P": "50", "E": "200"}),
            (["-T3", "-P20", "-E500"], {"T": "3", "P": "20", "E": "500"}),
            (["-T3", "-P50", "-E200"], {"T": "3", "P": "50", "E": "200"}),
        ])
        with self.assertRaisesRegex(GridError, "P has 2, E has 3"):
            linked([Vary("P", ["20", "50"]), Vary("E", ["1", "2", "3"])])
        with self.assertRaisesRegex(GridError, "varied twice"):
            settings(["a"], [Vary("P", ["1", "2"]), link], [])


if __name__ == "__main__":
    unittest.main()
