#!/usr/bin/python3
"""The experiment's inputs as a user may give them: instance and parameter files from pipes,
FIFOs and /dev/stdin, read once and copied, and instances of 1,000,000 items, the programs' own."""

import csv
import os
import random
import subprocess
import threading
import unittest

from tool_fixture import GOLDEN_SECOND, KNAPSACK, OPTIMUM, STUDY, THREE_ITEMS, ScratchTest


class Inputs(ScratchTest):
    def bash(self, command, stdin=""):
        return subprocess.run(["bash", "-c", command], cwd=self.dir, input=stdin,
                              capture_output=True, text=True, timeout=300,
                              env={**self.tool_environment(),
                                   "EXPERIMENT": str(STUDY / "knapsack-experiment")})

    def rows(self, output):
        with open(self.dir / output / "runs.csv", newline="") as stream:
            return list(csv.DictReader(stream))

    def feed_fifo(self, name, text):
        fifo = self.dir / name
        os.mkfifo(fifo)
        writer = threading.Thread(target=lambda: fifo.write_text(text), daemon=True)
        writer.start()
        return fifo

    def test_instance_files_from_pipes_are_read_once_and_copied(self):
        self.write("three.txt", THREE_ITEMS)
        fifo = self.feed_fifo("fifo", THREE_ITEMS)
        result = self.bash(f'"$EXPERIMENT" --knapsack {KNAPSACK} --optimum {OPTIMUM} -r 1 '
                           f'-o result <(cat three.txt) /dev/stdin {fifo}', stdin=THREE_ITEMS)
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = self.rows("result")
        self.assertEqual([(r["status"], r["optimum"]) for r in rows], [("ok", "110")] * 3)
        for number in (1, 2, 3):
            self.assertEqual((self.dir / f"result/inputs/{number}.txt").read_text(), THREE_ITEMS)

    def test_a_parameter_file_from_a_pipe_is_copied(self):
        # Checked by the program and read by every run: a pipe gives its bytes only once.
        self.write("three.txt", THREE_ITEMS)
        fifo = self.feed_fifo("fifo", "-P6\n")
        cases = [("from-stdin", "@/dev/stdin"), ("from-substitution", "@<(echo -P6)"),
                 ("from-fifo", f"@{fifo}")]
        for output, word in cases:
            with self.subTest(word=word):
                result = self.bash(f'"$EXPERIMENT" --knapsack {KNAPSACK} --no-optimum -r 2 '
                                   f'-o {output} three.txt -- {word} -E2', stdin="-P6\n")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual((self.dir / output / "inputs/parameters").read_text(), "-P6\n")
                for row in self.rows(output):
                    stdout = (self.dir / output / "runs" / row["run"] / "stdout").read_text()
                    self.assertEqual(stdout.splitlines()[0], "6")

    def test_a_refused_parameter_file_from_a_pipe_is_named_as_typed(self):
        self.write("three.txt", THREE_ITEMS)
        result = self.bash(f'"$EXPERIMENT" --knapsack {KNAPSACK} --no-optimum -r 1 -o result '
                           'three.txt -- @/dev/stdin', stdin=" " * (1024 * 1024 + 1))
        self.assertEqual(result.returncode, 64, result.stderr)
        self.assertIn("knapsack refuses the options @/dev/stdin:\n  Exception: Could not read "
                      "response file: /dev/stdin: the file is longer than 1048576 bytes",
                      result.stderr)
        self.assertNotIn("knapsack-experiment-check-", result.stderr)

    def test_a_million_items_pass_the_experiment_and_the_plot(self):
        # Past the CSV reader's default field limit of 131,072 characters: the solver's
        # selection has one character per item.
        generator = random.Random(2)
        items = "".join(f"{generator.randint(1, 100)} {generator.randint(1, 20)}\n"
                        for _ in range(10**6))
        self.write("million.txt", f"1000000 5000000\n{items}0 0\n")
        result = self.bash(f'"$EXPERIMENT" --knapsack {KNAPSACK} --optimum {OPTIMUM} -r 1 '
                           f'--first-second {GOLDEN_SECOND} -o result million.txt -- -P2 -E1')
        self.assertEqual(result.returncode, 0, result.stderr)
        row, = self.rows("result")
        self.assertEqual(row["status"], "ok")
        self.assertTrue(row["optimum"].isdigit())
        table = subprocess.run([OPTIMUM, "--format=csv", "million.txt"], cwd=self.dir,
                               capture_output=True, timeout=120)
        (self.dir / "optimum.csv").write_bytes(table.stdout)
        plot = subprocess.run([str(STUDY / "knapsack-plot"), "--formats", "png", "-o", "picture",
                               "--optimum", "optimum.csv", "result/runs/million-r1/stdout"],
                              cwd=self.dir, capture_output=True, text=True, timeout=120)
        self.assertEqual(plot.returncode, 0, plot.stderr)
        self.assertEqual(plot.stdout, "picture-1.png\n")


if __name__ == "__main__":
    unittest.main()
