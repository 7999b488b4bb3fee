#!/usr/bin/python3
"""The study's report page, opened from disk in a real headless browser: its tables, a sort by a
click, the embedded pictures decoded, no console error, and outside text shown as text."""

import csv
import os
import shlex
import struct
import subprocess
import sys
import tempfile
import types
import unittest
import zlib
from pathlib import Path
from typing import NamedTuple

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

from statistics_test import Study, run_row, worked_rows
from tool_fixture import STUDY, ScratchTest

sys.path.insert(0, str(STUDY))
from knapsack_study.output import InputError  # noqa: E402
from knapsack_study.report import (Problem, reproduce_command, study_pictures,  # noqa: E402
                                   write_report)

HOSTILE_FILE = "<b>bold</b> & 'x'.txt"
HOSTILE_OPTIONS = "-P20 '<script>alert(1)</script>'"


class Picture(NamedTuple):
    file: str | None
    instance: int | None
    kind: str
    path: Path


def png(path, width, height):
    """A small valid picture without a plotting library."""
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))

    rows = b"".join(b"\x00" + b"\x20\x60\xc0" * width for _ in range(height))
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height,
                                                                      8, 2, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
    return path


def stand_in_pictures(result_dir, folder):
    """What the plot module hands over: one box plot per instance and a picture of the study."""
    keys = [("a.txt", 1), ("b.txt", 1), (HOSTILE_FILE, 1), (None, None)]
    return [Picture(path, index, "gap-box" if path else "heatmap",
                    png(folder / f"p{n}.png", 40 + n, 30)) for n, (path, index) in enumerate(keys)]


def browser():
    options = webdriver.ChromeOptions()
    profile = tempfile.TemporaryDirectory(prefix="knapsack_report_browser_")
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", f"--user-data-dir={profile.name}"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # the browser refuses its sandbox to root
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(options=options, service=Service("/usr/bin/chromedriver"))
    driver.set_page_load_timeout(60)
    return driver, profile


class InBrowser:
    """One headless browser for the tests of a class."""

    @classmethod
    def setUpClass(cls):
        cls.driver, cls.profile = browser()

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.profile.cleanup()


class Page(InBrowser, Study):
    def open(self, rows, pictures=stand_in_pictures, command=None):
        self.make(rows)
        if command is not None:
            self.write("command.txt", command)
        page = write_report(self.dir, pictures=pictures)
        self.driver.get(page.as_uri())
        return page

    def column(self, table, number):
        return [row.find_elements(By.TAG_NAME, "td")[number].text
                for row in table.find_elements(By.CSS_SELECTOR, "tbody tr")]

    def console_errors(self):
        return [entry for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]

    def test_the_page_shows_the_study_sorts_by_a_click_and_decodes_every_picture(self):
        hostile = [run_row("s1", HOSTILE_FILE, 1, 7, options=HOSTILE_OPTIONS),
                   run_row("s2", HOSTILE_FILE, 1, 8), run_row("s3", HOSTILE_FILE, 1, 9)]
        self.open(worked_rows() + hostile,
                  command="knapsack-experiment --vary P=20,50,100 -r 4 a.txt b.txt")
        ranking = self.driver.find_element(By.ID, "ranking")
        self.assertEqual(self.column(ranking, 1), ["s2", "s1", "s3"])
        self.assertEqual(self.driver.find_element(By.ID, "command").text,
                         "knapsack-experiment --vary P=20,50,100 -r 4 a.txt b.txt")

        ranking.find_element(By.XPATH, ".//th[text()='setting']").click()
        self.assertEqual(self.column(ranking, 1), ["s1", "s2", "s3"])
        ranking.find_element(By.XPATH, ".//th[text()='setting']").click()
        self.assertEqual(self.column(ranking, 1), ["s3", "s2", "s1"])
        # Labels with numbers sort by the numbers: P=100 last, not before P=20.
        ranking.find_element(By.XPATH, ".//th[text()='options']").click()
        self.assertEqual(self.column(ranking, 2), ["P=20", "P=50", "P=100"])
        # Numbers sort as numbers: 92 < 98 < 100, where text would put 100 first.
        summary = self.driver.find_elements(By.CSS_SELECTOR, "section table")[0]
        summary.find_element(By.XPATH, ".//th[text()='value_best']").click()
        self.assertEqual(self.column(summary, 8), ["92", "98", "100"])
        self.assertEqual(self.column(summary, 0), ["s3", "s2", "s1"])

        images = self.driver.find_elements(By.TAG_NAME, "img")
        self.assertEqual(len(images), 4)
        widths = [self.driver.execute_script(
            "return arguments[0].complete && arguments[0].naturalWidth", image) for image in images]
        self.assertEqual(sorted(widths), [40, 41, 42, 43])

        # Outside text stays text: no element made of a file name or an option.
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "td b, h2 b, td script"), [])
        headings = [h.text for h in self.driver.find_elements(By.TAG_NAME, "h2")]
        self.assertIn(f"{HOSTILE_FILE} #1", headings)
        self.driver.find_element(By.TAG_NAME, "summary").click()
        commands = self.column(self.driver.find_element(By.ID, "reproduce"), 4)
        # A shell reads the file name and the options back as the words they were.
        hostile_command = shlex.split(commands[-3])
        self.assertEqual(hostile_command[hostile_command.index("cp") + 1], HOSTILE_FILE)
        self.assertEqual(hostile_command[-2:], shlex.split(HOSTILE_OPTIONS))
        self.assertEqual(len(commands), 3 * 2 * 4 + 2 + 3)
        self.assertEqual(self.console_errors(), [])

    def test_failed_runs_and_the_commands_that_reproduce_every_run(self):
        rows = [run_row("s1", "a.txt", 1, 100, optimum=100, options="-P20 -E5"),
                run_row("s1", "a.txt", 2, "", status="failed",
                        problem="exit status 2: the value '<x>' is not a number"),
                run_row("s1", "a.txt", 3, "", status="interrupted", problem="interrupted"),
                run_row("s1", "a.txt", 4, "", status="not run")]
        self.open(rows, pictures=lambda result_dir, folder: Problem("matplotlib is missing"))
        problems = self.driver.find_element(By.ID, "problems")
        self.assertEqual(self.column(problems, 6),
                         ["exit status 2: the value '<x>' is not a number", "interrupted"])
        self.assertEqual(self.column(problems, 5), ["failed", "interrupted"])
        self.assertIn("1 run(s) were not started", self.driver.page_source)
        # Every run that started, with the exact words to run it again by hand.
        self.driver.find_element(By.TAG_NAME, "summary").click()
        self.assertEqual(self.column(self.driver.find_element(By.ID, "reproduce"), 4), [
            f"mkdir again-a.txt-r{n} && cp a.txt again-a.txt-r{n}/podaci.txt && "
            f"cd again-a.txt-r{n} && FAKETIME_FMT=%s faketime -f {1700000100 + n} knapsack "
            + ("-P20 -E5" if n == 1 else "-P20") for n in (1, 2, 3)])
        self.assertEqual(self.driver.find_element(By.ID, "no-pictures").text,
                         "The pictures are unavailable: matplotlib is missing.")
        self.assertEqual(self.driver.find_elements(By.TAG_NAME, "img"), [])
        self.assertIn("unknown", self.driver.find_element(By.ID, "command").text)
        self.assertEqual(self.console_errors(), [])


class Commands(unittest.TestCase):
    def test_a_reproducing_command_gives_the_shell_the_words_of_the_run(self):
        row = {"run": "a b-r1", "file": "in/a b.txt", "clock": "1700000005",
               "options": "-P5 '--name=x y'"}
        cases = {
            "knapsack": "knapsack",  # found on PATH
            "/opt/k/knapsack": "/opt/k/knapsack",
            "build/my knapsack": "../build/my knapsack",  # the run happens one folder down
        }
        for program, runs in cases.items():
            with self.subTest(program):
                words = shlex.split(reproduce_command(row, program))
                self.assertEqual(words, [
                    "mkdir", "again-a b-r1", "&&", "cp", "in/a b.txt", "again-a b-r1/podaci.txt",
                    "&&", "cd", "again-a b-r1", "&&", "FAKETIME_FMT=%s", "faketime", "-f",
                    "1700000005", runs, "-P5", "--name=x y"])

    def test_a_tampered_options_cell_stays_the_programs_words(self):
        # Run in a shell as a user would paste it: the words reach the program, nothing runs.
        with tempfile.TemporaryDirectory() as folder:
            folder = Path(folder)
            (folder / "a.txt").write_text("1 1\n1 1\n0 0\n")
            program = folder / "program"
            program.write_text('#!/bin/sh\nfor word; do printf "%s\\n" "$word"; done > ../words\n')
            program.chmod(0o755)
            cases = [("-P5; touch pwned", ["-P5;", "touch", "pwned"]),
                     ("-P5 && touch pwned", ["-P5", "&&", "touch", "pwned"]),
                     ("$(touch pwned) `touch pwned`", ["$(touch", "pwned)", "`touch", "pwned`"]),
                     ("'-P5 | touch pwned", ["'-P5 | touch pwned"]),
                     ("-P5 '--name=x y'", ["-P5", "--name=x y"])]
            for number, (options, words) in enumerate(cases):
                with self.subTest(options=options):
                    row = {"run": f"r{number}", "file": "a.txt", "clock": "1700000005",
                           "options": options}
                    command = reproduce_command(row, str(program))
                    ran = subprocess.run(["sh", "-c", command], cwd=folder, capture_output=True,
                                         text=True, timeout=60)
                    self.assertEqual(ran.returncode, 0, ran.stderr)
                    self.assertEqual((folder / "words").read_text().splitlines(), words)
                    self.assertEqual(list(folder.rglob("pwned")), [])


class PictureSource(unittest.TestCase):
    """The report draws through the plot module when it can, and says why when it cannot."""

    def with_plot(self, **names):
        stub = types.ModuleType("knapsack_study.plot")
        stub.Unavailable = type("Unavailable", (Exception,), {})
        stub.__dict__.update(names)
        saved = sys.modules.get("knapsack_study.plot")
        sys.modules["knapsack_study.plot"] = stub
        try:
            return study_pictures(Path("study"), Path("folder"))
        finally:
            if saved is None:
                del sys.modules["knapsack_study.plot"]
            else:
                sys.modules["knapsack_study.plot"] = saved

    def test_pictures_from_the_plot_module_or_the_reason_there_are_none(self):
        calls = []

        def draws(result_dir, folder, formats):
            calls.append((result_dir, folder, formats))
            return ["a picture"]

        def refuses(result_dir, folder, formats):
            raise InputError("study/runs/s1-r1/stdout: cannot open")

        def lacks_matplotlib(result_dir, folder, formats):
            raise sys.modules["knapsack_study.plot"].Unavailable("matplotlib is missing")

        self.assertEqual(self.with_plot(study_pictures=draws), ["a picture"])
        self.assertEqual(calls, [(Path("study"), Path("folder"), ("png",))])
        cases = [({}, "the plot module cannot draw a study here"),
                 ({"study_pictures": refuses}, "study/runs/s1-r1/stdout: cannot open"),
                 ({"study_pictures": lacks_matplotlib}, "matplotlib is missing")]
        for names, reason in cases:
            with self.subTest(reason):
                drawn = self.with_plot(**names)
                self.assertIsInstance(drawn, Problem)
                self.assertEqual(drawn, reason)


class AnytimePage(InBrowser, ScratchTest):
    """A real study with counted runs, drawn by the plot module, opened in the browser."""

    def test_the_anytime_part_its_pictures_and_the_way_about_the_page(self):
        first = self.write("a/one.txt", "6 20\n10 5\n9 4\n8 6\n7 3\n6 7\n5 2\n0 0\n")
        second = self.write("b/two.txt", "5 12\n6 4\n5 3\n4 5\n3 2\n2 6\n0 0\n")
        result = self.tool("knapsack-experiment", "-r", "3", "-j", "4", "-o", "out",
                           "--vary", "P=6,12", "--evaluations", "300", first, second, "--",
                           "-F1000", "-G1000", "-H1e9")
        self.assertEqual(result.returncode, 0, result.stderr)
        page = write_report(self.dir / "out")
        self.driver.get(page.as_uri())

        kinds = [image.get_attribute("alt") for image in
                 self.driver.find_elements(By.TAG_NAME, "img")]
        for kind in ("ECDF of (run, instance, target) triples",
                     "ECDF of (run, instance, target) triples, group a",
                     "gap at 300 evaluations, every run and instance"):
            self.assertIn(kind, kinds)
        self.assertEqual(kinds.count("convergence over evaluations"), 2)
        for image in self.driver.find_elements(By.TAG_NAME, "img"):
            self.assertTrue(self.driver.execute_script(
                "return arguments[0].complete && arguments[0].naturalWidth > 0", image))

        for ident, rows in (("ecdf-table", 2 * 3), ("ert-table", 2 * 2 * 5)):
            table = self.driver.find_element(By.ID, ident)
            self.assertEqual(len(table.find_elements(By.CSS_SELECTOR, "tbody tr")), rows, ident)
        # every link of the contents and of the instances' navigation leads to a part of the page
        links = self.driver.find_elements(By.CSS_SELECTOR, "a[href^='#']")
        targets = {link.get_attribute("href").split("#", 1)[1] for link in links}
        self.assertIn("instance-2", targets)
        for target in targets:
            self.assertEqual(len(self.driver.find_elements(By.ID, target)), 1, target)
        self.assertEqual(self.console_errors(), [])

    def console_errors(self):
        return [entry for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]


class Ranking(Study):
    def test_a_tie_for_first_is_first_and_a_plain_experiment_is_not_ranked(self):
        # s1 and s2 tie for first on a.txt; s2 alone is first on b.txt.
        rows = [run_row(s, f, rep, v, optimum=100)
                for f, values in (("a.txt", (99, 99, 90)), ("b.txt", (97, 99, 90)))
                for s, v in zip(("s1", "s2", "s3"), values) for rep in (1, 2)]
        self.make(rows)
        page = write_report(self.dir, pictures=lambda result_dir, folder: []).read_text()
        ranking = page[page.index('id="ranking"'):page.index("</table>", page.index('id="ranking"'))]
        cells = [row.split("</td><td")[-1] for row in ranking.split("<tr>")[2:]]
        self.assertEqual([c.split(">")[1].split("<")[0] for c in cells], ["2", "1", "0"])
        plain = [run_row("s1", "a.txt", rep, 90 + rep, optimum=100) for rep in (1, 2)]
        (self.dir / "settings.csv").unlink()
        self.make(plain, settings=False)
        page = write_report(self.dir, pictures=lambda result_dir, folder: []).read_text()
        self.assertIn("<h1>Experiment:", page)
        self.assertNotIn('id="ranking"', page)


class Wording(Study):
    def test_an_instance_without_a_finished_run_keeps_its_optimum(self):
        rows = [run_row(s, "a.txt", 1, 90 + i, optimum=100) for i, s in enumerate(("s1", "s2"))]
        rows += [run_row(s, "b.txt", 1, "", status="not run", optimum=100) for s in ("s1", "s2")]
        self.make(rows)
        page = write_report(self.dir, pictures=lambda result_dir, folder: []).read_text()
        self.assertIn("No run finished on this instance (optimum 100): nothing is compared.", page)
        self.assertNotIn("No optimum known", page)


class LargeStudies(Study):
    def test_the_page_lists_a_bounded_share_of_the_runs_and_links_the_rest(self):
        rows = [run_row(s, "a.txt", rep, 90, optimum=100, run=f"{s}-r{rep}",
                        **({} if rep % 2 else {"status": "failed", "problem": "boom"}))
                for s in ("s1", "s2") for rep in range(1, 451)]
        self.make(rows)
        page = write_report(self.dir, pictures=lambda result_dir, folder: []).read_text()
        self.assertIn("The page shows the first 200; all 900 are in", page)
        self.assertIn("The first 200 of 450 are shown; runs.csv holds them all", page)
        self.assertEqual(page.count("FAKETIME_FMT"), 200)
        with open(self.dir / "reproduce.csv", newline="") as stream:
            self.assertEqual(len(list(csv.DictReader(stream))), 900)


class Command(Study):
    def test_the_command_writes_the_page_or_says_why_not(self):
        self.make(worked_rows())
        result = self.tool("knapsack-report", ".")
        # The fixture's runs have no raw output, so the pictures' notes say so; nothing else.
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("Traceback", result.stderr)
        self.assertEqual(result.stdout, f"{self.dir.resolve() / 'report.html'}\n")
        page = (self.dir / "report.html").read_text()
        self.assertIn('id="ranking"', page)
        self.assertIn(f"<h1>Study: {self.dir.resolve().name}</h1>", page)
        # Two of the runs never finished: said before anything else, and in the title.
        self.assertLess(page.index("<p id=partial><strong>PARTIAL</strong>: 2 of the 27 runs"),
                        page.index("<h1>"))
        self.assertIn("<title>PARTIAL Study:", page)
        # The critical-difference diagram needs no raw output: it comes from the ranks.
        self.assertIn('alt="critical-difference"', page)
        self.assertIn('id="posthoc"', page)
        self.assertIn('<a href="reproduce.csv">', page)
        self.assertTrue((self.dir / "reproduce.csv").read_text().startswith(
            "setting,file,repetition,clock,command\n"))
        empty = self.dir / "empty"
        empty.mkdir()
        cases = [([empty], 2, f"knapsack-report: {empty / 'runs.csv'}: cannot open"),
                 ([], 64, "knapsack-report: the following arguments are required: DIR")]
        for arguments, status, message in cases:
            with self.subTest(status):
                result = self.tool("knapsack-report", *arguments)
                self.assertEqual(result.returncode, status)
                self.assertTrue(result.stderr.startswith(message), result.stderr)

    def test_the_page_replaces_a_link_of_its_name_instead_of_writing_through_it(self):
        self.make(worked_rows())
        victim = self.write("victim.txt", "not a page")
        (self.dir / "report.html").symlink_to(victim)
        result = self.tool("knapsack-report", ".")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(victim.read_text(), "not a page")
        self.assertFalse((self.dir / "report.html").is_symlink())
        self.assertIn('id="ranking"', (self.dir / "report.html").read_text())
        self.assertEqual([p.name for p in self.dir.iterdir() if p.name.endswith(".part")], [])


if __name__ == "__main__":
    unittest.main()
