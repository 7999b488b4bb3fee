#!/usr/bin/python3
"""The manual pages as a user meets them: installed by `cmake --install` beside the commands, one
per command, and each rendered by `man -l` with the command's name, its synopsis and every option
and word its own --help prints."""

import os
import re
import subprocess
import tempfile
import unittest
from pathlib import Path

BUILD = Path(os.environ["KNAPSACK_BUILD"])


def render(page):
    """The page as `man` shows it, lines wide enough that no synopsis wraps, without hyphenation,
    justification or overstrike."""
    shown = subprocess.run(["man", "--nh", "--nj", "-l", str(page)], capture_output=True,
                           check=True, timeout=60,
                           env={**os.environ, "MANWIDTH": "250", "MANPAGER": "cat",
                                "LC_ALL": "C.UTF-8"}).stdout.decode("utf-8")
    return re.sub(r".\x08", "", shown)


def sections(text):
    """Section heading -> its lines, stripped (the headings are the lines flush left)."""
    found, current = {}, None
    for line in text.splitlines()[1:-1]:
        if line and not line[0].isspace():
            current = found.setdefault(line.strip(), [])
        elif current is not None and line.strip():
            current.append(line.strip())
    return found


def help_text(command):
    """The command's own --help, whatever its exit status, in the encoding it prints."""
    raw = subprocess.run([str(command), "--help"], capture_output=True, timeout=60,
                         cwd=tempfile.gettempdir()).stdout
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("cp1250")


class InstalledPages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        prefix = Path(cls.work.name)
        subprocess.run(["cmake", "--install", str(BUILD), "--prefix", str(prefix)], check=True,
                       stdout=subprocess.DEVNULL, timeout=300)
        cls.bin = prefix / "bin"
        cls.pages = {page.name.removesuffix(".1"): page
                     for page in (prefix / "share" / "man" / "man1").glob("*.1")}

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def test_every_installed_command_has_a_page(self):
        commands = sorted(path.name for path in self.bin.iterdir())
        self.assertIn("knapsack", commands)
        without = [c for c in commands if c not in self.pages]
        self.assertEqual(without, [], "installed without a manual page: add a line "
                         "knapsack_man_page(COMMAND \"what it does\") to man/CMakeLists.txt")
        self.assertEqual(sorted(self.pages), commands)

    def test_each_page_names_its_command_and_shows_its_synopsis(self):
        for command, page in sorted(self.pages.items()):
            with self.subTest(command):
                text = render(page)
                found = sections(text)
                self.assertRegex(" ".join(found.get("NAME", [])), rf"^{re.escape(command)} - \S")
                synopsis = found.get("SYNOPSIS", [])
                self.assertTrue(synopsis, "no synopsis")
                # Each form starts with the command's own name: no path, no stray usage word.
                self.assertTrue(all(line.startswith(command + " ") or line == command
                                    for line in synopsis), synopsis)
                self.assertNotIn(str(BUILD), text)

    def test_each_page_holds_every_option_and_word_of_the_help(self):
        # Catches a page out of step with its command, and a help text read in the wrong encoding.
        for command, page in sorted(self.pages.items()):
            with self.subTest(command):
                help_words = help_text(self.bin / command)
                shown = render(page)
                options = set(re.findall(r"--[a-z][a-z0-9_-]*", help_words))
                self.assertIn("--help", options)
                self.assertEqual(sorted(o for o in options if o not in shown), [])
                accented = {w for w in re.findall(r"\w+", help_words) if not w.isascii()}
                self.assertEqual(sorted(w for w in accented if w not in shown), [])


if __name__ == "__main__":
    unittest.main()
