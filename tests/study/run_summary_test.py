#!/usr/bin/python3
"""Each run's output read once: its lines as they stream, its summary kept beside it until the
output or the instance file changes, and a study's tables the same from the kept summaries as
from the outputs themselves."""

import codecs
import csv
import gzip
import os
import random
import re
import shutil
import sys
import tempfile
import unittest
import unittest.mock
from pathlib import Path

from tool_fixture import (GOLDEN, GOLDEN_SECOND, KNAPSACK, STUDY, THREE_ITEMS, TWO_INSTANCES,
                          ScratchTest)

sys.path.insert(0, str(STUDY))
from knapsack_study import raw, run_summary, workers  # noqa: E402

TABLES = ["runs.csv", "settings.csv", "summary.csv", "comparison.csv", "hits.csv", "ert.csv",
          "ecdf.csv", "fixed_budget.csv", "trajectory.csv.gz"]


class Lines(unittest.TestCase):
    def test_lines_as_they_stream_are_the_lines_of_the_whole_text(self):
        # Every line end splitlines knows, \r\n split between two pieces, bytes that are no
        # UTF-8 and a character cut between two reads.
        pieces = ["", "a", "b\n", "\r", "\r\n", "\x0c", "\u2028", "\x85", "é", "\n\n", "x\r"]
        generator = random.Random(27)
        for _ in range(3000):
            text = "".join(generator.choice(pieces) for _ in range(generator.randint(0, 12)))
            data = text.encode() + bytes(generator.choice([b"", b"\xff", b"\xc3"]))
            cuts = sorted(generator.sample(range(len(data) + 1), min(len(data) + 1, 4)))
            chunks = [data[a:b] for a, b in zip([0, *cuts], [*cuts, len(data)])]
            decoder = codecs.getincrementaldecoder("utf-8")(errors="replace")
            with self.subTest(data=data, chunks=chunks):
                got = list(raw.split_lines([decoder.decode(c) for c in chunks]
                                           + [decoder.decode(b"", final=True)]))
                self.assertEqual(got, data.decode(errors="replace").splitlines())

    def test_a_damaged_output_is_said_so_once_read_to_that_point(self):
        folder = Path(self.enterContext(tempfile.TemporaryDirectory()))
        packed = gzip.compress(b"1\n2\n" * 100000)
        (folder / "stdout.gz").write_bytes(packed[: len(packed) // 2])
        with self.assertRaises(raw.Unreadable):
            list(raw.read_lines(folder / "stdout"))
        (folder / "stdout.gz").unlink()
        self.assertEqual(list(raw.read_lines(folder / "stdout")), [], "no output at all")


class KeptSummary(ScratchTest):
    """A run of the golden output against its instance file, read once and kept."""

    def setUp(self):
        super().setUp()
        golden = (GOLDEN / "two_instances.txt").read_text()
        # Lines the reader passes over (as it does the rate tables) make the output longer than
        # the two ends the cache hashes, so that a change inside either end shows.
        cut = golden.index("Gen.")
        self.text = golden[:cut] + ("x" * 99 + "\n") * 400 + golden[cut:]
        self.run_dir = self.dir / "run"
        self.run_dir.mkdir()
        (self.run_dir / "stdout").write_text(self.text)
        self.instances = self.write("two.txt", TWO_INSTANCES)

    def inputs(self):
        return run_summary.Inputs(self.instances, False)

    def fresh(self):
        return run_summary.read(self.run_dir, self.inputs().instances)

    def test_a_kept_summary_serves_until_its_output_or_instance_file_changes(self):
        first = run_summary.summary(self.run_dir, self.inputs())
        self.assertTrue((self.run_dir / run_summary.CACHE).is_file())
        self.assertEqual(first, self.fresh())
        self.assertEqual(first.instances[0].fields["best_value"], 110)
        self.assertEqual(run_summary.summary(self.run_dir, self.inputs()), first, "kept")
        stdout = self.run_dir / "stdout"

        def same_size_and_time(change):
            def edit():
                times = os.stat(stdout)
                stdout.write_text(change(stdout.read_text()))
                os.utime(stdout, ns=(times.st_atime_ns, times.st_mtime_ns))
            return edit

        # (what changes, whether the summary does)
        changes = [
            ("a line after the last instance", lambda: stdout.write_text(self.text + "?\n"), True),
            ("the last member's line, in the last bytes",
             same_size_and_time(lambda text: text.replace("0  5 00111\n?", "0 x5 00111\n?")),
             True),
            ("the first population's size, in the first bytes",
             same_size_and_time(lambda text: "9" + text[1:]), True),
            ("written again as it was", lambda: stdout.write_text(self.text), True),
            ("compressed", lambda: raw.compress(self.run_dir), False),
            ("the instance file", lambda: self.instances.write_text(
                TWO_INSTANCES.replace("3 10", "3 8", 1)), True),
        ]
        before = first
        for what, change, differs in changes:
            with self.subTest(what):
                change()
                kept = run_summary.summary(self.run_dir, self.inputs())
                self.assertEqual(kept, self.fresh())
                self.assertEqual(kept != before, differs)
                self.assertEqual(run_summary.summary(self.run_dir, self.inputs()), kept)
                before = kept
        self.assertIn("does not match", kept.instances[0].problem, "the capacity is 8 now")

    def test_a_summary_that_cannot_be_kept_or_read_is_made_from_the_output(self):
        cache = self.run_dir / run_summary.CACHE
        cache.write_text("not a summary\n")
        self.assertEqual(run_summary.summary(self.run_dir, self.inputs()), self.fresh())
        cache.unlink()
        cache.mkdir()  # neither written nor read, as on a full disk
        self.assertEqual(run_summary.summary(self.run_dir, self.inputs()), self.fresh())


    def test_summaries_made_on_several_processes_are_kept_as_one_makes_them(self):
        folders = []
        for number, text in enumerate([self.text, self.text[:3000], "", self.text + "?\n"]):
            folder = self.dir / f"run{number}"
            folder.mkdir()
            (folder / "stdout").write_text(text)
            folders.append(folder)
        inputs = self.inputs()
        with unittest.mock.patch.object(workers, "WORTH_PROCESSES", 0):
            run_summary.prepare([(folder, inputs) for folder in folders], 3)
        for folder in folders:
            with self.subTest(folder.name):
                key = run_summary.cache_key(folder, inputs)
                self.assertTrue(run_summary.cached(folder / run_summary.CACHE, key))
                self.assertEqual(run_summary.summary(folder, inputs),
                                 run_summary.read(folder, inputs.instances))


class StudyTables(ScratchTest):
    def study(self, *arguments):
        return self.tool("knapsack-experiment", "--knapsack", KNAPSACK, "-j", 3, *arguments)

    def tables(self, output):
        return {name: (output / name).read_bytes() for name in TABLES}

    def test_kept_summaries_give_the_tables_the_outputs_give(self):
        two = self.write("two.txt", TWO_INSTANCES)
        three = self.write("three.txt", THREE_ITEMS)
        first = self.study("-r", 3, "--vary", "P=4,6", "--first-second", GOLDEN_SECOND,
                           "-o", "kept", two, three)
        self.assertEqual(first.returncode, 0, first.stderr)
        kept = self.dir / "kept"
        runs = sorted(p for p in (kept / "runs").iterdir())
        self.assertEqual(len(runs), 2 * 2 * 3 * 2, "every run and its counting run")
        self.assertTrue(all((run / run_summary.CACHE).is_file() for run in runs))
        made = self.tables(kept)
        shutil.copytree(kept, self.dir / "read")
        for cache in (self.dir / "read" / "runs").glob(f"*/{run_summary.CACHE}"):
            cache.unlink()
        for output in ("kept", "read"):
            with self.subTest(output):
                again = self.tool("knapsack-experiment", "--resume", output, "-j", 2)
                self.assertEqual(again.returncode, 0, again.stderr)
                self.assertEqual(self.tables(self.dir / output), made)
        # The kept summary is what the tables are made of, once it is one of the output there.
        cache = kept / "runs" / "two-s1-r1" / run_summary.CACHE
        key, summary = cache.read_text().splitlines()
        cache.write_text(key + "\n" + re.sub('"stop": "[a-z]+"', '"stop": "kept"', summary, 1)
                         + "\n")
        again = self.tool("knapsack-experiment", "--resume", "kept")
        self.assertEqual(again.returncode, 0, again.stderr)
        with open(kept / "runs.csv", newline="") as stream:
            stops = {(r["run"], r["instance"]): r["stop"] for r in csv.DictReader(stream)}
        self.assertEqual(stops[("two-s1-r1", "1")], "kept")


if __name__ == "__main__":
    unittest.main()
