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


if __name__ == "__main__":
    unittest.main()
