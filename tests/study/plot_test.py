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


def legends(figure):
    return figure.legends + [a.get_legend() for a in figure.axes if a.get_legend()]


def legend_texts(figure):
    return [t.get_text() for legend in legends(figure) for t in legend.get_texts()]


def axes_texts(figure):
    return " ".join(t.get_text() for axes in figure.axes for t in axes.texts)


def line(figure, label):
    """The line of that label, whatever the label says after it in brackets."""
    return next(l for l in figure.axes[0].lines if l.get_label().split(" (")[0] == label)


class ResultDirectory:
    """A result directory as the experiment tool writes it, with made-up runs of known results."""

    def __init__(self, path, varied=(), settings_table=True):
        self.path, self.varied, self.settings_table = path, list(varied), settings_table
        self.settings, self.rows = [], []

    def setting(self, label, program="knapsack", **values):
        self.settings.append({"setting": label, "program": program, "program_path": program,
                              "options": "-E5", **{f"vary:{n}": v for n, v in values.items()}})

    def run(self, setting, file, repetition, *instances, status="ok", optimum=100):
        """One run of the program on a file: per instance the best of each generation."""
        name = f"{setting}-{file.replace('/', '.')}-r{repetition}"
        described = next(s for s in self.settings if s["setting"] == setting)
        stdout = self.path / "runs" / name / "stdout"
        stdout.parent.mkdir(parents=True, exist_ok=True)
        stdout.write_text("".join(program_block(b, status == "ok") for b in instances))
        for number, bests in enumerate(instances, 1):
            best = max(bests)
            self.rows.append({**described, "file": file, "instance": number,
                              "repetition": repetition, "run": name, "status": status,
                              "best_value": best if status == "ok" else "",
                              "feasible": "yes" if best > 0 else "no",
                              "optimum": optimum if optimum else "",
                              "gap_percent": f"{100 * (optimum - best) / optimum:.4f}"
                              if optimum and status == "ok" else ""})

    def write(self):
        columns = ["setting", "program", "file", "instance", "repetition", "run", "status",
                   "best_value", "feasible", "optimum", "gap_percent",
                   *[f"vary:{n}" for n in self.varied]]
        with open(self.path / "runs.csv", "w", newline="") as stream:
            writer = csv.DictWriter(stream, columns, extrasaction="ignore")
            writer.writeheader()
            writer.writerows(self.rows)
        if self.settings_table:
            with open(self.path / "settings.csv", "w", newline="") as stream:
                writer = csv.DictWriter(stream, list(self.settings[0]))
                writer.writeheader()
                writer.writerows(self.settings)
        return self.path


def study_figures(result, folder):
    """The pictures of a result directory and the figures drawn for them, by kind."""
    figures = []
    save = matplotlib.figure.Figure.savefig

    def keep(figure, *args, **kwargs):
        figures.append(figure)
        return save(figure, *args, **kwargs)

    with mock.patch.object(matplotlib.figure.Figure, "savefig", keep), \
            contextlib.redirect_stderr(io.StringIO()) as notes:
        pictures = plot.study_pictures(result, folder)
    return pictures, {p.kind + (f" {p.file} {p.instance}" if p.file else ""): f
                      for p, f in zip(pictures, figures)}, notes.getvalue()


def scattered(axes):
    """The points drawn over each box, by position."""
    points = {}
    for collection in axes.collections:
        for x, y in collection.get_offsets():
            points.setdefault(round(x), []).append(float(y))
    return points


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
        # Beneath every curve: one that reaches the optimum lies on top of its line.
        axes = figure.axes[0]
        optimum = next(l for l in axes.lines if l.get_label().startswith("optimum"))
        self.assertLess(optimum.get_zorder(), min(l.get_zorder() for l in axes.lines
                                                  if l is not optimum))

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
        legend, = legends(figure)
        extent = legend.get_window_extent()
        self.assertFalse(extent.overlaps(figure.axes[0].get_window_extent()), extent)
        self.assertTrue(figure.bbox.contains(extent.x0, extent.y0) and
                        figure.bbox.contains(extent.x1, extent.y1), "inside the picture")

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


class StudyPictures(ScratchTest):
    def test_a_study_of_two_options_gives_gaps_convergence_and_a_heat_map(self):
        study = ResultDirectory(self.dir / "study", varied=["P", "T"])
        for label, p, t in (("s1", "20", "2"), ("s2", "20", "3"), ("s3", "50", "2"),
                            ("s4", "50", "3")):
            study.setting(label, P=p, T=t)
        # Final bests per setting: s1 60 70 80, s2 61 71 81, ...; the first file has two instances.
        for number, label in enumerate(("s1", "s2", "s3", "s4")):
            for repetition in (1, 2, 3):
                final = 50 + 10 * repetition + number
                study.run(label, "sets/f.txt", repetition, [10, final - 5, final], [1, 2])
                study.run(label, "g.txt", repetition, [final])
        pictures, figures, _ = study_figures(study.write(), self.dir / "pictures")

        self.assertEqual([(p.file, p.instance, p.kind, p.path.name) for p in pictures], [
            ("sets/f.txt", 1, "gap-box", "f-1-gap-box.png"),
            ("sets/f.txt", 1, "convergence", "f-1-convergence.png"),
            ("sets/f.txt", 2, "gap-box", "f-2-gap-box.png"),
            ("sets/f.txt", 2, "convergence", "f-2-convergence.png"),
            ("g.txt", 1, "gap-box", "g-1-gap-box.png"),
            ("g.txt", 1, "convergence", "g-1-convergence.png"),
            (None, None, "critical-difference", "critical-difference.png"),
            (None, None, "heatmap", "heatmap.png")])
        for picture in pictures:
            self.assertEqual(picture.path.parent, self.dir / "pictures")
            self.assertEqual(png_size(picture.path), (WIDTH, HEIGHT))

        box = figures["gap-box sets/f.txt 1"].axes[0]
        self.assertEqual([t.get_text() for t in box.get_xticklabels()],
                         ["P=20 T=2", "P=20 T=3", "P=50 T=2", "P=50 T=3"])
        self.assertEqual({x: sorted(y) for x, y in scattered(box).items()},
                         {n + 1: [40.0 - n, 30.0 - n, 20.0 - n][::-1] for n in range(4)})
        self.assertEqual(box.get_title(), "f.txt, instance 1: final gap of 12 finished runs of 12")

        convergence = figures["convergence g.txt 1"]
        self.assertEqual(list(line(convergence, "P=50 T=3").get_ydata()), [73.0])
        self.assertEqual(list(line(figures["convergence sets/f.txt 1"], "P=20 T=3").get_ydata()),
                         [10, 66, 71])

        heat_map = figures["heatmap"].axes[0]
        # s4 is best on two instances, then s3, s2, s1, and all tie at 2.5 on the second of f.txt:
        # average ranks on a fixed scale of 1 to 4, whatever the gaps pooled over instances say.
        self.assertEqual(heat_map.images[0].get_array().tolist(),
                         [[10.5 / 3, 8.5 / 3], [6.5 / 3, 4.5 / 3]])
        self.assertEqual(heat_map.images[0].get_clim(), (1, 4))
        self.assertIn("average rank over 3 instance(s) where every setting finished runs: 1 best, "
                      "4 worst", figures["heatmap"].axes[1].get_ylabel())
        self.assertEqual([t.get_text() for t in heat_map.get_yticklabels()], ["20", "50"])
        self.assertEqual([t.get_text() for t in heat_map.get_xticklabels()], ["2", "3"])
        self.assertEqual((heat_map.get_ylabel(), heat_map.get_xlabel()), ("P", "T"))
        # The diagram: each setting at its average rank, and with 3 instances Nemenyi's critical
        # difference (2.569 * sqrt(4 * 5 / 18) = 2.708) is wider than the whole spread of 2.
        diagram = figures["critical-difference"].axes[0]
        self.assertEqual(sorted(t.get_text() for t in diagram.texts),
                         ["P=20 T=2 (3.50)", "P=20 T=3 (2.83)", "P=50 T=2 (2.17)",
                          "P=50 T=3 (1.50)"])
        self.assertIn("critical difference 2.708 at alpha 0.05", diagram.get_title())
        joined = [tuple(l.get_xdata()) for l in diagram.lines if l.get_label() in (
            "not told apart", "_nolegend_") and l.get_linewidth() == 4]
        self.assertEqual(joined, [(1.5, 3.5)])
    def test_the_diagram_joins_the_longest_runs_of_settings_no_test_tells_apart(self):
        order = ["a", "b", "c", "d"]
        differ = {("a", "c"), ("a", "d"), ("b", "d")}
        pairs = [(x, y, 0.0, 0.01 if (x, y) in differ else 0.5, (x, y) in differ, "Nemenyi")
                 for i, x in enumerate(order) for y in order[i + 1:]]
        self.assertEqual(plot.alike_groups(order, pairs, None),
                         [("a", "b"), ("b", "c"), ("c", "d")])
        # Against a control, the control with each setting it does not differ from.
        against_c = [("c", "a", 0.0, 0.01, True, "Holm"), ("c", "b", 0.0, 0.5, False, "Holm"),
                     ("c", "d", 0.0, 0.5, False, "Holm")]
        self.assertEqual(plot.alike_groups(order, against_c, "c"), [("b", "c"), ("c", "d")])
        everything = [(x, y, 0.0, 0.9, False, "Nemenyi") for i, x in enumerate(order)
                      for y in order[i + 1:]]
        self.assertEqual(plot.alike_groups(order, everything, None), [("a", "d")])

    def test_a_study_of_one_option_draws_the_gap_against_its_values(self):
        cases = {"numbers": (["100", "10", "30"], [10.0, 30.0, 100.0], "linear"),
                 "orders of magnitude": (["1e3", "10", "100"], [10.0, 100.0, 1000.0], "log"),
                 "words": (["uniform", "one-point"], [0, 1], "linear")}
        for name, (values, x, scale) in cases.items():
            with self.subTest(name):
                study = ResultDirectory(self.dir / name, varied=["crossover"])
                for number, value in enumerate(values):
                    study.setting(f"s{number}", crossover=value)
                    for repetition, final in enumerate((90, 80, 60, 95), 1):
                        study.run(f"s{number}", "f.txt", repetition, [final - number])
                pictures, figures, _ = study_figures(study.write(), self.dir / f"{name}-pictures")
                self.assertEqual([p.kind for p in pictures][-1], "option-curve")
                curve = figures["option-curve"].axes[0]
                self.assertEqual(list(curve.lines[0].get_xdata()), x)
                self.assertEqual(curve.get_xscale(), scale)
                # The setting of the lowest number is best on every run's instance: its rank.
                self.assertEqual(list(curve.lines[0].get_ydata()),
                                 [1.0 + values.index(v) for v in
                                  (values if name == "words" else sorted(values, key=float))])
                self.assertEqual([t.get_text() for t in curve.get_xticklabels()],
                                 values if name == "words" else sorted(values, key=float))

    def test_without_an_optimum_the_boxes_show_final_values(self):
        study = ResultDirectory(self.dir / "study", varied=["P"])
        for label in ("s1", "s2"):
            study.setting(label, P=label[1])
            for repetition in (1, 2):
                study.run(label, "f.txt", repetition, [5, 7 + repetition], optimum=None)
        pictures, figures, notes = study_figures(study.write(), self.dir / "pictures")
        # Ranks of the final values stand where no gap can: the option curve is drawn.
        self.assertEqual([p.kind for p in pictures], ["gap-box", "convergence", "option-curve"])
        box = figures["gap-box f.txt 1"].axes[0]
        self.assertEqual(box.get_ylabel(), "final value")
        self.assertEqual(scattered(box), {1: [8.0, 9.0], 2: [8.0, 9.0]})
        self.assertEqual(list(figures["option-curve"].axes[0].lines[0].get_ydata()), [1.5, 1.5])

    def test_programs_that_differ_are_a_factor_and_an_empty_cell_says_so(self):
        study = ResultDirectory(self.dir / "study", varied=["P"])
        for label, program, p in (("s1", "knapsack", "10"), ("s2", "knapsack", "20"),
                                  ("s3", "knapsack-lab", "10")):
            study.setting(label, program=program, P=p)
            study.run(label, "f.txt", 1, [90 - int(label[1])])
        pictures, figures, _ = study_figures(study.write(), self.dir / "pictures")
        heat_map = figures["heatmap"].axes[0]
        self.assertEqual((heat_map.get_ylabel(), heat_map.get_xlabel()), ("program", "P"))
        grid = heat_map.images[0].get_array()
        self.assertEqual(grid.mask.tolist(), [[False, False], [False, True]])
        self.assertEqual(grid.data[:, 0].tolist(), [1.0, 3.0])
        self.assertIn("no run", [t.get_text() for t in heat_map.texts])
        box = figures["gap-box f.txt 1"].axes[0]
        self.assertEqual([t.get_text() for t in box.get_xticklabels()],
                         ["program=knapsack P=10", "program=knapsack P=20",
                          "program=knapsack-lab P=10"])

    def test_pictures_where_no_run_held_a_feasible_member_say_so(self):
        cases = [("every best 0, none feasible", "no", True),
                 ("every best 0, the empty knapsack fits", "yes", False)]
        for name, feasible, says in cases:
            with self.subTest(name):
                study = ResultDirectory(self.dir / name, varied=["P"])
                for label in ("s1", "s2"):
                    study.setting(label, P=label[1])
                    study.run(label, "f.txt", 1, [0, 0])
                for row in study.rows:
                    row["feasible"] = feasible
                _, figures, _ = study_figures(study.write(), self.dir / f"{name} pictures")
                for kind in ("gap-box f.txt 1", "convergence f.txt 1"):
                    self.assertEqual("no feasible member" in axes_texts(figures[kind]), says)

    def test_a_plain_experiment_keeps_its_picture_of_the_best_so_far(self):
        experiment = ResultDirectory(self.dir / "plain", settings_table=False)
        experiment.setting("")
        experiment.run("", "f.txt", 1, [5, 3, 7])
        experiment.rows.append({**experiment.rows[0], "repetition": 2, "run": "none",
                                "status": "not run"})
        experiment.run("", "f.txt", 3, [1, 2], status="interrupted")
        result = experiment.write()
        (result / "runs.csv").write_text("\n".join(
            ",".join(row.split(",")[2:]) for row in (result / "runs.csv").read_text().split("\n")))
        pictures, figures, notes = study_figures(result, self.dir / "pictures")
        self.assertEqual([(p.file, p.instance, p.kind, p.path.name) for p in pictures],
                         [("f.txt", 1, "best-so-far", "f-1.png")])
        figure = figures["best-so-far f.txt 1"]
        # A run's best so far is cumulative: 5, 3, 7 is 5, 5, 7 (the median with 1, 2 then 3, 3.5);
        # the run cut short after generation 2 counts where it got and no further.
        self.assertEqual(list(line(figure, "median best").get_ydata()), [3.0, 3.5, 7.0])
        self.assertEqual(figure.axes[0].get_title(), "f.txt, instance 1: 2 of 3 runs, 1 cut short")
        self.assertIn("f.txt instance 1: run -f.txt-r3 was cut short after generation 2", notes)

    def test_pictures_of_files_that_share_a_stem_have_names_of_their_own(self):
        experiment = ResultDirectory(self.dir / "plain", settings_table=False)
        experiment.setting("")
        for file in ("a/f.txt", "b/f.txt", "f-2.txt"):
            experiment.run("", file, 1, [5])
        pictures, _, _ = study_figures(experiment.write(), self.dir / "pictures")
        self.assertEqual([(p.file, p.path.name) for p in pictures],
                         [("a/f.txt", "f-1.png"), ("b/f.txt", "f-2-1.png"),
                          ("f-2.txt", "f-2-2-1.png")])

    def test_the_command_draws_a_study_into_its_folder(self):
        study = ResultDirectory(self.dir / "study", varied=["P"])
        for label in ("s1", "s2"):
            study.setting(label, P=label[1])
            study.run(label, "f.txt", 1, [5, 90])
        study.write()
        result = self.tool("knapsack-plot", "--experiment", "study", "-o", "pictures/p",
                           "--formats", "png,svg")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.split(), [
            f"pictures/p-{name}.{kind}" for name in ("f-1-gap-box", "f-1-convergence",
                                                      "option-curve") for kind in ("png", "svg")])


if __name__ == "__main__":
    unittest.main()
