"""What the tool tests share: where the programs are, a scratch directory, runs of them."""

import os
import subprocess
import tempfile
import unittest
from pathlib import Path

KNAPSACK = os.environ["KNAPSACK_BINARY"]
STUDY = Path(os.environ["KNAPSACK_STUDY"])
OPTIMUM = os.environ["KNAPSACK_OPTIMUM"]
GOLDEN = Path(__file__).resolve().parent.parent / "app" / "golden"
HERE = Path(__file__).resolve().parent

# The inputs of the program's goldens, which were made at this clock second.
GOLDEN_SECOND = 1700000000
THREE_ITEMS = "3 10\n60 5\n50 4\n40 6\n0 0\n"
TWO_INSTANCES = "3 10\n60 5\n50 4\n40 6\n5 9\n1 2\n3 4\n5 6\n7 8\n9 1\n0 0\n"


class ScratchTest(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="knapsack_study_")
        self.addCleanup(scratch.cleanup)
        self.dir = Path(scratch.name)
        # The tools' record of clock seconds and their temporary files stay in the scratch
        # directory, where a test can see them.
        self.state = self.dir / "state"
        self.temp = self.dir / "tmp"
        self.temp.mkdir()

    def write(self, name, text):
        path = self.dir / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
        return path

    def tool_environment(self):
        # A login always sets HOME, which GNU parallel warns about when it is missing; CI starts
        # without one.
        return {"HOME": str(self.dir), **os.environ, "XDG_STATE_HOME": str(self.state),
                "TMPDIR": str(self.temp)}

    def processes_left(self):
        """Processes working in the scratch directory: a tool's runs and whatever started them."""
        left = []
        for entry in Path("/proc").iterdir():
            try:
                if entry.name.isdigit() and os.readlink(entry / "cwd").startswith(str(self.dir)):
                    left.append(int(entry.name))
            except OSError:
                pass
        return left

    def tool(self, name, *arguments, stdin=None):
        return subprocess.run([str(STUDY / name), *map(str, arguments)], cwd=self.dir,
                              input=stdin, capture_output=True, text=True, timeout=300,
                              env=self.tool_environment())

    def frozen_run(self, instances, second, *options):
        """The program run by hand the way the guide tells: a directory, a file, a frozen clock."""
        run_dir = Path(tempfile.mkdtemp(dir=self.dir))
        (run_dir / "podaci.txt").write_text(instances)
        return subprocess.run(["faketime", "-f", str(second), KNAPSACK, *options], cwd=run_dir,
                              env={**os.environ, "FAKETIME_FMT": "%s"}, capture_output=True,
                              text=True, timeout=300).stdout
