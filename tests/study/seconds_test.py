#!/usr/bin/python3
"""The record of clock seconds: free ranges between bookings, and overlaps named."""

import os
import sys
import tempfile
import unittest
from unittest import mock

sys.path.insert(0, os.environ["KNAPSACK_STUDY"])
from knapsack_study.seconds import Booking, PastLastSecond, book, free_start  # noqa: E402


class Seconds(unittest.TestCase):
    def test_the_first_free_range_from_the_earliest_second(self):
        booked = [Booking(25, 30, "b"), Booking(10, 19, "a")]
        cases = [(5, 0, 0), (11, 0, 31), (10, 0, 0), (5, 12, 20), (6, 12, 31), (1, 19, 20),
                 (1, 31, 31), (5, 26, 31)]
        for count, earliest, start in cases:
            with self.subTest(count=count, earliest=earliest):
                self.assertEqual(free_start(booked, count, earliest), start)

    def test_bookings_follow_each_other_and_explicit_ones_name_their_overlaps(self):
        with tempfile.TemporaryDirectory() as state, \
                mock.patch.dict(os.environ, {"XDG_STATE_HOME": state}), \
                mock.patch("time.time", return_value=1000.5):
            self.assertEqual(book(3, "one"), (1000, [], None))
            self.assertEqual(book(2, "two"), (1003, [], None))
            self.assertEqual(book(2, "three", first=1004),
                             (1004, [Booking(1003, 1004, "two")], None))
            self.assertEqual(book(1, "four")[0], 1006)
            with self.assertRaises(PastLastSecond):
                book(2, "late", first=2**32 - 1)
            self.assertEqual(book(1, "five")[0], 1007, "a refused booking is not kept")

    def test_unreadable_lines_are_skipped_with_one_warning_naming_the_record(self):
        with tempfile.TemporaryDirectory() as state, \
                mock.patch.dict(os.environ, {"XDG_STATE_HOME": state}), \
                mock.patch("time.time", return_value=1000.5):
            record = os.path.join(state, "knapsack", "clock-seconds")
            os.makedirs(os.path.dirname(record))
            with open(record, "wb") as stream:
                stream.write(b"1000\t1009\tone\n\xff\xfe\t\n1010\t1019\ttwo\n1\xe9\t2\tx\n")
            warnings = []
            self.assertEqual(book(5, "new\udcff", warn=warnings.append), (1020, [], None))
            self.assertEqual(len(warnings), 1)
            self.assertIn(f"{record}: 2 line(s) of the record of clock seconds are not UTF-8",
                          warnings[0])
            warnings.clear()
            self.assertEqual(book(1, "after", warn=warnings.append)[0], 1025,
                             "a directory whose name is not UTF-8 is booked readably")
            self.assertEqual(len(warnings), 1)


if __name__ == "__main__":
    unittest.main()
