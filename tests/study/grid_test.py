#!/usr/bin/python3
"""The settings of a study: value lists and ranges, and the grid over programs and values."""

import os
import sys
import unittest

sys.path.insert(0, os.environ["KNAPSACK_STUDY"])
from knapsack_study.grid import (GridError, Vary, linked, parse_setting,  # noqa: E402
                                 parse_vary, settings)
from knapsack_study.options import Reading, Table  # noqa: E402

# The program's table as knapsack-option-reading lists it, cut to the options used here.
TABLE = Table("knapsack", [Reading("P", "velicina_populacije", "default", "10", ""),
                           Reading("G", "mirnoca", "default", "10", ""),
                           Reading("E", "max_generacija", "default", "80", ""),
                           Reading("-", "help", "default", "0", "")])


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
            # Written plainly: a whole-number option reads 1E+1 as 1.
            ("P=1e1:3e1:1e1", ["10", "20", "30"]),
            ("M=1e-3:3e-3:1e-3", ["0.001", "0.002", "0.003"]),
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
        # A varied option, by letter or long name, replaces the same option of the shared words
        # in either form, and is written as its letter, which the program reads over both.
        tables = {"a": TABLE, "b": TABLE}
        grid = settings(["a", "b"], [Vary("P", ["4", "8"]), Vary("mirnoca", ["3"])],
                        ["-P9", "-E5", "--mirnoca=7", "--velicina_populacije=1"], tables)
        self.assertEqual([(s.label, s.program, s.words, s.values) for s in grid], [
            ("s1", "a", ["-E5", "-P4", "-G3"], {"P": "4", "mirnoca": "3"}),
            ("s2", "a", ["-E5", "-P8", "-G3"], {"P": "8", "mirnoca": "3"}),
            ("s3", "b", ["-E5", "-P4", "-G3"], {"P": "4", "mirnoca": "3"}),
            ("s4", "b", ["-E5", "-P8", "-G3"], {"P": "8", "mirnoca": "3"}),
        ])
        self.assertEqual([s.words for s in settings(["a"], [], ["-E5"], {})], [["-E5"]])
        for varies in ([Vary("P", ["1"]), Vary("P", ["2"])],
                       [Vary("P", ["20"]), Vary("velicina_populacije", ["30"])]):
            with self.subTest(varies=varies), self.assertRaisesRegex(GridError, "one option"):
                settings(["a"], varies, [], tables)
        with self.assertRaisesRegex(GridError, "a has no option"):
            settings(["a"], [Vary("Q", ["1"])], [], tables)

    def test_explicit_settings_replace_the_shared_words_of_their_options(self):
        explicit = [parse_setting("small=--velicina_populacije=5 -G4"), parse_setting("plain=")]
        grid = settings(["a"], [Vary("E", ["2", "3"])], ["-P9", "-E7"], {"a": TABLE}, explicit)
        self.assertEqual([(s.name, s.words, s.own) for s in grid], [
            ("small", ["--velicina_populacije=5", "-G4", "-E2"],
             ["--velicina_populacije=5", "-G4", "-E2"]),
            ("small", ["--velicina_populacije=5", "-G4", "-E3"],
             ["--velicina_populacije=5", "-G4", "-E3"]),
            ("plain", ["-P9", "-E2"], ["-E2"]),
            ("plain", ["-P9", "-E3"], ["-E3"]),
        ])
        for text in ("=x", "a b=-P3", "q=-P'3"):
            with self.subTest(text=text), self.assertRaises(GridError):
                parse_setting(text)

    def test_linked_values_go_in_step_as_one_axis(self):
        link = linked([Vary("P", ["20", "50"]), Vary("max_generacija", ["500", "200"])])
        grid = settings(["a"], [Vary("G", ["2", "3"]), link], ["-E9"], {"a": TABLE})
        self.assertEqual([(s.words, s.values) for s in grid], [
            (["-G2", "-P20", "-E500"], {"G": "2", "P": "20", "max_generacija": "500"}),
            (["-G2", "-P50", "-E200"], {"G": "2", "P": "50", "max_generacija": "200"}),
            (["-G3", "-P20", "-E500"], {"G": "3", "P": "20", "max_generacija": "500"}),
            (["-G3", "-P50", "-E200"], {"G": "3", "P": "50", "max_generacija": "200"}),
        ])
        with self.assertRaisesRegex(GridError, "P has 2, E has 3"):
            linked([Vary("P", ["20", "50"]), Vary("E", ["1", "2", "3"])])
        with self.assertRaisesRegex(GridError, "one option"):
            settings(["a"], [Vary("P", ["1", "2"]), link], [], {"a": TABLE})


if __name__ == "__main__":
    unittest.main()
