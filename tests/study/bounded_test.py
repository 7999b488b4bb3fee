#!/usr/bin/python3
"""Every reader of the tools has a bound: an endless file (/dev/zero, /dev/urandom) in the place
of any input is refused with status 2 naming it, under a memory limit it would otherwise pass."""

import csv
import gzip
import resource
import subprocess
import unittest

from tool_fixture import GOLDEN, KNAPSACK, STUDY, THREE_ITEMS, ScratchTest

MEMORY = 3 * 1024**3  # address space: the largest bound (512 MiB) read and decoded fits


def limited():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY, MEMORY))


class Bounded(ScratchTest):
    def setUp(self):
        super().setUp()
        three = self.write("three.txt", THREE_ITEMS)
        made = self.tool("knapsack-experiment", "--knapsack", KNAPSACK, "-j", 2, "-r", 2,
                         "--no-optimum", "-o", "made", three)
        self.assertEqual(made.returncode, 0, made.stderr)

    def linked(self, name, inside, target="/dev/zero"):
        """A copy of the experiment with one of its files a link to an endless one."""
        folder = self.dir / name
        subprocess.run(["cp", "-a", str(self.dir / "made"), str(folder)], check=True)
        (folder / inside).unlink(missing_ok=True)
        (folder / inside).symlink_to(target)
        return folder

    def run_limited(self, command, environment=None, stdin=subprocess.DEVNULL):
        return subprocess.run([str(STUDY / command[0]), *map(str, command[1:])], cwd=self.dir,
                              stdin=stdin, capture_output=True, text=True, timeout=120,
                              env={**self.tool_environment(), **(environment or {})},
                              preexec_fn=limited)

    def test_an_endless_input_is_refused_where_it_is_read(self):
        golden = GOLDEN / "two_instances.txt"
        state = self.dir / "zero-state"
        (state / "knapsack").mkdir(parents=True)
        (state / "knapsack/clock-seconds").symlink_to("/dev/zero")
        instance, output, table = ("the bound of an instance file",
                                   "the bound of a program's output", "the bound of a table")
        cases = [
            (["knapsack-plot", "/dev/urandom"],
             {},
             f"/dev/urandom: longer than 268,435,456 bytes, {output}"),
            (["knapsack-plot", "--optimum", "/dev/zero", golden],
             {},
             f"/dev/zero: longer than 536,870,912 bytes, {table}"),
            (["knapsack-plot", "--instances", "/dev/zero", golden],
             {},
             f"/dev/zero: longer than 67,108,864 bytes, {instance}"),
            (["knapsack-plot", "--experiment", self.linked("runs", "runs.csv")],
             {},
             f"runs/runs.csv: longer than 536,870,912 bytes, {table}"),
            (["knapsack-plot", "--experiment", self.linked("settings", "settings.csv")],
             {},
             f"settings/settings.csv: longer than 536,870,912 bytes, {table}"),
            (["knapsack-plot", "--experiment", self.linked("stdout", "runs/three-r1/stdout")],
             {},
             f"stdout/runs/three-r1/stdout: longer than 268,435,456 bytes, {output}"),
            (["knapsack-experiment", "--knapsack", KNAPSACK, "/dev/zero"],
             {},
             f"/dev/zero: longer than 67,108,864 bytes, {instance}"),
            (["knapsack-experiment", "--knapsack", KNAPSACK, "/dev/urandom"],
             {},
             f"/dev/urandom: longer than 67,108,864 bytes, {instance}"),
            (["knapsack-experiment", "--knapsack", KNAPSACK, "-o", "fresh", self.dir / "three.txt"],
             {"XDG_STATE_HOME": str(state)},
             "knapsack/clock-seconds: longer than 67,108,864 bytes"),
            (["knapsack-experiment", "--resume", self.linked("record", "experiment.json")],
             {},
             "record/experiment.json: longer than 536,870,912 bytes, the bound of a record of "
             "runs"),
            (["knapsack-experiment", "--resume", self.linked("joblog", "joblog")],
             {},
             "joblog/joblog: longer than 536,870,912 bytes, the bound of a job log"),
            (["knapsack-report", self.linked("report-runs", "runs.csv")],
             {},
             f"report-runs/runs.csv: longer than 536,870,912 bytes, {table}"),
            (["knapsack-report", self.linked("command", "command.txt")],
             {},
             "command/command.txt: longer than 4,194,304 bytes, the bound of a command line"),
        ]
        for command, environment, message in cases:
            with self.subTest(command=command[:2]):
                result = self.run_limited(command, environment)
                self.assertEqual(result.returncode, 2, result.stderr[-2000:])
                self.assertIn(message, result.stderr)
                self.assertNotIn("Traceback", result.stderr)
        packed = self.linked("packed", "runs/three-r1/stdout", "nothing")
        (packed / "runs/three-r1/stdout").unlink()
        # 4 GiB unpacked, past the memory limit: members of a gzip file follow each other.
        member = gzip.compress(bytes(64 * 1024 * 1024), compresslevel=1)
        (packed / "runs/three-r1/stdout.gz").write_bytes(member * 64)
        bomb = self.run_limited(["knapsack-plot", "--experiment", packed])
        self.assertEqual(bomb.returncode, 2, bomb.stderr[-2000:])
        self.assertIn(f"packed/runs/three-r1/stdout.gz: unpacks to more than 268,435,456 bytes, "
                      f"{output}", bomb.stderr)
        with open("/dev/zero", "rb") as zero:
            piped = self.run_limited(["knapsack-plot", "-"], stdin=zero)
        self.assertEqual(piped.returncode, 2, piped.stderr[-2000:])
        self.assertIn(f"standard input: longer than 268,435,456 bytes, {output}", piped.stderr)

    def test_a_run_whose_output_has_no_end_is_a_failed_run_and_run_again(self):
        folder = self.linked("endless", "runs/three-r2/stdout")
        result = self.run_limited(["knapsack-experiment", "--resume", folder])
        self.assertEqual(result.returncode, 0, result.stderr[-2000:])
        self.assertIn("running again 1 failed run(s)", result.stderr)
        with open(folder / "runs.csv", newline="") as stream:
            self.assertEqual([r["status"] for r in csv.DictReader(stream)], ["ok", "ok"])
        self.assertFalse((folder / "runs/three-r2/stdout").is_symlink())


if __name__ == "__main__":
    unittest.main()
