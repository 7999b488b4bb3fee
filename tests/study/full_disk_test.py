#!/usr/bin/python3
"""A full disk and an unreachable host: the message names the file, the tables are whole or
absent, runs the tool could not start are `not run`, and --resume completes the experiment."""

import csv
import os
import re
import subprocess
import unittest

from tool_fixture import GOLDEN_SECOND, HERE, KNAPSACK, THREE_ITEMS, ScratchTest


def without_times(rows):
    return [{k: v for k, v in row.items() if k not in ("host", "seconds")} for row in rows]


class FullDisk(ScratchTest):
    def setUp(self):
        super().setUp()
        self.three = self.write("three.txt", THREE_ITEMS)

    def small_disk(self, size):
        disk = self.dir / f"disk-{size}"
        disk.mkdir()
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs",
                                  str(disk)], capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest(f"a small disk needs mounting a tmpfs (as root): {mounted.stderr}")
        self.addCleanup(subprocess.run, ["umount", "-l", str(disk)])
        return disk

    def experiment(self, *arguments):
        return self.tool("knapsack-experiment", "-j", 1, "--no-optimum", "--first-second",
                         GOLDEN_SECOND, *arguments)

    def rows(self, output):
        with open(output / "runs.csv", newline="") as stream:
            return list(csv.DictReader(stream))

    def test_a_disk_full_before_the_runs_leaves_no_result_directory(self):
        disk = self.small_disk("256k")  # the program's copy does not fit
        result = self.experiment("--knapsack", KNAPSACK, "-r", 2, "-o", disk / "result",
                                 self.three)
        self.assertEqual(result.returncode, 73, result.stderr)
        self.assertIn(f"{disk}/result/inputs/programs/knapsack: cannot write: No space left on "
                      "device", result.stderr)
        self.assertFalse((disk / "result").exists())

    def test_a_disk_that_fills_during_the_runs_loses_nothing_computed(self):
        disk = self.small_disk("8m")
        filler, mark = disk / "filler", self.dir / "filled"
        # The first run fills the disk once it has ended: the others cannot even be set up.
        program = self.write("fills", f"""#!/bin/sh
"{KNAPSACK}" "$@"
status=$?
case "$PWD" in */result/work-*)
  [ -e "{mark}" ] || {{ touch "{mark}"; dd if=/dev/zero of="{filler}" bs=64k 2>/dev/null; }}
esac
exit $status
""")
        program.chmod(0o755)
        output = disk / "result"
        full = self.experiment("--knapsack", program, "-r", 6, "-o", output, self.three)
        self.assertEqual(full.returncode, 73, full.stderr)
        # The first table written names itself: the first hits where evaluations are counted.
        self.assertRegex(full.stderr, rf"{re.escape(str(output))}/(hits|runs)\.csv: cannot write: "
                                      "No space left on device")
        self.assertNotIn("None", full.stderr)
        self.assertFalse((output / "runs.csv").exists(), "whole or absent")
        self.assertEqual([p.name for p in output.iterdir() if p.name.endswith(".part")], [])
        filler.unlink()
        resumed = self.tool("knapsack-experiment", "--resume", output)
        self.assertEqual(resumed.returncode, 0, resumed.stderr)
        whole = self.experiment("--knapsack", KNAPSACK, "-r", 6, "-o", "whole", self.three)
        self.assertEqual(whole.returncode, 0, whole.stderr)
        self.assertEqual(without_times(self.rows(output)),
                         without_times(self.rows(self.dir / "whole")))

    def test_a_run_that_cannot_be_set_up_is_not_run_and_resumed(self):
        made = self.experiment("--knapsack", KNAPSACK, "-r", 2, "-o", "result", self.three)
        self.assertEqual(made.returncode, 0, made.stderr)
        (self.dir / "result/joblog").unlink()
        for run in ("three-r1", "three-r2"):  # a file where each run's folder goes
            self.write(f"result/work-{run}", "")
        missing = self.tool("knapsack-experiment", "--resume", "result")
        self.assertEqual(missing.returncode, 3, missing.stderr)
        self.assertIn("2 runs could not be started", missing.stderr)
        with open(self.dir / "result/runs.csv", newline="") as stream:
            rows = list(csv.DictReader(stream))
        self.assertEqual([r["status"] for r in rows], ["not run"] * 2)
        self.assertRegex(rows[0]["problem"], r"^never started: the run could not be set up on "
                                             r"\S+: its folder or its copy of the instance could "
                                             r"not be written; --resume runs it")
        resumed = self.tool("knapsack-experiment", "--resume", "result")
        self.assertEqual(resumed.returncode, 0, resumed.stderr)
        self.assertEqual([r["status"] for r in self.rows(self.dir / "result")], ["ok"] * 2)

    def test_runs_on_a_host_that_cannot_be_reached_are_not_run_and_resumed(self):
        os.environ["FAKESSH_ROOT"] = str(self.dir / "hosts")
        self.addCleanup(os.environ.pop, "FAKESSH_ROOT")
        down = self.write("down-ssh", f"""#!/bin/sh
for word; do
  [ "$word" = down ] && {{ echo "ssh: connect to host down port 22: No route" >&2; exit 255; }}
done
exec "{HERE / 'fakessh'}" "$@"
""")
        down.chmod(0o755)
        result = self.experiment("--knapsack", KNAPSACK, "-r", 4, "-o", "result", "--ssh", down,
                                 "-S", "1/down", self.three)
        self.assertEqual(result.returncode, 3, result.stderr)
        rows = self.rows(self.dir / "result")
        self.assertEqual({r["status"] for r in rows}, {"not run"})
        for row in rows:
            self.assertIn("never started: the login to its host failed (down); --resume runs it",
                          row["problem"])
        self.assertIn("4 runs could not be started", result.stderr)
        resumed = self.tool("knapsack-experiment", "--resume", "result", "--ssh", down,
                            "-S", "1/box")
        self.assertEqual(resumed.returncode, 0, resumed.stderr)
        self.assertEqual([r["status"] for r in self.rows(self.dir / "result")], ["ok"] * 4)


if __name__ == "__main__":
    unittest.main()
