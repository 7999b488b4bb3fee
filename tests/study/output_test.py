#!/usr/bin/python3
"""The tools' readers: instance files as the program reads them, its output split per instance."""

import re
import subprocess
import sys
import unittest

from tool_fixture import GOLDEN, KNAPSACK, STUDY, ScratchTest

sys.path.insert(0, str(STUDY))
from knapsack_study.output import InputError, parse_output, read_instances  # noqa: E402


class InstanceFiles(ScratchTest):
    def test_files_the_program_accepts(self):
        cases = {
            "closed by a zero block": ("3 10\n60 5\n50 4\n40 6\n0 0\n", [(10, 3)]),
            "ended by the file": ("3 10\n60 5\n50 4\n40 6\n", [(10, 3)]),
            "text after the zero block is never read": ("1 5 1 2\n0 0 x y\n", [(5, 1)]),
            "signs, any blanks, negative numbers": ("1\t-5\r\n+1\f-2\v", [(-5, 1)]),
            "two instances": ("1 5 1 2 2 7 3 4 5 6", [(5, 1), (7, 2)]),
        }
        for name, (text, shape) in cases.items():
            with self.subTest(name):
                instances = read_instances(self.write("f.txt", text))
                self.assertEqual([(i.capacity, len(i.items)) for i in instances], shape)
        self.assertEqual(read_instances(self.write("f.txt", "1\t-5\r\n+1\f-2"))[0].items, [(1, -2)])

    def test_malformed_files_get_the_programs_own_message(self):
        # The same words as the program's problem line, with the file's own name.
        cases = [
            "1",
            "2 5 1 1 4",
            "1 5 1 2147483648",
            "1 5 -2147483649 1",
            "1 5 1 2 x 3",
            "2 5 1 0x1",
            "-1 5",
            "1 5 " + "0" * 4096 + "7 1",
            "1 5 " + "0" * 4097 + "x 1",
        ]
        for text in cases:
            with self.subTest(text):
                (self.dir / "podaci.txt").write_text(text)
                program = subprocess.run([KNAPSACK], cwd=self.dir, capture_output=True, text=True)
                self.assertEqual(program.returncode, 2)
                with self.assertRaises(InputError) as raised:
                    read_instances(self.dir / "podaci.txt")
                self.assertEqual(str(raised.exception),
                                 f"{self.dir}/{program.stdout.splitlines()[-1]}")

    def test_files_without_an_instance_or_unreadable_are_refused(self):
        for name, text in {"empty.txt": "", "zero.txt": "0 7\n"}.items():
            with self.subTest(name), self.assertRaisesRegex(InputError, "no instance"):
                read_instances(self.write(name, text))
        with self.assertRaisesRegex(InputError, "missing.txt: cannot open"):
            read_instances(self.dir / "missing.txt")

    def test_decoding_sums_the_packed_items_exactly(self):
        instance = read_instances(self.write("f.txt", "3 10 13427438 5 -4 4 7 6"))[0]
        self.assertEqual(instance.decode("101"), (13427445, 11))
        self.assertEqual(instance.decode("010"), (-4, 4))
        self.assertEqual(instance.decode("000"), (0, 0))


def golden(name):
    return (GOLDEN / f"{name}.txt").read_text(errors="replace")


def shape(output):
    """Per block: generations, stop reason, final size, exception; then the trailer."""
    blocks = [(len(b.generations), b.stop_reason, len(b.final) if b.complete else None,
               b.exception) for b in output.blocks]
    return blocks, output.trailer


class ProgramOutput(unittest.TestCase):
    def test_outputs_split_per_instance(self):
        defaults = golden("defaults")
        cut_in_table = defaults[: defaults.index("12\t")]
        cut_in_final = defaults[: defaults.rindex("110  3 110")]
        exception = "Exception: NxOver --> invalid number of points"
        cases = {
            "defaults": (defaults, [(22, "steady", 10, "")]),
            "two instances": (golden("two_instances"),
                              [(22, "steady", 10, ""), (22, "steady", 10, "")]),
            "tournament warning, generation limit": (golden("tournament_of_one"),
                                                     [(3, "generations", 10, "")]),
            "population of one": (golden("population_of_one"), [(22, "steady", 1, "")]),
            "exceptions after the initial population": (
                golden("no_crossover_points"),
                [(0, "", None, exception[11:]), (0, "", None, exception[11:])]),
            "an exception before anything": ("Exception: cannot open p.txt\n" + defaults,
                                             [(0, "", None, "cannot open p.txt"),
                                              (22, "steady", 10, "")]),
            "cut in the table": (cut_in_table, [(11, "", None, "")]),
            "cut in the final population": (cut_in_final, [(22, "steady", None, "")]),
            "target reached": (defaults.replace(
                "STOP in eoSteadyFitContinue: Done 10 generations without improvement",
                "STOP in eoFitContinue: Best fitness has reached 110"), [(22, "target", 10, "")]),
            "the lab's feasible lines, budget stop and evaluations, twice": (2 * re.sub(
                r"\n(\d+)\t(.*)\t\n", r"\n\1\t\2\t\nFeasible: \1 20 0.500 110\n",
                defaults.replace(
                    "STOP in eoSteadyFitContinue: Done 10 generations without improvement",
                    "STOP in eoEvalBudget: Reached maximum number of evaluations [40/40]"))
                .replace("Gen.", "Feasible: 0 10 0.300 60\nGen.")
                + "Answer: 110 value 110 weight 9\nEvaluations: 40\n",
                [(22, "evaluations", 10, ""), (22, "evaluations", 10, "")]),
            "every number form the streams print": (
                defaults.replace("\n1\t60\t56 6.99206\t\n", "\n1\t6e+01\t-inf nan\t\n")
                .replace("\n0  3 101\n", "\n-.5  3 101\n"), [(22, "steady", 10, "")]),
        }
        for name, (text, blocks) in cases.items():
            with self.subTest(name):
                self.assertEqual(shape(parse_output(text)), (blocks, ""))

    def test_lines_of_no_instance_end_the_split(self):
        unknown = golden("unknown_option").strip()
        problem = "podaci.txt: instance 2, header: the record is cut short"
        cases = {
            "unknown option": (golden("unknown_option"), 0, unknown),
            "help": (golden("help"), 0, "knapsack: "),
            "malformed second instance": (golden("defaults") + problem + "\n", 1, problem),
            "empty": ("", 0, ""),
            "a word for a generation's numbers": (
                "1\n0  1 1\nGen.\tBest \tAverage & Stdev\t\n1\tx\ty z\t\n", 1, "1\tx\ty z\t"),
            "a word for a generation's deviation": (
                golden("defaults").replace("\n3\t60\t54 18.9737\t", "\n3\t60\t54 y\t"), 1,
                "3\t60\t54 y\t"),
            "a word for a member's fitness": (
                golden("defaults").replace("60  3 100", "sixty  3 100", 1), 1, "sixty  3 100"),
        }
        for name, (text, blocks, trailer) in cases.items():
            with self.subTest(name):
                output = parse_output(text)
                self.assertEqual((len(output.blocks), output.trailer), (blocks, trailer))

    def test_generation_lines_keep_their_numbers(self):
        first = parse_output(golden("defaults")).blocks[0]
        numbers = [(g.number, g.best, g.average, g.deviation) for g in first.generations[:2]]
        self.assertEqual(numbers, [(1, 60.0, 56.0, 6.99206), (2, 60.0, 60.0, 0.0)])
        self.assertEqual((first.final[0].fitness, first.final[0].genes), ("110", "110"))


if __name__ == "__main__":
    unittest.main()
