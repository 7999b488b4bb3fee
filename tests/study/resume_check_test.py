#!/usr/bin/python3
"""--resume on a tampered record or result directory: refused with status 64 before anything
changes, inside the result directory or outside it."""

import json
import os
import shutil
import unittest

from tool_fixture import KNAPSACK, THREE_ITEMS, ScratchTest


def snapshot(*folders):
    """Every path under the folders with its kind, size and contents' time."""
    seen = {}
    for folder in folders:
        for root, directories, files in os.walk(folder):
            for name in directories + files:
                path = os.path.join(root, name)
                status = os.lstat(path)
                seen[path] = (status.st_mode, status.st_size, status.st_mtime_ns)
    return seen


class TamperedRecord(ScratchTest):
    def setUp(self):
        super().setUp()
        two = self.write("two.txt", THREE_ITEMS)
        other = self.write("other.txt", THREE_ITEMS)
        made = self.tool("knapsack-experiment", "--knapsack", KNAPSACK, "-j", 2, "-r", 2,
                         "--vary", "P=4,5", "--no-optimum", "-o", "made", two, other,
                         "--", "-E3")
        self.assertEqual(made.returncode, 0, made.stderr)
        # With the job log gone every run is pending: a resume would empty each run's folder.
        (self.dir / "made/joblog").unlink()
        self.victim = self.dir / "victim"
        self.write("victim/keep", "outside the result directory")
        self.write("victim/inside/keep", "outside the result directory")

    def record(self):
        return json.loads((self.dir / "made/experiment.json").read_text())

    def assert_refused(self, folder, message):
        before = snapshot(folder, self.victim)
        result = self.tool("knapsack-experiment", "--resume", folder.name)
        self.assertEqual(result.returncode, 64, result.stderr)
        self.assertIn(message, result.stderr)
        self.assertIn("nothing was changed", result.stderr)
        self.assertNotIn("Traceback", result.stderr)
        self.assertEqual(snapshot(folder, self.victim), before)

    def test_a_record_the_experiment_cannot_have_written_is_refused(self):
        def job(field, value, run=0):
            return lambda state: state["jobs"][run].__setitem__(field, value)

        def setting(field, value):
            return lambda state: state["settings"][1].__setitem__(field, value)

        def top(field, value):
            return lambda state: state.__setitem__(field, value)

        cases = [
            # Names that reach outside, or that name every run's folder at once.
            (job(0, "../../victim"), "run 1: name '../../victim' is not the folder name"),
            (job(0, "../../../../elsewhere/ESCAPE"), "run 1: name '../../../../elsewhere/ESCAPE'"),
            (job(0, ""), "run 1: name '' is not the folder name"),
            (job(0, "."), "run 1: name '.' is not the folder name"),
            (job(0, "two-s1-r2"), "run 1: name 'two-s1-r2' is not the folder name"),
            (job(0, "other-s1-r1", run=1), "run 2: name 'other-s1-r1' is not"),
            (job(1, 2**32), "run 1: clock second 4294967296 is not a whole number"),
            (job(1, -1), "run 1: clock second -1"),
            (job(1, "1700000000"), "run 1: clock second '1700000000'"),
            (job(1, 1.5), "run 1: clock second 1.5"),
            (job(2, 3), "run 1: file number 3 is not one of 1 to 2"),
            (job(2, 0), "run 1: file number 0"),
            (job(2, True), "run 1: file number True"),
            (job(3, 0), "run 1: repetition 0"),
            (job(3, 10**9), "run 1: repetition 1000000000"),
            (job(4, "s9"), "run 1: setting 's9' is not among the settings"),
            (lambda state: state["jobs"][0].pop(), "run 1: not five fields"),
            (lambda state: state["jobs"].append(list(state["jobs"][0])),
             "run 9: name 'two-s1-r1' is given twice"),
            (lambda state: state["jobs"].__setitem__(0, "two-s1-r1"), "run 1: not five fields"),
            (setting("label", "../s2"), "setting 2: label '../s2' is not a plain folder name"),
            (setting("label", "s1"), "setting 2: label 's1' is not a plain folder name of its own"),
            (setting("program", "rm"), "setting 2: program 'rm' is not among the programs"),
            (setting("words", "-E3"), "setting 2: words: not a list"),
            (setting("values", {"../P": "4"}), "setting 2: values: not option names with their"),
            (setting("values", {"P": 4}), "setting 2: values: not option names with their"),
            (setting("control", "yes"), "setting 2: its fields are not"),
            (top("programs", {"../knapsack": KNAPSACK}), "programs: not program names"),
            (top("parameter_place", 0), "parameter_place: 0 is not the place of a parameter"),
            (top("files", []), "files: not a list of file names"),
            (top("varied", ["P", "P"]), "varied: not a list of option names"),
            (top("optima", [[1, 1, "110"]]), "optimum 1: not a file number"),
            (top("optima", [[3, 1, 110]]), "optimum 1: not a file number"),
            (top("optima", [[1, 1, 110], [1, 1, 90]]), "optimum 2: not a file number"),
            (lambda state: state.pop("optima"), "its fields are not"),
            (lambda state: state.__setitem__("extra", 1), "its fields are not"),
            (top("compress", 1), "its fields are not"),
            (top("mkp", "yes"), "its fields are not"),
            (top("references", [[1, 1, 110, "the optimum"]]), "reference 1: not a file number"),
            (top("references", [[3, 1, 110, "the value the file states (not proven here)"]]),
             "reference 1: not a file number"),
        ]
        for number, (tamper, message) in enumerate(cases):
            with self.subTest(message=message):
                folder = self.dir / f"case{number}"
                shutil.copytree(self.dir / "made", folder, symlinks=True)
                state = self.record()
                tamper(state)
                (folder / "experiment.json").write_text(json.dumps(state))
                self.assert_refused(folder, f"case{number}/experiment.json: not the record of "
                                            f"an experiment: {message}")

    def test_what_is_not_json_of_a_record_is_refused(self):
        for number, text in enumerate(["[]", "{", "\xff", "[" * 100000, '{"jobs": 1}']):
            with self.subTest(text=text[:10]):
                folder = self.dir / f"case{number}"
                shutil.copytree(self.dir / "made", folder, symlinks=True)
                (folder / "experiment.json").write_text(text, errors="surrogateescape")
                self.assert_refused(folder, f"case{number}/experiment.json: not ")

    def test_folders_linked_out_of_the_result_directory_are_refused(self):
        # A run's folder that is a link is removed, never what it points to.
        for name in ("runs", "work-two-s1-r1", "inputs"):
            with self.subTest(folder=name):
                folder = self.dir / f"linked-{name}"
                shutil.copytree(self.dir / "made", folder, symlinks=True)
                shutil.rmtree(folder / name, ignore_errors=True)
                (folder / name).symlink_to(self.victim)
                self.assert_refused(folder, f"linked-{name}/{name}: a symbolic link")
        folder = self.dir / "linked-run"
        shutil.copytree(self.dir / "made", folder, symlinks=True)
        shutil.rmtree(folder / "runs/two-s1-r1")
        (folder / "runs/two-s1-r1").symlink_to(self.victim / "inside")
        before = snapshot(self.victim)
        result = self.tool("knapsack-experiment", "--resume", folder.name)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(snapshot(self.victim), before)
        self.assertFalse((folder / "runs/two-s1-r1").is_symlink())
        self.assertTrue((folder / "runs/two-s1-r1/stdout").stat().st_size > 0)


if __name__ == "__main__":
    unittest.main()
