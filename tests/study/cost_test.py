#!/usr/bin/python3
"""A run's evaluations: knapsack-lab -I in the run's second counts the run itself, on every way a
run stops and on the lab's own variants; a budget becomes each setting's generation limit."""

import csv
import gzip
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from tool_fixture import KNAPSACK, STUDY, THREE_ITEMS, ScratchTest

sys.path.insert(0, str(STUDY))
from knapsack_study import cost  # noqa: E402
from knapsack_study.output import parse_output, read_instances  # noqa: E402

LAB = os.environ["KNAPSACK_LAB"]
INSTANCES = Path(__file__).resolve().parents[3] / "shared" / "instances"
# Ten items, one instance tight enough that many members do not fit.
TEN_ITEMS = ("10 60\n20 14\n18 12\n17 13\n15 9\n14 11\n13 10\n11 7\n10 8\n7 5\n5 4\n"
             "4 20\n10 9\n9 8\n7 6\n5 5\n0 0\n")


class Counting(ScratchTest):
    def run_at(self, program, second, options, instances):
        run_dir = Path(tempfile.mkdtemp(dir=self.dir))
        (run_dir / "podaci.txt").write_text(instances)
        return subprocess.run(["faketime", "-f", str(second), program, *options], cwd=run_dir,
                              env={**os.environ, "FAKETIME_FMT": "%s"}, capture_output=True,
                              text=True, timeout=60).stdout

    def courses(self, program, options, second, instances):
        own = parse_output(self.run_at(program, second, options, instances))
        counted = parse_output(self.run_at(LAB, second, cost.counting_words(options), instances))
        path = self.write("instances.txt", instances)
        return [cost.trajectory(block, other, instance) for block, other, instance in
                zip(own.blocks, counted.blocks, read_instances(path), strict=True)], own

    def test_the_counting_run_is_the_run_on_every_way_it_stops_and_the_labs_variants(self):
        cases = [
            (KNAPSACK, ["-E30", "-F100"], "generations"),
            (KNAPSACK, ["-E500", "-F5", "-G4"], "steady"),
            (KNAPSACK, ["-E500", "-F500", "-H110"], "target"),
            (KNAPSACK, ["-P9", "-C1", "-D0.5", "-E40", "-F100"], "generations"),  # odd population
            (LAB, ["-Okazna_lin", "-L1", "-E40", "-F100"], "generations"),
            (LAB, ["-Opopravak", "-W1", "-E40", "-F100"], "generations"),
            (LAB, ["-Opohlepni_dekoder", "-E200", "-F3", "-G3"], "steady"),
            (LAB, ["-Osmrt", "-Sizvedivi", "-E500", "-F500", "-H110"], "target"),
        ]
        for program, options, stop in cases:
            for second in (1700000000, 1700000001, 1800000000):
                with self.subTest(program=Path(program).name, options=options, second=second):
                    # the three items last, where the target of 110 is the optimum
                    courses, own = self.courses(program, options, second,
                                                TEN_ITEMS[:-len("0 0\n")] + THREE_ITEMS)
                    self.assertEqual(stop, own.blocks[-1].stop_reason)
                    population = len(own.blocks[0].initial)
                    for points, block in zip(courses, own.blocks):
                        self.assertEqual((0, population), points[0][:2])
                        steps = [b.evaluations - a.evaluations for a, b in zip(points, points[1:])]
                        self.assertTrue(all(0 <= step <= population for step in steps), steps)
                        values = [p.value for p in points if p.value is not None]
                        self.assertEqual(sorted(values), values)  # the best so far only rises
                        self.assertEqual(len(block.generations) + 1, len(points))

    def test_counts_known_beforehand(self):
        cases = [
            (["-C0", "-D0", "-P12", "-E7"], 12),  # nothing varied: the start only
            (["-C0", "-D1", "-A0", "-B1", "-P12", "-E7"], 12 + 7 * 12),  # one gene of each flips
            (["-C1", "-D0", "-V0", "-U0", "-P11", "-E7"], 11 + 7 * 10),  # N-point: all but one
        ]
        for options, expected in cases:
            with self.subTest(options=options):
                courses, _ = self.courses(KNAPSACK, [*options, "-F100", "-H1e9"], 1700000000,
                                          TEN_ITEMS)
                self.assertEqual(expected, courses[0][-1].evaluations)

    def test_a_counting_run_of_another_second_is_not_used(self):
        path = self.write("instances.txt", TEN_ITEMS)
        own = parse_output(self.run_at(KNAPSACK, 1700000000, ["-E20"], TEN_ITEMS)).blocks[0]
        other = parse_output(self.run_at(LAB, 1700000005, ["-E20", "-I"], TEN_ITEMS)).blocks[0]
        with self.assertRaises(cost.Mismatch):
            cost.trajectory(own, other, read_instances(path)[0])
        with self.assertRaises(cost.Mismatch):
            cost.trajectory(own, None, read_instances(path)[0])


class Budget(unittest.TestCase):
    def test_generation_limits(self):
        cases = [
            # budget, population, crossover, mutation: (budget - P) / (P * (1 - (1-C)(1-D)))
            ((10_000, 100, 1.0, 1.0), 99),
            ((10_000, 100, 0.6, 0.2), 145),  # 9900 / 68 = 145.6
            ((1_000, 20, 0.0, 0.5), 98),
            ((50, 100, 0.6, 0.2), 1),  # the start costs more: one generation still runs
            ((1_000, 10, 0.0, 0.0), 1),  # nothing is ever varied
        ]
        for arguments, expected in cases:
            with self.subTest(arguments=arguments):
                self.assertEqual(expected, cost.generation_limit(*arguments))

    def test_the_words_give_the_population_and_the_chances_the_last_one_winning(self):
        cases = [
            ([], 10_000, ["-E1469"]),  # the defaults P10 C0.6 D0.2: 9990 / 6.8
            # the letter wins over the long name, wherever either stands
            (["-P50", "--velicina_populacije=100", "-C1"], 10_000, ["-E199"]),
            (["--velicina_populacije=100", "-C1"], 10_000, ["-E99"]),
            (["-Pabc"], 1000, ["-E145"]),  # an unreadable value keeps the default
            (["-E80", "-P20", "-C1"], 2000, ["-E99"]),  # the limit given last wins
        ]
        for words, budget, added in cases:
            with self.subTest(words=words):
                self.assertEqual(words + added, cost.budget_words(words, budget)[0])


class UnderLoad(ScratchTest):
    def test_the_counts_and_the_courses_do_not_depend_on_the_load(self):
        path = self.write("ten.txt", TEN_ITEMS)
        arguments = ["-r", "4", "--first-second", "1700000000", "--vary", "P=10,20", path,
                     "--", "-E60", "-F1000"]
        quiet = self.tool("knapsack-experiment", "-j", "2", "-o", "quiet", *arguments)
        self.assertEqual(0, quiet.returncode, quiet.stderr)
        # Every core busy (at the lowest priority, the machine being shared) while it runs.
        busy = [subprocess.Popen(["nice", "-n", "19", sys.executable, "-c", "while True: pass"])
                for _ in range(os.cpu_count() or 2)]
        try:
            loaded = self.tool("knapsack-experiment", "-j", str(2 * len(busy)), "-o", "loaded",
                               *arguments)
        finally:
            for process in busy:
                process.kill()
                process.wait()
        self.assertEqual(0, loaded.returncode, loaded.stderr)
        self.assertNotIn("counting run", loaded.stderr)

        def tables(folder):
            with open(self.dir / folder / "runs.csv") as stream:
                runs = [(r["run"], r["instance"], r["evaluations"]) for r in csv.DictReader(stream)]
            with open(self.dir / folder / "hits.csv") as stream:
                hits = [{k: v for k, v in r.items() if k != "seconds"}
                        for r in csv.DictReader(stream)]
            with gzip.open(self.dir / folder / "trajectory.csv.gz", "rt") as stream:
                return runs, hits, stream.read()
        self.assertEqual(tables("quiet"), tables("loaded"))
        self.assertTrue(all(evaluations for _, _, evaluations in tables("loaded")[0]))


class Refusals(ScratchTest):
    def test_what_a_study_of_counted_runs_refuses_before_anything_runs(self):
        path = self.write("ten.txt", TEN_ITEMS)
        cases = [
            (["--vary", "E=5,10", "--evaluations", "100"], 64, "do not vary it"),
            (["--link", "P=5,10", "--link", "max_generacija=5,10", "--evaluations", "100"], 64,
             "do not vary it"),
            (["--setting", "a=-P5 -E9", "--evaluations", "100"], 64, "a --setting cannot give"),
            (["--evaluations", "0"], 64, "not a positive whole number"),
            (["--targets", "5%,x"], 64, "'x' is neither a gap"),
            (["--targets", "101%"], 64, "is neither a gap"),
            (["--budgets", "10,-1"], 64, "not a positive whole number"),
            (["--group", self.dir / "missing"], 2, "cannot read the group file"),
        ]
        for arguments, status, message in cases:
            with self.subTest(arguments=arguments):
                result = self.tool("knapsack-experiment", "-o", "out", *arguments, path)
                self.assertEqual(status, result.returncode, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertNotIn("Traceback", result.stderr)
                self.assertFalse((self.dir / "out").exists())


class LabStudy(ScratchTest):
    def test_the_labs_settings_count_their_own_runs(self):
        path = self.write("ten.txt", TEN_ITEMS)
        result = self.tool("knapsack-experiment", "-r", "2", "-j", "4", "-o", "out",
                           "--knapsack", LAB, "--vary", "O=smrt,popravak", path, "--", "-E15")
        self.assertEqual(0, result.returncode, result.stderr)
        self.assertEqual([], list((self.dir / "out" / "runs").glob("*.count")))
        with open(self.dir / "out" / "runs.csv") as stream:
            rows = list(csv.DictReader(stream))
        for row in rows:
            self.assertTrue(row["options"].endswith(" -I"), row["options"])
            self.assertGreaterEqual(int(row["evaluations"]), 10)


class EqualBudgets(ScratchTest):
    def test_with_the_programs_own_operators_every_run_has_the_budget(self):
        # Unchanged offspring cost nothing here, so the counting runs set the limits: each
        # setting gets on each file what all of its runs there need, and no run ends below the
        # budget.
        files = [self.write("ten.txt", TEN_ITEMS), self.write("three.txt", THREE_ITEMS)]
        result = self.tool("knapsack-experiment", "-r", "3", "-j", "4", "-o", "out",
                           "--first-second", "1700000000", "--vary", "P=10,30", "--evaluations",
                           "1500", *files, "--", "-F100000", "-G100000", "-H1e9")
        self.assertEqual(0, result.returncode, result.stderr)
        self.assertIn("Compared at 1500 evaluations", result.stdout)
        with open(self.dir / "out" / "runs.csv") as stream:
            rows = list(csv.DictReader(stream))
        limits = {}
        for row in rows:
            self.assertGreaterEqual(int(row["evaluations"]), 1500, row)
            limit = int(row["options"].rpartition("-E")[2])
            self.assertEqual(limit, int(row["generations"]))  # no run stops on its own here
            limits.setdefault((row["setting"], row["file"]), set()).add(limit)
        self.assertEqual(4, len(limits))
        self.assertTrue(all(len(found) == 1 for found in limits.values()), limits)
        with gzip.open(self.dir / "out" / "trajectory.csv.gz", "rt") as stream:
            self.assertTrue(all(int(r["evaluations"]) > 0 for r in csv.DictReader(stream)))

    def test_a_population_study_spends_the_budget_within_a_generation_in_every_setting(self):
        # Every offspring varied and changed: the count is P per generation, exactly.
        path = self.write("ten.txt", TEN_ITEMS)
        result = self.tool("knapsack-experiment", "-r", "2", "-j", "4", "-o", "out",
                           "--first-second", "1700000000", "--vary", "P=10,20,50,100",
                           "--evaluations", "3000", path, "--", "-C1", "-D1", "-A0", "-B1",
                           "-F1000", "-H1e9")
        self.assertEqual(0, result.returncode, result.stderr)
        with open(self.dir / "out" / "runs.csv") as stream:
            rows = list(csv.DictReader(stream))
        self.assertEqual(16, len(rows))  # 4 settings, 2 repetitions, 2 instances
        for row in rows:
            population = int(row["vary:P"])
            self.assertLessEqual(3000 - population, int(row["evaluations"]), row)
            self.assertLessEqual(int(row["evaluations"]), 3000, row)
        # The courses and first hits agree with the counts.
        with gzip.open(self.dir / "out" / "trajectory.csv.gz", "rt") as stream:
            course = list(csv.DictReader(stream))
        with open(self.dir / "out" / "hits.csv") as stream:
            hits = list(csv.DictReader(stream))
        self.assertEqual(16 * 5, len(hits))
        for hit in hits:
            if hit["evaluations"]:
                reached = [r for r in course if (r["run"], r["instance"]) ==
                           (hit["run"], hit["instance"])
                           and r["value"] and int(r["value"]) >= int(hit["target_value"])]
                self.assertEqual(hit["evaluations"], reached[0]["evaluations"])


if __name__ == "__main__":
    unittest.main()
