#!/usr/bin/python3
"""One experiment at a time in a result directory: a second one, experiment or resume, is refused
with the holder named, and a holder killed outright leaves no lock behind."""

import csv
import os
import signal
import socket
import subprocess
import time
import unittest

from tool_fixture import KNAPSACK, STUDY, THREE_ITEMS, ScratchTest


class Lock(ScratchTest):
    def setUp(self):
        super().setUp()
        self.hang, self.started = self.dir / "hang", self.dir / "started"
        # A run that has started says so, then waits while the hang file is there.
        self.program = self.write("waits", f"""#!/bin/sh
"{KNAPSACK}" "$@"
status=$?
if [ -e podaci.txt ]; then
  touch "{self.started}"
  while [ -e "{self.hang}" ]; do sleep 0.05; done
fi
exit $status
""")
        self.program.chmod(0o755)
        self.three = self.write("three.txt", THREE_ITEMS)

    def start(self, *arguments):
        self.write("hang", "")
        self.started.unlink(missing_ok=True)
        process = subprocess.Popen([str(STUDY / "knapsack-experiment"), *map(str, arguments)],
                                   cwd=self.dir, env=self.tool_environment(),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   start_new_session=True)
        self.addCleanup(self.stop, process)
        deadline = time.monotonic() + 60
        while not self.started.exists() and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(self.started.exists(), "a run started")
        return process

    def stop(self, process):
        self.hang.unlink(missing_ok=True)
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
        process.communicate()

    def assert_refused(self, holder, words):
        refused = self.tool("knapsack-experiment", "--resume", "result")
        self.assertEqual(refused.returncode, 75, refused.stderr)
        self.assertRegex(refused.stderr, rf"^knapsack-experiment: result: in use by process "
                                         rf"{holder.pid} on {socket.gethostname()} since "
                                         rf"\d{{4}}-\d\d-\d\d \d\d:\d\d:\d\d UTC \({words}\)")

    def test_a_second_experiment_in_a_directory_is_refused_naming_the_holder(self):
        first = self.start("--knapsack", self.program, "-r", 3, "-j", 1, "--no-optimum",
                           "-o", "result", self.three)
        self.assert_refused(first, "knapsack-experiment --knapsack .*-o result .*three.txt")
        os.killpg(first.pid, signal.SIGKILL)  # its lock goes with it
        first.communicate()
        self.hang.unlink()
        deadline = time.monotonic() + 30
        while (self.dir / "result/work").exists() and time.monotonic() < deadline:
            time.sleep(0.05)
        resumed = self.start("--resume", "result")
        self.assert_refused(resumed, "knapsack-experiment --resume result")
        self.hang.unlink()
        stdout, stderr = resumed.communicate(timeout=120)
        self.assertEqual(resumed.returncode, 0, stderr)
        with open(self.dir / "result/runs.csv", newline="") as stream:
            self.assertEqual([r["status"] for r in csv.DictReader(stream)], ["ok"] * 3)
        again = self.tool("knapsack-experiment", "--resume", "result")
        self.assertEqual(again.returncode, 0, again.stderr)


if __name__ == "__main__":
    unittest.main()
