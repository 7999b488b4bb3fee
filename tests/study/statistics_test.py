#!/usr/bin/python3
"""The study's tables against a worked example computed by hand, and the edge cases around it."""

import csv
import math
import sys
import unittest

from tool_fixture import STUDY, ScratchTest

sys.path.insert(0, str(STUDY))
from knapsack_study.output import InputError  # noqa: E402
from knapsack_study import comparisons  # noqa: E402
from knapsack_study.comparisons import holm  # noqa: E402
from knapsack_study.statistics import Run, Setting, compare_instance, write_tables  # noqa: E402

RUN_COLUMNS = ["setting", "program", "vary:P", "file", "instance", "repetition", "run", "clock",
               "host", "options", "status", "generations", "stop", "best_value", "best_weight",
               "capacity", "feasible", "best_seen", "optimum", "gap_percent", "problem", "seconds"]
SETTINGS = {"s1": "20", "s2": "50", "s3": "100"}

# The worked example. a.txt has a proven optimum of 100, so its gaps are 100 - value; b.txt has
# none, so its values are compared, larger being better. Four finished runs per setting.
VALUES = {
    ("a.txt", "s1"): [100, 99, 97, 96],  # gaps 0 1 3 4
    ("a.txt", "s2"): [98, 95, 94, 93],  # gaps 2 5 6 7
    ("a.txt", "s3"): [92, 91, 90, 89],  # gaps 8 9 10 11
    ("b.txt", "s1"): [50, 50, 48, 47],
    ("b.txt", "s2"): [52, 50, 51, 53],
    ("b.txt", "s3"): [45, 44, 50, 40],
}


def run_row(setting, path, repetition, value, status="ok", optimum="", **extra):
    row = {"setting": setting, "program": "knapsack", "vary:P": SETTINGS.get(setting, ""),
           "file": path, "instance": 1, "repetition": repetition, "run": f"{path}-r{repetition}",
           # Each setting its own seconds, as a study without common seconds has them.
           "clock": 1700000000 + 100 * int(setting[1:] or 0) + repetition, "host": "local", "options": f"-P{SETTINGS.get(setting)}",
           "status": status, "capacity": 1000, "optimum": optimum, "problem": "",
           "generations": 100 + repetition, "seconds": f"0.{repetition}"}
    if status == "ok":
        row.update(best_value=value, best_weight=10, feasible="yes")
        if optimum != "":
            row["gap_percent"] = 100 * (optimum - value) / optimum
    row.update(extra)
    return row


def worked_rows():
    rows = []
    for (path, setting), values in VALUES.items():
        optimum = 100 if path == "a.txt" else ""
        rows += [run_row(setting, path, rep, value, optimum=optimum)
                 for rep, value in enumerate(values, 1)]
    # Runs that did not finish are counted, never tested.
    rows += [run_row("s3", "a.txt", 5, "", status="failed", problem="Exception: boom"),
             run_row("s3", "a.txt", 6, "", status="interrupted"),
             run_row("s3", "a.txt", 7, "", status="not run")]
    return rows


def exact_two_sided(u, m, n):
    """The exact two-sided p of a U with no ties: the share of the C(m+n, m) orders at least as
    extreme, counted by the partitions of at most u into at most m parts no larger than n."""
    def count(total, parts, largest):
        if total == 0:
            return 1
        if parts == 0 or largest == 0:
            return 0
        return sum(count(total - k, parts - 1, k) for k in range(1, min(largest, total) + 1))

    tail = sum(count(v, m, n) for v in range(int(u) + 1))
    return min(1.0, 2 * tail / math.comb(m + n, m))


def normal_two_sided(u, m, n, tie_sizes):
    """The normal approximation with the tie and the continuity corrections."""
    total = m + n
    ties = sum(t**3 - t for t in tie_sizes)
    sigma = math.sqrt(m * n / 12 * ((total + 1) - ties / (total * (total - 1))))
    z = (max(u, m * n - u) - m * n / 2 - 0.5) / sigma
    return math.erfc(z / math.sqrt(2))


class Study(ScratchTest):
    def make(self, rows, settings=True):
        with open(self.dir / "runs.csv", "w", newline="") as stream:
            writer = csv.DictWriter(stream, RUN_COLUMNS, restval="", lineterminator="\n")
            writer.writeheader()
            writer.writerows(rows)
        if settings:
            labels = dict.fromkeys(r["setting"] for r in rows)
            self.write("settings.csv", "setting,program,program_path,options,vary:P\n" + "".join(
                f"{s},knapsack,knapsack,-P{SETTINGS.get(s)},{SETTINGS.get(s)}\n" for s in labels))
        self.text = write_tables(self.dir)
        return self.table("summary.csv"), self.table("comparison.csv")

    def table(self, name):
        with open(self.dir / name, newline="") as stream:
            return list(csv.DictReader(stream))

    @staticmethod
    def pick(rows, *columns):
        return [[row[c] for c in columns] for row in rows]


class WorkedExample(Study):
    def setUp(self):
        super().setUp()
        self.summary, self.comparison = self.make(worked_rows())
        self.instance = {path: [r for r in self.comparison if r["file"] == path]
                         for path in ("a.txt", "b.txt")}

    def test_the_summary_counts_runs_and_gives_exact_values(self):
        columns = ["setting", "file", "runs", "finished", "failed", "interrupted", "not_run",
                   "reached_optimum", "value_best", "value_median", "value_worst", "value_mean",
                   "gap_best", "gap_median", "gap_mean", "gap_worst", "generations_median",
                   "seconds_median"]
        self.assertEqual(self.pick(self.summary, *columns), [
            ["s1", "a.txt", "4", "4", "0", "0", "0", "1", "100", "98.0", "96", "98.000000",
             "0.000000", "2.000000", "2.000000", "4.000000", "102.5", "0.250"],
            ["s2", "a.txt", "4", "4", "0", "0", "0", "0", "98", "94.5", "93", "95.000000",
             "2.000000", "5.500000", "5.000000", "7.000000", "102.5", "0.250"],
            ["s3", "a.txt", "7", "4", "1", "1", "1", "0", "92", "90.5", "89", "90.500000",
             "8.000000", "9.500000", "9.500000", "11.000000", "102.5", "0.250"],
            # No optimum: the values stand alone, the gaps stay empty.
            ["s1", "b.txt", "4", "4", "0", "0", "0", "", "50", "49.0", "47", "48.750000",
             "", "", "", "", "102.5", "0.250"],
            ["s2", "b.txt", "4", "4", "0", "0", "0", "", "53", "51.5", "50", "51.500000",
             "", "", "", "", "102.5", "0.250"],
            ["s3", "b.txt", "4", "4", "0", "0", "0", "", "50", "44.5", "40", "44.750000",
             "", "", "", "", "102.5", "0.250"],
        ])

    def test_tests_against_the_best_match_the_hand_computation(self):
        # a.txt, gaps. s1 is best (median 2). U counts the pairs where the other setting's gap
        # is larger: s2 against s1 has 14 of 16 (2 and 3, 2 and 4 are the exceptions), s3 all 16.
        # No ties, four runs each: exact p. By hand, P(U <= 2) = (1 + 1 + 2) / C(8, 4) = 4/70.
        # Holm runs over all three pairs: s2 against s3 (U 0) has p 2/70 too, so the sorted
        # 2/70, 2/70, 8/70 become 3 * 2/70, max(that, 2 * 2/70) and max(that, 8/70).
        p_s2, p_s3 = 8 / 70, 2 / 70
        self.assertAlmostEqual(exact_two_sided(2, 4, 4), p_s2, places=12)
        # b.txt, values, ties at 50: s2 is best (median 51.5); U of s1 against s2 is 1
        # (s1's 50 twice against s2's 50 count half), of s3 is 0.5 (its 50 against s2's 50).
        # s1 against s3: U of s3 is 3.5 (40, 44, 45 below 47; its 50 against s1's 47, 48, 50 twice).
        p_b1 = normal_two_sided(1, 4, 4, [3])
        p_b3 = normal_two_sided(0.5, 4, 4, [2])
        p_13 = normal_two_sided(3.5, 4, 4, [3])
        holm_b = sorted([p_b1, p_b3, p_13])
        adjusted_b = [3 * holm_b[0], max(3 * holm_b[0], 2 * holm_b[1])]
        self.assertEqual(holm_b[:2], [p_b3, p_b1])
        expected = {
            "a.txt": [["s1", "1.0", "", "", "", "", "best setting"],
                      ["s2", "2.0", "14.0", p_s2, 8 / 70, 2 / 16, "exact p"],
                      ["s3", "3.0", "16.0", p_s3, 6 / 70, 0.0, "exact p"]],
            "b.txt": [["s2", "1.0", "", "", "", "",
                       "best setting; no optimum known: values compared, larger is better"],
                      ["s1", "2.0", "1.0", p_b1, adjusted_b[1], 1 / 16,
                       "normal approximation"],
                      ["s3", "3.0", "0.5", p_b3, adjusted_b[0], 0.5 / 16,
                       "normal approximation"]],
        }
        self.assertLess(p_b3, p_b1)
        for path, rows in expected.items():
            with self.subTest(path):
                got = self.pick([r for r in self.instance[path] if r["scope"] == "instance"],
                                "setting", "rank", "u", "p_value", "p_holm", "a12", "note")
                self.assertEqual([g[:3] + g[6:] for g in got], [r[:3] + r[6:] for r in rows])
                for g, r in zip(got[1:], rows[1:]):
                    self.assertAlmostEqual(float(g[3]), r[3], delta=r[3] * 1e-3)
                    self.assertAlmostEqual(float(g[4]), r[4], delta=r[4] * 1e-3)
                    self.assertEqual(g[5], f"{r[5]:.4f}")
        pairs = [r for r in self.instance["a.txt"] if r["scope"] == "instance pair"]
        self.assertEqual(self.pick(pairs, "setting", "versus", "u", "significant"),
                         [["s1", "s2", "2.0", "no"], ["s1", "s3", "0.0", "no"],
                          ["s2", "s3", "0.0", "no"]])
        self.assertEqual({r["measure"] for r in self.instance["a.txt"]}, {"gap"})
        self.assertEqual({r["measure"] for r in self.instance["b.txt"]}, {"value"})
        self.assertEqual(self.pick(self.instance["a.txt"], "median", "mean", "success_rate")[0],
                         ["2.000000", "2.000000", "0.250000"])

    def test_the_overall_ranking_and_friedmans_test_match_the_hand_computation(self):
        # Ranks: a.txt s1 1, s2 2, s3 3; b.txt s2 1, s1 2, s3 3. Sums of ranks 3, 3, 6;
        # chi2 = 12 / (n k (k+1)) * sum R^2 - 3 n (k+1) = 12/24 * 54 - 24 = 3, and with two
        # degrees of freedom p = exp(-chi2 / 2).
        overall = [r for r in self.comparison if r["scope"] == "overall"]
        self.assertEqual(self.pick(overall, "setting", "rank", "finished", "friedman_chi2"),
                         [["s1", "1.500", "8", "3.000"], ["s2", "1.500", "8", "3.000"],
                          ["s3", "3.000", "8", "3.000"]])
        self.assertEqual({r["friedman_p"] for r in overall}, {f"{math.exp(-1.5):.3e}"})
        ranking = self.text.splitlines()[-7:]
        self.assertTrue(ranking[0].startswith("Overall ranking"))
        self.assertEqual([line.split() for line in ranking[1:5]],
                         [["place", "setting", "options", "average", "rank"],
                          ["1", "s1", "P=20", "1.500"], ["1", "s2", "P=50", "1.500"],
                          ["3", "s3", "P=100", "3.000"]])
        self.assertIn("chi2 = 3.000, p = 2.231e-01", ranking[5])
        # Iman and Davenport: F = (n - 1) chi2 / (n (k - 1) - chi2) = 3 / 1, on 2 and 2 degrees
        # of freedom: p = 1 / (1 + F) = 0.25.
        self.assertIn("Iman-Davenport F = 3.000, p = 2.500e-01", ranking[5])
        self.assertEqual(ranking[6], "Differing at alpha 0.05: no pair")
        # Two runs never finished: the study is partial, and says so first.
        self.assertTrue(self.text.startswith("PARTIAL: 2 of the runs did not finish"))
        self.assertIn("1 failed, 1 interrupted, 1 not run", self.text.splitlines()[1])
        self.assertEqual({r["partial"] for r in self.comparison + self.summary}, {"PARTIAL"})
        self.assertIn(["s3", "a.txt", "#1", "4/7", "0", "92", "90.5", "89", "9.500000"],
                      [line.split() for line in self.text.splitlines()])


class EdgeCases(Study):
    def test_cases_where_the_tests_have_nothing_or_little_to_say(self):
        def rows(samples, optimum=100):
            return [run_row(s, "a.txt", rep, v, optimum=optimum) if v is not None else
                    run_row(s, "a.txt", rep, "", status="failed")
                    for s, values in samples.items() for rep, v in enumerate(values, 1)]

        cases = {
            # Every run of both reaches the optimum: no difference, p = 1, A12 = 0.5.
            "ties everywhere": (rows({"s1": [100] * 3, "s2": [100] * 3}),
                                [["s1", "1.5", "", "", "best setting"],
                                 ["s2", "1.5", "1.000e+00", "0.5000", "normal approximation"]]),
            "one run each": (rows({"s1": [100], "s2": [90]}),
                             [["s1", "1.0", "", "", "best setting"],
                              ["s2", "2.0", "1.000e+00", "0.0000", "exact p"]]),
            "a setting whose runs all failed gets no rank and no test":
                (rows({"s1": [None, None], "s2": [90, 91], "s3": [95, 80]}),
                 [["s2", "1.0", "", "", "best setting"],
                  ["s3", "2.0", "1.000e+00", "0.5000", "exact p"],
                  ["s1", "", "", "", "no finished run: no rank"]]),
            "one setting": (rows({"s1": [100, 90]}), [["s1", "1.0", "", "", "best setting"]]),
            # The largest samples of the exact p: 2 / C(16, 8) = 1.554e-4, where the normal
            # approximation would give 9.391e-4.
            "eight runs a side, fully separated":
                (rows({"s1": list(range(100, 92, -1)), "s2": list(range(92, 84, -1))}),
                 [["s1", "1.0", "", "", "best setting"],
                  ["s2", "2.0", f"{2 / math.comb(16, 8):.3e}", "0.0000", "exact p"]]),
            # Equal medians: the mean decides, then the share that reached the optimum.
            "ties broken by the mean, then the success rate":
                (rows({"s1": [100, 96, 96, 90], "s2": [98, 96, 96, 94],
                       "s3": [96, 100, 96, 92]}),
                 [["s3", "1.0", "", "", "best setting"],
                  ["s2", "2.0", "1.000e+00", "0.5000", "normal approximation"],
                  ["s1", "3.0", "1.000e+00", "0.4688", "normal approximation"]]),
        }
        for name, (fixture, expected) in cases.items():
            with self.subTest(name):
                _, comparison = self.make(fixture)
                instance = [r for r in comparison if r["scope"] == "instance"]
                self.assertEqual(self.pick(instance, "setting", "rank", "p_holm", "a12", "note"),
                                 expected)

    def test_friedman_needs_three_settings_and_two_instances_and_some_difference(self):
        two_settings = [run_row(s, f, 1, 90 + i, optimum=100) for i, s in enumerate(["s1", "s2"])
                        for f in ("a.txt", "b.txt")]
        all_tied = [run_row(s, f, 1, 100, optimum=100) for s in ["s1", "s2", "s3"]
                    for f in ("a.txt", "b.txt")]
        for fixture, note in [(two_settings, "needs at least 3 settings and 2 complete blocks"),
                              (all_tied, "every setting ties on every instance: no test")]:
            _, comparison = self.make(fixture)
            overall = [r for r in comparison if r["scope"] == "overall"]
            self.assertEqual({(r["friedman_chi2"], r["friedman_p"]) for r in overall}, {("", "")})
            self.assertIn(note, overall[0]["note"])
            self.assertIn(note, self.text.splitlines()[-1])

    def test_a_plain_experiment_has_one_setting_and_an_infeasible_run_counts_as_zero(self):
        # A file name is outside input: the terminal gets its control characters as escapes.
        name = "a\x1b[2J.txt"
        rows = [run_row("", name, 1, 100, optimum=100, options="-E50"),
                run_row("", name, 2, 120, optimum=100, feasible="no", best_weight=2000,
                        options="-E50")]
        for row in rows:
            del row["setting"], row["vary:P"]
        with open(self.dir / "runs.csv", "w", newline="") as stream:
            writer = csv.DictWriter(stream, rows[0].keys(), lineterminator="\n")
            writer.writeheader()
            writer.writerows(rows)
        self.text = write_tables(self.dir)
        self.assertEqual(
            self.pick(self.table("summary.csv"), "setting", "infeasible", "value_best",
                      "value_median", "value_worst", "gap_worst"),
            [["s1", "1", "100", "50.0", "0", "100.000000"]])
        # A plain experiment is one setting: no ranking to speak of.
        self.assertEqual(self.text.splitlines()[-1], "One setting (-E50): nothing to rank")
        self.assertNotIn("Overall ranking", self.text)
        self.assertNotIn("\x1b", self.text)
        self.assertIn("a\\x1b[2J.txt #1", self.text)

    def test_a_run_that_found_nothing_feasible_counts_as_zero(self):
        # knapsack-lab's "Answer: none": a finished run with no selection and so no value.
        summary, _ = self.make([run_row("s1", "a.txt", 1, 80, optimum=100),
                                run_row("s1", "a.txt", 2, 90, optimum=100, best_value="",
                                        best_weight="", feasible="no", gap_percent=100)])
        self.assertEqual(self.pick(summary, "finished", "infeasible", "value_best",
                                   "value_worst", "gap_worst"),
                         [["2", "1", "80", "0", "100.000000"]])

    def test_holm_steps_down_and_stays_monotone(self):
        self.assertEqual(holm([0.01, 0.04, 0.03]), [0.03, 0.06, 0.06])
        self.assertEqual(holm([0.5, 0.9]), [1.0, 1.0])
        self.assertEqual(holm([]), [])

    def test_tables_that_are_not_a_studys_get_a_message(self):
        cases = {
            "runs.csv": ("file,instance\na.txt,1\n", "no column status"),
            "runs.csv ": ("file,instance,status,best_value\na.txt,1,ok,12x\n",
                          "line 2: best_value '12x' is not a number"),
            "runs.csv  ": ("file,instance,status\na.txt,1,done\n", "unknown status 'done'"),
            "runs.csv   ": ("file,instance,status\n", "runs.csv: holds no run"),
            "runs.csv    ": ("file,instance,status,best_value,seconds\na.txt,1,ok,5,NaN\n",
                             "line 2: seconds 'NaN' is not a number"),
            # Cut mid-row, as a full disk leaves a table written in place.
            "runs.csv     ": ("file,instance,status,best_value\na.txt,1,ok,5\na.txt,1\n",
                              "runs.csv: line 3: the row has 2 of 4 fields: it is cut short"),
            "runs.csv      ": ("file,instance,status\na.txt,1,ok,5\n",
                               "runs.csv: line 2: the row has more fields than the 3 columns"),
        }
        for name, (content, message) in cases.items():
            with self.subTest(message):
                self.write("runs.csv", content)
                with self.assertRaisesRegex(InputError, message):
                    write_tables(self.dir)
        (self.dir / "runs.csv").write_bytes(b"file,instance,status\n\xff\n")
        with self.assertRaisesRegex(InputError, "not a readable table"):
            write_tables(self.dir)
        (self.dir / "runs.csv").unlink()
        with self.assertRaisesRegex(InputError, "runs.csv: cannot open"):
            write_tables(self.dir)


class PartialStudies(Study):
    def test_a_setting_without_finished_runs_gets_no_rank_and_its_instance_leaves_the_tests(self):
        # Three instances; on c.txt no run of s3 finished. Friedman runs on the two complete
        # blocks, where s1 beats s2 beats s3 each time.
        rows = []
        for path in ("a.txt", "b.txt", "c.txt"):
            for number, setting in enumerate(["s1", "s2", "s3"]):
                for rep in (1, 2):
                    unfinished = path == "c.txt" and setting == "s3"
                    rows.append(run_row(setting, path, rep, 99 - 3 * number - rep, optimum=100,
                                        **({"status": "not run", "best_value": ""}
                                           if unfinished else {})))
        # d.txt: no run finished at all, its optimum proven all the same.
        rows += [run_row(s, "d.txt", 1, "", status="not run", optimum=100)
                 for s in ("s1", "s2", "s3")]
        _, comparison = self.make(rows)
        d = [r for r in comparison if r["scope"] == "instance" and r["file"] == "d.txt"]
        self.assertEqual({(r["measure"], r["rank"], r["note"]) for r in d},
                         {("gap", "", "no finished run: no rank")})
        c = [r for r in comparison if r["scope"] == "instance" and r["file"] == "c.txt"]
        self.assertEqual(self.pick(c, "setting", "rank", "measure", "note")[2],
                         ["s3", "", "gap", "no finished run: no rank"])
        overall = [r for r in comparison if r["scope"] == "overall"]
        self.assertEqual(self.pick(overall, "setting", "rank", "blocks", "friedman_chi2"),
                         [["s1", "1.000", "2", "4.000"], ["s2", "2.000", "2", "4.000"],
                          ["s3", "3.000", "2", "4.000"]])
        self.assertIn("2 instance(s) without a rank for every setting left out",
                      overall[0]["note"])
        self.assertTrue(self.text.startswith("PARTIAL: 5 of the runs did not finish"))
        self.assertIn("average rank over 2 complete block(s) of 4 instance(s)", self.text)

    def test_a_control_is_compared_with_each_other_setting_only(self):
        rows = [run_row(s, "a.txt", rep, v - rep, optimum=100)
                for s, v in (("s1", 99), ("s2", 95), ("s3", 90)) for rep in (1, 2, 3, 4)]
        with open(self.dir / "runs.csv", "w", newline="") as stream:
            writer = csv.DictWriter(stream, RUN_COLUMNS, restval="", lineterminator="\n")
            writer.writeheader()
            writer.writerows(rows)
        self.write("settings.csv", "setting,program,options,control\ns1,knapsack,-P1,\n"
                                   "s2,knapsack,-P2,yes\ns3,knapsack,-P3,\n")
        write_tables(self.dir)
        comparison = self.table("comparison.csv")
        pairs = [r for r in comparison if r["scope"] == "instance pair"]
        self.assertEqual(self.pick(pairs, "setting", "versus"), [["s2", "s1"], ["s2", "s3"]])
        # Two tests, each exact at 2/70 with no ties: Holm makes them 4/70 and 4/70.
        self.assertEqual({r["p_holm"] for r in pairs}, {f"{4 / 70:.3e}"})
        instance = [r for r in comparison if r["scope"] == "instance"]
        self.assertEqual(self.pick(instance, "setting", "note")[1], ["s2", "control"])


def null_instance(random, k, runs, paired):
    """k identical settings: every run's value drawn from one distribution."""
    settings = [Setting(f"s{i + 1}") for i in range(k)]
    runs_ = []
    for i, setting in enumerate(settings):
        for rep in range(runs):
            clock = rep if paired else 1000 * i + rep
            value = random.randint(0, 10**6)
            runs_.append(Run(setting.label, ("a", 1), "ok", value, True, None, None, None,
                             "knapsack", "", clock))
    return settings, runs_


class NullStudies(unittest.TestCase):
    """Identical settings tested many times: a procedure at level 0.05 rejects some null
    hypothesis of the family in at most 5 % of the studies, give or take its sampling error."""

    TRIALS = 600

    def bound(self):
        return 0.05 + 2 * math.sqrt(0.05 * 0.95 / self.TRIALS)

    def test_per_instance_pairs_keep_the_family_wise_error(self):
        import random as random_module

        for k in (2, 4, 8):
            for paired in (False, True):
                with self.subTest(k=k, paired=paired):
                    random = random_module.Random(20 + k + paired)
                    rejected = 0
                    for _ in range(self.TRIALS):
                        _, _, pairs = compare_instance(*null_instance(random, k, 10, paired))
                        self.assertEqual(len(pairs), k * (k - 1) // 2)
                        rejected += any(adjusted < 0.05 for _, adjusted in pairs)
                    self.assertLessEqual(rejected / self.TRIALS, self.bound())

    def test_friedman_and_its_post_hoc_keep_the_family_wise_error(self):
        import random as random_module

        for k in (4, 8):
            with self.subTest(k=k):
                random = random_module.Random(k)
                labels = [f"s{i + 1}" for i in range(k)]
                friedman = post_hoc = 0
                for _ in range(self.TRIALS):
                    blocks = []
                    for _ in range(12):
                        order = random.sample(labels, k)
                        blocks.append({label: order.index(label) + 1 for label in labels})
                    result = comparisons.across_instances(labels, blocks, 0)
                    friedman += result.p < 0.05
                    post_hoc += any(significant for *_, significant, _ in result.pairs)
                self.assertLessEqual(friedman / self.TRIALS, self.bound())
                self.assertLessEqual(post_hoc / self.TRIALS, self.bound())

    def test_identical_settings_on_common_seconds_tie_exactly(self):
        # The same program at the same second gives the same run: paired, every difference 0.
        settings = [Setting("s1"), Setting("s2"), Setting("s3")]
        runs = [Run(s.label, ("a", 1), "ok", 90 + rep, True, 100, None, None, "knapsack", "", rep)
                for s in settings for rep in range(5)]
        _, order, pairs = compare_instance(settings, runs)
        self.assertEqual({entry.rank for entry in order}, {2})
        self.assertEqual({(test.p, adjusted, test.note) for test, adjusted in pairs},
                         {(1.0, 1.0, "Wilcoxon signed-rank, paired by clock second")})

    def test_ties_for_first_count_as_first(self):
        settings = [Setting("s1"), Setting("s2"), Setting("s3")]
        runs = [Run(s.label, ("a", 1), "ok", v, True, 100, None, None, "knapsack", "", 7 * i + 1)
                for i, (s, v) in enumerate(zip(settings, (100, 100, 90)))]
        _, order, _ = compare_instance(settings, runs)
        self.assertEqual([(e.setting, e.rank) for e in order], [("s1", 1.5), ("s2", 1.5),
                                                                 ("s3", 3)])


if __name__ == "__main__":
    unittest.main()
