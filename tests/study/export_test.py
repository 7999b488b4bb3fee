#!/usr/bin/python3
"""knapsack-export: the IOHprofiler data set against the format's description and read back
into the study's ERT, the tidy table, the LaTeX tables, and what it refuses."""

import csv
import re
import unittest

from tool_fixture import ScratchTest

INFO_HEAD = re.compile(r"suite = 'knapsack', funcId = (\d+), DIM = (\d+), algId = '([^']*)', "
                       r"funcName = '[^']*', maximization = T")
DAT_HEADER = '"function evaluation" "best-so-far f(x)"'


def read_csv(path):
    with open(path, newline="") as stream:
        return list(csv.DictReader(stream))


class Export(ScratchTest):
    def setUp(self):
        super().setUp()
        first = self.write("a/one.txt", "6 20\n10 5\n9 4\n8 6\n7 3\n6 7\n5 2\n"
                                        "4 9\n6 5\n5 4\n4 3\n3 2\n0 0\n")
        second = self.write("b/two_%_x.txt", "5 12\n6 4\n5 3\n4 5\n3 2\n2 6\n0 0\n")
        result = self.tool("knapsack-experiment", "-r", "4", "-j", "4", "-o", "out",
                           "--vary", "P=6,12", first, second, "--", "-E40", "-F1000")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.out = self.dir / "out"

    def export(self, form, target):
        return self.tool("knapsack-export", "--format", form, self.out, target)

    def read_data_set(self, folder):
        """(setting, function) -> (dimension, [(runtime, f) per run of the .info], [blocks])"""
        found = {}
        for info in sorted(folder.glob("*/IOHprofiler_f*_i1.info")):
            lines = info.read_text().splitlines()
            self.assertEqual(len(lines) % 3, 0, info)
            for head, comment, data in zip(lines[::3], lines[1::3], lines[2::3]):
                match = INFO_HEAD.fullmatch(head)
                self.assertIsNotNone(match, head)
                function, dimension = int(match[1]), int(match[2])
                self.assertTrue(comment.startswith("%") and not comment.startswith("%%"))
                path, *runs = data.split(", ")
                self.assertRegex(path, rf"^data_f{function}/IOHprofiler_f{function}_"
                                       rf"DIM{dimension}_i1\.dat$")
                finals = [tuple(int(x) for x in re.fullmatch(r"1:(\d+)\|(\d+)", r).groups())
                          for r in runs]
                blocks = []
                for line in (info.parent / path).read_text().splitlines():
                    if line == DAT_HEADER:
                        blocks.append([])
                    else:
                        blocks[-1].append(tuple(int(x) for x in line.split(" ")))
                found[(info.parent.name, function)] = (dimension, finals, blocks)
        return found

    def test_the_data_set_follows_the_format_and_reads_back_into_the_studys_ert(self):
        result = self.export("ioh", self.dir / "ioh")
        self.assertEqual(result.returncode, 0, result.stderr)
        data = self.read_data_set(self.dir / "ioh")
        self.assertEqual(len(data), 2 * 3)  # two settings, three instances
        self.assertEqual({d for d, _, _ in data.values()}, {6, 4, 5})  # the item counts
        for (setting, function), (_, finals, blocks) in data.items():
            self.assertEqual(len(blocks), 4)  # one block per run
            for final, block in zip(finals, blocks):
                runtimes = [e for e, _ in block]
                self.assertEqual(runtimes, sorted(set(runtimes)), block)  # increasing
                self.assertEqual(final, block[-1])  # ends with the run's total
                values = [v for _, v in block]
                self.assertEqual(values, sorted(values))
        runs = read_csv(self.out / "runs.csv")
        functions = list(dict.fromkeys((r["file"], r["instance"]) for r in runs))
        totals = sorted(int(r["evaluations"]) for r in runs)
        self.assertEqual(totals, sorted(f[0] for _, finals, _ in data.values() for f in finals))
        checked = 0
        for row in read_csv(self.out / "ert.csv"):
            function = functions.index((row["file"], row["instance"])) + 1
            _, _, blocks = data[(row["setting"], function)]
            target = int(row["target_value"])
            spent, hits = 0, 0
            for block in blocks:
                hit = next((e for e, v in block if v >= target), None)
                spent += block[-1][0] if hit is None else hit
                hits += hit is not None
            ert = f"{spent / hits:.1f}" if hits else "inf"
            self.assertEqual(ert, row["ert"], row)
            checked += 1
        self.assertEqual(checked, 2 * 3 * 5)

    def test_the_tidy_table_and_the_latex_tables(self):
        self.assertEqual(self.export("csv", self.dir / "tidy.csv").returncode, 0)
        tidy = read_csv(self.dir / "tidy.csv")
        finals = sorted(int(r["evaluations"]) for r in tidy if r["final"] == "yes")
        self.assertEqual(finals, sorted(int(r["evaluations"])
                                        for r in read_csv(self.out / "runs.csv")))
        self.assertEqual(self.export("latex", self.dir / "tables.tex").returncode, 0)
        tex = (self.dir / "tables.tex").read_text()
        self.assertEqual(tex.count(r"\toprule"), 2)
        self.assertEqual(tex.count(r"\bottomrule"), 2)
        self.assertIn(r"two\_\%\_x.txt \#1", tex)  # the file name escaped
        ranking = [r["setting"] for r in read_csv(self.out / "comparison.csv")
                   if r["scope"] == "overall"]
        places = re.findall(r"^(\d+) & (s\d+) & ", tex, re.MULTILINE)
        self.assertEqual(places, [(str(n), s) for n, s in enumerate(ranking, 1)])

    def test_what_it_refuses(self):
        (self.dir / "taken").mkdir()
        cases = [
            (["--format", "ioh", self.out, self.dir / "taken"], 64, "exists"),
            (["--format", "csv", self.out, self.out / "runs.csv"], 64, "exists"),
            (["--format", "ioh", self.dir / "a", self.dir / "new"], 2, "not a study with counted"),
            (["--format", "pdf", self.out, self.dir / "new"], 64, "invalid choice"),
        ]
        for arguments, status, message in cases:
            with self.subTest(arguments=arguments[:2]):
                result = self.tool("knapsack-export", *arguments)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertNotIn("Traceback", result.stderr)
        self.assertFalse((self.dir / "new").exists())
        # what help2man reads
        for option, text in (("--help", "Exit status: 0 written"), ("--version", "knapsack-export ")):
            result = self.tool("knapsack-export", option)
            self.assertEqual((result.returncode, result.stderr), (0, ""), option)
            self.assertIn(text, result.stdout)
        self.assertEqual(list(self.dir.glob(".new*")) + list(self.dir.glob(".taken*")), [])


if __name__ == "__main__":
    unittest.main()
