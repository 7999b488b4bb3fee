#!/usr/bin/python3
"""The guide as its reader follows it: the site builds strictly with every page in its
navigation and every link's anchor on its page, every code block marked runnable still runs as
shown, the apt-get line names what the installer installs, and the script of its pictures draws
them with the tools.

A block is marked by an HTML comment on the line before it, which the site does not show:
    <!-- doc-test -->                 run the block as one script that stops at the first
                                      command that fails, expect status 0
    <!-- doc-test: status=1 in=run --> expect status 1 and nothing on the error stream, as the
                                      program's normal end, run in the folder run/
    <!-- doc-test: keep-going -->     a block that reads its commands' statuses itself: run it
                                      through
    <!-- doc-test: lines -->          run each line alone; each ends with status 0 and prints
    <!-- doc-test: output -->         the output of the runnable block before it: its lines in
                                      order, "<- notes" dropped, "..." standing for any lines
The blocks of a page run in order in one scratch folder that holds the checkout's examples/, a
copy of its example file as my-instances.txt and the build folder as build/."""

import html.parser
import os
import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path
from typing import NamedTuple

SOURCE = Path(os.environ["KNAPSACK_SOURCE"])
BUILD = Path(os.environ["KNAPSACK_BUILD"])
DOCS = SOURCE / "docs"
MARKER = re.compile(r"^<!-- doc-test(?::\s*(.*?))?\s*-->$")
BLOCK_SECONDS = 120


class Block(NamedTuple):
    page: str
    line: int
    options: dict
    text: str


def guide_pages():
    """The pages whose blocks are run: the guide's and the README."""
    return [*sorted(DOCS.glob("*.md")), SOURCE / "README.md"]


def code_after(lines, start):
    """The code block (fenced or indented) beginning on the first non-blank line from start."""
    index = start
    while index < len(lines) and not lines[index].strip():
        index += 1
    if index < len(lines) and lines[index].startswith("```"):
        end = next((i for i in range(index + 1, len(lines)) if lines[i].startswith("```")), None)
        if end is not None:
            return "\n".join(lines[index + 1:end])
    elif index < len(lines) and lines[index].startswith("    "):
        end = index
        while end < len(lines) and (lines[end].startswith("    ") or not lines[end].strip()):
            end += 1
        return "\n".join(line[4:] for line in lines[index:end]).strip("\n")
    return None


def marked_blocks(page):
    lines = page.read_text(encoding="utf-8").splitlines()
    for number, line in enumerate(lines, 1):
        marker = MARKER.match(line.strip())
        if not marker:
            continue
        words = (marker.group(1) or "").split()
        options = dict(word.split("=", 1) if "=" in word else (word, True) for word in words)
        text = code_after(lines, number)
        if text is None:
            raise AssertionError(f"{page.name}:{number}: a doc-test mark without a code block")
        yield Block(page.name, number, options, text)


def matches(expected, actual):
    """Whether actual holds the expected lines: runs of them consecutive, in order, a line "..."
    between runs standing for any lines."""
    runs, run = [], []
    for line in expected.splitlines():
        line = re.sub(r"\s*<-.*$", "", line).rstrip()
        if line == "...":
            runs.append(run)
            run = []
        else:
            run.append(line)
    runs.append(run)
    actual = [line.rstrip() for line in actual.splitlines()]
    position = 0
    for run in filter(None, runs):
        found = next((i for i in range(position, len(actual) - len(run) + 1)
                      if actual[i:i + len(run)] == run), None)
        if found is None:
            return False
        position = found + len(run)
    return True


def scratch_folder(parent):
    folder = Path(parent)
    shutil.copytree(SOURCE / "examples", folder / "examples")
    shutil.copy(SOURCE / "examples" / "podaci.txt", folder / "my-instances.txt")
    (folder / "build").symlink_to(BUILD)
    return folder


def run(command, folder, state, stop_at_failure):
    # The experiments book their clock seconds in a record of the scratch folder's, not the user's.
    shell = ["bash", "-e", "-c"] if stop_at_failure else ["bash", "-c"]
    return subprocess.run([*shell, command], cwd=folder, capture_output=True, text=True,
                          errors="replace", timeout=BLOCK_SECONDS,
                          env={**os.environ, "XDG_STATE_HOME": str(state)})


class RunnableBlocks(unittest.TestCase):
    def test_the_pages_have_runnable_blocks(self):
        marked = [block for page in guide_pages() for block in marked_blocks(page)]
        self.assertTrue(any(not block.options.get("output") for block in marked))

    def test_every_runnable_block_runs_as_shown(self):
        for page in guide_pages():
            blocks = list(marked_blocks(page))
            if not blocks:
                continue
            with self.subTest(page.name), tempfile.TemporaryDirectory() as scratch:
                folder = scratch_folder(scratch)
                last = None
                for block in blocks:
                    where = f"{block.page}:{block.line}"
                    if block.options.get("output"):
                        self.assertIsNotNone(last, f"{where}: output of no block")
                        self.assertTrue(matches(block.text, last.stdout),
                                        f"{where}: not the output shown:\n{last.stdout}")
                        continue
                    cwd = folder / block.options.get("in", ".")
                    status = int(block.options.get("status", 0))
                    commands = block.text.splitlines() if block.options.get("lines") \
                        else [block.text]
                    for command in commands:
                        last = run(command, cwd, folder / "state",
                                   not block.options.get("keep-going"))
                        self.assertEqual(last.returncode, status,
                                         f"{where}: {command}\n{last.stdout}{last.stderr}")
                        # Another status than 0 must be the last command's own, not that of
                        # one before it that failed, which says so on the error stream.
                        if status:
                            self.assertEqual(last.stderr, "", f"{where}: {command}")
                        if block.options.get("lines"):
                            self.assertTrue(last.stdout.strip(), f"{where}: {command}: no output")


class Anchors(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.ids, self.links = set(), []

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        if "id" in attributes:
            self.ids.add(attributes["id"])
        if tag == "a" and attributes.get("href"):
            self.links.append(attributes["href"])


class Site(unittest.TestCase):
    def test_every_page_is_in_the_navigation(self):
        # MkDocs only mentions a page left out of it, even in strict mode.
        navigation = (SOURCE / "mkdocs.yml").read_text(encoding="utf-8")
        listed = set(re.findall(r":\s*(\S+\.md)\s*$", navigation, re.M))
        self.assertEqual(sorted(p.name for p in DOCS.glob("*.md") if p.name not in listed), [])

    def test_the_readme_links_and_pictures_are_there(self):
        # The README is read outside the site, so MkDocs never sees its links.
        readme = (SOURCE / "README.md").read_text(encoding="utf-8")
        targets = re.findall(r"\]\(([^)#:]+)(?:#[^)]*)?\)", readme)
        self.assertIn("docs/running.md", targets)
        self.assertEqual([t for t in targets if not (SOURCE / t).is_file()], [])

    def test_the_site_builds_strictly_and_every_anchor_is_on_its_page(self):
        # MkDocs checks the pages a link names, not the headings: a renamed one breaks silently.
        with tempfile.TemporaryDirectory() as site:
            built = subprocess.run(["mkdocs", "build", "--strict", "--quiet",
                                    "--config-file", str(SOURCE / "mkdocs.yml"),
                                    "--site-dir", site], capture_output=True, text=True,
                                   timeout=120)
            self.assertEqual(built.returncode, 0, built.stderr)
            pages = {}
            for page in Path(site).glob("*.html"):
                parser = Anchors()
                parser.feed(page.read_text(encoding="utf-8"))
                pages[page.name] = parser
            broken = []
            for name, parser in sorted(pages.items()):
                for link in parser.links:
                    target, _, anchor = link.partition("#")
                    if ":" in target or not anchor:
                        continue
                    if anchor not in pages.get(target or name, Anchors()).ids:
                        broken.append(f"{name}: {link}")
            self.assertEqual(broken, [])


class Packages(unittest.TestCase):
    def test_the_apt_get_line_names_the_packages_the_installer_installs(self):
        installer = (SOURCE / "setup" / "install-packages").read_text(encoding="utf-8")
        installed = set(re.findall(r'^\s*"(\S+)\s+has_\w+ ', installer, re.M))
        page = (DOCS / "development.md").read_text(encoding="utf-8")
        line = re.search(r"^    apt-get install ((?:.*\\\n)*.*)$", page, re.M).group(1)
        self.assertEqual(sorted(set(line.replace("\\", " ").split())), sorted(installed))


class Pictures(unittest.TestCase):
    def test_the_script_draws_every_picture_its_tools_draw_and_names_the_rest(self):
        with tempfile.TemporaryDirectory() as folder:
            made = subprocess.run([str(DOCS / "make-pictures"), str(BUILD), folder],
                                  capture_output=True, text=True, timeout=240)
            self.assertEqual(made.returncode, 0, made.stderr)
            named = re.findall(r"^made (\S+)$", made.stdout, re.M)
            for picture in ("convergence.png", "study-option-curve.png", "report.png"):
                self.assertIn(picture, named)
            files = sorted(path.name for path in Path(folder).iterdir())
            self.assertEqual(files, sorted(named))
            for name in files:
                self.assertEqual((Path(folder) / name).read_bytes()[:8], b"\x89PNG\r\n\x1a\n")
            # A picture not made is named, never left out in silence.
            wanted = {"study-cd-diagram.png": "critical-difference", "study-ecdf.png": "ECDF"}
            for picture, word in wanted.items():
                if picture not in named:
                    self.assertIn(f"not made: the {word}", made.stderr)


if __name__ == "__main__":
    unittest.main()
