#!/usr/bin/python3
"""knapsack-plot on real runs: one picture of each type per instance, clear refusals otherwise."""

import struct
import unittest

from tool_fixture import GOLDEN, GOLDEN_SECOND, KNAPSACK, TWO_INSTANCES, ScratchTest

WIDTH, HEIGHT = 800, 450
PODACI = (GOLDEN.parent.parent.parent / "examples" / "podaci.txt").read_text()


def png_size(path):
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


class Plot(ScratchTest):
    def assert_pictures(self, result, stem, count):
        self.assertEqual(result.returncode, 0, result.stderr)
        names = [f"{stem}-{n}.{kind}" for n in range(1, count + 1) for kind in ("png", "svg")]
        self.assertEqual(result.stdout.split(), names)
        self.assertEqual(sorted(p.name for p in self.dir.glob(f"{stem}-*")), sorted(names))
        for n in range(1, count + 1):
            self.assertEqual(png_size(self.dir / f"{stem}-{n}.png"), (WIDTH, HEIGHT))
            svg = (self.dir / f"{stem}-{n}.svg").read_text()
            self.assertTrue(svg.startswith("<?xml") and "<svg" in svg)

    def test_a_piped_run_gives_one_picture_of_each_type_per_instance(self):
        output = self.frozen_run(PODACI, GOLDEN_SECOND, "-H100000")
        self.assert_pictures(self.tool("knapsack-plot", "-o", "run", stdin=output), "run", 3)

    def test_the_optimum_is_drawn_where_it_is_proven(self):
        # knapsack-optimum's table: only the optimal row may draw a line.
        table = self.write("optimum.csv",
                           "instance,status,value,weight,capacity,upper_bound,items,selection,"
                           "seconds\n1,optimal,110,9,10,110,3,110,0.0\n"
                           "2,unproven,15,9,9,17,5,10101,0.0\n")
        run = self.write("run.txt", (GOLDEN / "two_instances.txt").read_text())
        result = self.tool("knapsack-plot", "--optimum", table, "-o", "opt", run)
        self.assert_pictures(result, "opt", 2)
        self.assertIn("optimum 110", (self.dir / "opt-1.svg").read_text())
        self.assertNotIn("optimum", (self.dir / "opt-2.svg").read_text())

    def test_an_instance_without_generation_lines_is_named_and_skipped(self):
        # The first instance ends with an exception before its first generation.
        failed = (GOLDEN / "no_crossover_points.txt").read_text().split("\n")
        first_failed = "\n".join(failed[: failed.index("Exception: NxOver --> invalid number "
                                                        "of points") + 1]) + "\n"
        good = (GOLDEN / "defaults.txt").read_text()
        result = self.tool("knapsack-plot", "-o", "mixed", stdin=first_failed + good)
        self.assertIn("instance 1 has no generation line (Exception: NxOver", result.stderr)
        self.assertEqual(result.stdout.split(), ["mixed-2.png", "mixed-2.svg"])

    def test_input_without_any_generation_line_is_refused(self):
        cases = {
            "empty": "",
            "help": (GOLDEN / "help.txt").read_text(errors="replace"),
            "unknown option": (GOLDEN / "unknown_option.txt").read_text(),
            "every run failed": (GOLDEN / "no_crossover_points.txt").read_text(),
            "not the program's": "hello\n",
            "a word for a generation's numbers": "1\n0  1 1\nGen.\tBest \tAverage & Stdev\t\n"
                                                 "1\tx\ty z\t\n",
        }
        for name, text in cases.items():
            with self.subTest(name):
                result = self.tool("knapsack-plot", "-o", "none", stdin=text)
                self.assertEqual(result.returncode, 2)
                self.assertIn("no generation line", result.stderr)
                self.assertEqual(list(self.dir.glob("none-*")), [])

    def test_bad_arguments_are_refused(self):
        good = self.write("run.txt", (GOLDEN / "defaults.txt").read_text())
        cases = [
            ([self.dir / "missing.txt"], 2, "missing.txt: cannot open"),
            (["--optimum", self.dir / "missing.csv", good], 2, "missing.csv: cannot open"),
            (["--optimum", good, good], 2, "not a knapsack-optimum --format=csv table"),
            (["--experiment", self.dir], 2, "no experiment table runs.csv"),
            (["--experiment", self.write("x/runs.csv", "a,b\n1,2\n").parent], 2,
             "not a knapsack-experiment table"),
            (["-o", self.dir / "no-such-folder/p", good], 73, "cannot write"),
            (["--formats", "gif", good], 64, "--formats"),
        ]
        for arguments, status, message in cases:
            with self.subTest(arguments=arguments):
                result = self.tool("knapsack-plot", *arguments)
                self.assertEqual(result.returncode, status)
                self.assertIn(message, result.stderr)

    def test_an_experiment_gives_one_picture_per_instance_over_its_repetitions(self):
        two = self.write("two.txt", TWO_INSTANCES)
        ran = self.tool("knapsack-experiment", "--knapsack", KNAPSACK, "--no-optimum", "-r", 3,
                        "-o", "result", two, "--", "-N0")
        self.assertEqual(ran.returncode, 3, "every run fails with -N0")
        refused = self.tool("knapsack-plot", "--experiment", "result", "-o", "spread")
        self.assertEqual(refused.returncode, 2)
        self.assertIn("no run has a generation line", refused.stderr)

        self.tool("knapsack-experiment", "--knapsack", KNAPSACK, "--no-optimum", "-r", 3,
                  "-o", "good", two)
        result = self.tool("knapsack-plot", "--experiment", "good", "-o", "spread")
        self.assert_pictures(result, "spread", 2)
        self.assertIn("3 of 3 runs", (self.dir / "spread-2.svg").read_text())


if __name__ == "__main__":
    unittest.main()
