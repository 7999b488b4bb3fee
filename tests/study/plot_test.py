#!/usr/bin/python3
"""knapsack-plot on real runs and on result directories written here: one picture of each type per
instance, the pictures of a study across settings, clear refusals otherwise."""

import contextlib
import csv
import io
import struct
import subprocess
import sys
import unittest
from unittest import mock

from tool_fixture import GOLDEN, GOLDEN_SECOND, KNAPSACK, STUDY, TWO_INSTANCES, ScratchTest

sys.path.insert(0, str(STUDY))
from knapsack_study import plot  # noqa: E402

import matplotlib.figure  # noqa: E402  (after the package, which picks the headless backend)

WIDTH, HEIGHT = 800, 450
PODACI = (GOLDEN.parent.parent.parent / "examples" / "podaci.txt").read_text()
HEADER = "Gen.\tBest \tAverage & Stdev\t"


def png_size(path):
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


def program_block(bests, finished=True):
    """One instance of the program's output on three items whose best fitness runs through bests."""
    lines = ["2", f"{bests[0]}  3 110", f"{bests[0]}  3 110", HEADER]
    lines += [f"{g}\t{best}\t{best} 0\t" for g, best in enumerate(bests, 1)]
    if finished:
        lines += ["STOP in eoGenContinue: Reached maximum number of generations", "1",
                  f"{max(bests)}  3 110"]
    return "\n".join(lines) + "\n"


def drawn_figures(*arguments):
    """The figures knapsack-plot saves for a command line, drawn in this process."""
    figures = []
    save = matplotlib.figure.Figure.savefig

    def keep(figure, *args, **kwargs):
        if figure not in figures:
            figures.append(figure)
        return save(figure, *args, **kwargs)

    with mock.patch.object(matplotlib.figure.Figure, "savefig", keep), \
            mock.patch.object(sys, "argv", ["knapsack-plot", *map(str, arguments)]), \
            contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
        plot.main()
    return figures


def legend_texts(figure):
    legend = figure.axes[0].get_legend()
    return [t.get_text() for t in legend.get_texts()] if legend else []


def axes_texts(figure):
    return " ".join(t.get_text() for axes in figure.axes for t in axes.texts)


def line(figure, label):
    return next(l for l in figure.axes[0].lines if l.get_label() == label)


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

    def test_the_optimum_label_is_the_exact_integer(self):
        table = self.write("optimum.csv", "instance,status,value\n1,optimal,123456789\n")
        run = self.write("run.txt", program_block([5, 6]))
        figure, = drawn_figures("--optimum", table, "-o", self.dir / "p", "--formats", "png", run)
        self.assertIn("optimum 123456789", legend_texts(figure))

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

    def test_the_refusal_shows_control_bytes_escaped(self):
        result = subprocess.run([str(STUDY / "knapsack-plot"), "-o", "none"], cwd=self.dir,
                                input=b"\x1b]0;owned\x07\x1b[2J\x9b\xff text\n",
                                capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"no generation line", result.stderr)
        self.assertIn(b"\\x1b]0;owned\\x07\\x1b[2J", result.stderr)
        for byte in range(32):
            self.assertNotIn(bytes([byte]), result.stderr.rstrip(b"\n"), byte)
        self.assertNotIn(b"\x9b", result.stderr)

    def test_output_cut_short_is_drawn_with_a_warning_naming_it(self):
        lines = (GOLDEN / "two_instances.txt").read_text().split("\n")
        # The second instance stops in the middle of its generation lines.
        second_header = [i for i, text in enumerate(lines) if text == HEADER][1]
        cut = "\n".join(lines[: second_header + 6]) + "\n7\t1"
        result = self.tool("knapsack-plot", "-o", "cut", "--formats", "svg", stdin=cut)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.split(), ["cut-1.svg", "cut-2.svg"])
        self.assertIn("instance 2: the output is cut short after generation 5", result.stderr)
        self.assertNotIn("instance 1", result.stderr)
        self.assertIn("cut short", (self.dir / "cut-2.svg").read_text())
        self.assertNotIn("cut short", (self.dir / "cut-1.svg").read_text())

    def test_titles_name_the_instance_file_and_the_instance(self):
        run = self.write("run.txt", program_block([5, 6]) + program_block([7]))
        cases = [([], "podaci.txt"), (["--instances", self.write("mine.txt", TWO_INSTANCES)],
                                      "mine.txt")]
        for arguments, name in cases:
            with self.subTest(name):
                figures = drawn_figures(*arguments, "-o", self.dir / "t", "--formats", "png", run)
                self.assertEqual([f.axes[0].get_title() for f in figures],
                                 [f"{name}, instance 1", f"{name}, instance 2"])

    def test_a_run_that_never_held_a_feasible_member_says_so(self):
        # With a negative capacity no member fits; with 10 the first member 110 is feasible.
        never = self.frozen_run("3 -1\n60 5\n50 4\n40 6\n0 0\n", GOLDEN_SECOND, "-E5")
        fits = self.frozen_run("3 10\n60 5\n50 4\n40 6\n0 0\n", GOLDEN_SECOND, "-E5")
        cases = [(never, [], True), (fits, [], False),
                 # Fitness 0 everywhere, but the empty knapsack fits: decoded from the instance.
                 (program_block([0, 0]).replace(" 110", " 000"), [], True),
                 (program_block([0, 0]).replace(" 110", " 000"),
                  ["--instances", self.write("empty-fits.txt", "3 1\n5 2\n6 3\n7 4\n")], False)]
        for number, (output, arguments, says) in enumerate(cases):
            with self.subTest(number):
                run = self.write(f"run{number}.txt", output)
                figure, = drawn_figures(*arguments, "-o", self.dir / f"f{number}", "--formats",
                                        "png", run)
                self.assertEqual("no feasible member" in axes_texts(figure), says)

    def test_the_legend_covers_no_data(self):
        run = self.write("run.txt", (GOLDEN / "defaults.txt").read_text())
        figure, = drawn_figures("-o", self.dir / "l", "--formats", "png", run)
        axes = figure.axes[0]
        legend = axes.get_legend().get_window_extent()
        self.assertFalse(legend.overlaps(axes.get_window_extent()), legend)
        self.assertTrue(figure.bbox.contains(legend.x1 - 1, legend.y0 + 1), "inside the picture")

    def test_long_runs_get_a_logarithmic_generation_axis(self):
        long_run = self.write("long.txt", program_block([g // 1000 for g in range(100000)]))
        short_run = self.write("short.txt", program_block(list(range(1000))))
        cases = [(long_run, 100000, [], "log"), (long_run, 100000, ["--linear"], "linear"),
                 (short_run, 1000, [], "linear"), (short_run, 1000, ["--log-generations"], "log")]
        for run, generations, arguments, scale in cases:
            with self.subTest(run=run.name, arguments=arguments):
                figure, = drawn_figures(*arguments, "-o", self.dir / "g", "--formats", "png", run)
                self.assertEqual(figure.axes[0].get_xscale(), scale)
                self.assertEqual(line(figure, "best").get_xdata()[-1], generations)

    def test_the_output_folder_is_created(self):
        run = self.write("run.txt", (GOLDEN / "defaults.txt").read_text())
        result = self.tool("knapsack-plot", "-o", "new/deeper/p", "--formats", "png", run)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.split(), ["new/deeper/p-1.png"])
        self.assertEqual(png_size(self.dir / "new/deeper/p-1.png"), (WIDTH, HEIGHT))

    def test_bad_arguments_are_refused(self):
        good = self.write("run.txt", (GOLDEN / "defaults.txt").read_text())
        not_utf8 = self.dir / "latin1.csv"
        not_utf8.write_bytes(b"instance,status,value\n1,optimal,110\n\xe9t\xe9,\xff,1\n")
        with_nul = self.dir / "nul.csv"
        with_nul.write_bytes(b"instance,status,value\n1,opt\0imal,110\n")
        experiment = self.write("e/runs.csv", "file,instance,run\nf.txt,1,f-r1\n").parent
        (experiment / "runs.csv").write_bytes(b"file,instance,run\n\xff.txt,1,f-r1\n")
        short_row = self.write("s/runs.csv", "file,instance,run\nf.txt\n").parent
        bad_settings = self.write("b/runs.csv", "file,instance,run\nf.txt,1,f-r1\n").parent
        (bad_settings / "settings.csv").write_bytes(b"setting,program\n\xffs1,knapsack\n")
        cases = [
            ([self.dir / "missing.txt"], 2, "missing.txt: cannot open"),
            (["--optimum", self.dir / "missing.csv", good], 2, "missing.csv: cannot open"),
            (["--optimum", good, good], 2, "not a knapsack-optimum --format=csv table"),
            (["--optimum", not_utf8, good], 2, "latin1.csv: not UTF-8"),
            (["--optimum", with_nul, good], 2, "not a knapsack-optimum --format=csv table"),
            (["--optimum", self.dir, good], 2, "cannot open"),
            (["--instances", self.dir / "missing.txt", good], 2, "missing.txt: cannot open"),
            (["--experiment", self.dir], 2, "no experiment table runs.csv"),
            (["--experiment", self.write("x/runs.csv", "a,b\n1,2\n").parent], 2,
             "not a knapsack-experiment table"),
            (["--experiment", experiment], 2, "runs.csv: not UTF-8"),
            (["--experiment", short_row], 2, "not a knapsack-experiment table"),
            (["--experiment", bad_settings], 2, "settings.csv: not UTF-8"),
            (["-o", good / "p", good], 73, "cannot"),
            (["--formats", "gif", good], 64, "--formats"),
            (["--linear", "--log-generations", good], 64, "not allowed with"),
        ]
        for arguments, status, message in cases:
            with self.subTest(arguments=arguments):
                result = self.tool("knapsack-plot", *arguments)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertNotIn("Traceback", result.stderr)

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
        self.assertEqual(result.returncode, 0, result.stderr)
        names = [f"spread-two-{n}.{kind}" for n in (1, 2) for kind in ("png", "svg")]
        self.assertEqual(result.stdout.split(), names)
        self.assertEqual(png_size(self.dir / "spread-two-1.png"), (WIDTH, HEIGHT))
        self.assertIn("two.txt, instance 2: 3 of 3 runs", (self.dir / "spread-two-2.svg")
                      .read_text())


if __name__ == "__main__":
    unittest.main()
