"""A study's counted runs in the forms other tools read: IOHprofiler's data set (IOHanalyzer),
one tidy table of every run's course, and LaTeX (booktabs) tables of the ranking and of the ERT.

In the IOHprofiler form each instance of the study is a function (numbered in the study's
order), its item count the dimension, each setting an algorithm in a folder of its own; the
runtime is the evaluations, f(x) the best value that fitted (0 before one did), maximised."""

import csv
import io
import os
import shutil
import sys
import tempfile
from collections import defaultdict
from pathlib import Path

from . import anytime_plot, whole_file
from .command import EXIT_BAD_INPUT, EXIT_CANNOT_WRITE, Parser, Usage, cannot_write, run_command
from .output import InputError, read_instances
from .statistics import read_table

FORMATS = ("ioh", "csv", "latex")
DAT_HEADER = '"function evaluation" "best-so-far f(x)"'
TIDY_COLUMNS = ["algorithm", "options", "function", "file", "instance", "dimension", "run",
                "evaluations", "best_value", "gap_percent", "final"]


def command_line(words, version=""):
    parser = Parser(
        prog="knapsack-export",
        usage="%(prog)s --format FORMAT DIR OUT",
        description="Writes the counted runs of a knapsack-experiment result directory DIR in "
                    "another form: ioh, an IOHprofiler data set in the new folder OUT (one "
                    "folder per setting, instances as functions, the item count as dimension, "
                    "evaluations as runtime, the best value that fitted as f(x), maximised); "
                    "csv, one tidy table OUT of every run's improvements and its end; latex, a "
                    "file OUT of booktabs tables of the ranking and of the ERT.",
        epilog="Exit status: 0 written; 2 DIR is not a study with counted runs (knapsack-lab "
               "counts them; a study begun with --no-count has none); 64 a bad command line; "
               "73 OUT cannot be written. OUT is written whole or not at all, and never "
               "replaces what exists.")
    parser.add_argument("--version", action="version", version=f"%(prog)s {version}".strip())
    parser.add_argument("--format", required=True, choices=FORMATS,
                        help="ioh, csv or latex")
    parser.add_argument("directory", metavar="DIR", help="the experiment's result directory")
    parser.add_argument("out", metavar="OUT", help="the folder (ioh) or file to write")
    return parser.parse_args(words)


class Study:
    """What the export needs of a result directory."""

    def __init__(self, directory):
        self.directory = Path(directory)
        if not anytime_plot.counted(self.directory):
            raise InputError(f"{self.directory}: no {anytime_plot.TRAJECTORY}: not a study with "
                             "counted runs")
        self.courses, self.optima = anytime_plot.read_courses(self.directory)
        _, settings = read_table(self.directory / "settings.csv")
        self.options = {row["setting"]: row.get("options", "") for row in settings}
        self.functions = {}  # (file, instance) -> function number, in the study's order
        _, runs = read_table(self.directory / "runs.csv")
        for row in runs:
            key = (row["file"], int(row["instance"]))
            self.functions.setdefault(key, len(self.functions) + 1)
        self.repetition = {(row["run"], int(row["instance"])): row["repetition"] for row in runs}
        self.dimensions = self.item_counts(runs)

    def item_counts(self, runs):
        """Items per (file, instance), from the copies of the files in the result directory."""
        counts = {}
        numbers = {}
        for row in runs:
            numbers.setdefault(row["file"], len(numbers) + 1)
        for file, number in numbers.items():
            copy = self.directory / "inputs" / f"{number}.txt"
            for index, instance in enumerate(read_instances(copy), 1):
                counts[(file, index)] = len(instance.items)
        return counts

    def course_lines(self, course):
        """(evaluations, best value so far) at every improvement and at the run's end, the
        evaluations increasing."""
        lines = []
        for point in course.points:
            value = point.value or 0
            if lines and point.evaluations == lines[-1][0]:
                lines[-1] = (point.evaluations, value)
            elif not lines or value > lines[-1][1]:
                lines.append((point.evaluations, value))
        end = course.spent or course.points[-1].evaluations
        if end > lines[-1][0]:
            lines.append((end, lines[-1][1]))
        return lines


def ioh_files(study):
    """{relative path: text} of the IOHprofiler data set."""
    files = {}
    grouped = defaultdict(list)
    for course in study.courses:
        grouped[(course.setting, course.file, course.instance)].append(course)
    for (setting, file, instance), courses in sorted(
            grouped.items(), key=lambda item: (item[0][0], study.functions[item[0][1:]])):
        function = study.functions[(file, instance)]
        dimension = study.dimensions[(file, instance)]
        dat = f"data_f{function}/IOHprofiler_f{function}_DIM{dimension}_i1.dat"
        blocks, runs = [], []
        for course in courses:
            lines = study.course_lines(course)
            blocks.append(DAT_HEADER + "\n" + "".join(f"{e} {v}\n" for e, v in lines))
            runs.append(f"1:{lines[-1][0]}|{lines[-1][1]}")
        name = f"{Path(file).name} #{instance}".replace("'", "")
        algorithm = f"{setting} {study.options.get(setting, '')}".strip().replace("'", "")
        info = (f"suite = 'knapsack', funcId = {function}, DIM = {dimension}, "
                f"algId = '{algorithm}', funcName = '{name}', maximization = T\n"
                "% f(x): the best value that fitted so far (0 before one did); runtime: "
                "fitness evaluations\n" + ", ".join([dat, *runs]) + "\n")
        files[f"{setting}/IOHprofiler_f{function}_i1.info"] = info
        files[f"{setting}/{dat}"] = "".join(blocks)
    return files


def write_ioh(study, out):
    """The data set in a new folder OUT, made beside it and renamed when complete."""
    out = Path(out)
    if out.exists():
        raise Usage(f"{out}: exists; name a new folder")
    staging = Path(tempfile.mkdtemp(prefix=f".{out.name}.", dir=out.parent))
    try:
        for relative, text in ioh_files(study).items():
            path = staging / relative
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        (staging / "README.md").write_text(ioh_readme(study))
        os.rename(staging, out)
    finally:
        shutil.rmtree(staging, ignore_errors=True)


def ioh_readme(study):
    lines = ["# A knapsack study as an IOHprofiler data set", "",
             "One folder per setting (algorithm); every instance of the study is a function, its "
             "item count the dimension. Runtime: fitness evaluations, counted exactly. f(x): the "
             "best value of a selection that fitted, maximised; 0 before any fitted.", "",
             "| function | file | instance | items | optimum |", "|---:|---|---:|---:|---:|"]
    for (file, instance), number in study.functions.items():
        lines.append(f"| {number} | {file} | {instance} | {study.dimensions[(file, instance)]} | "
                     f"{study.optima.get((file, instance), '')} |")
    return "\n".join(lines) + "\n"


def tidy_rows(study):
    rows = []
    for course in study.courses:
        key = (course.file, course.instance)
        optimum = study.optima.get(key)
        lines = study.course_lines(course)
        for number, (evaluations, value) in enumerate(lines, 1):
            gap = "" if not optimum else round(100.0 * (optimum - value) / abs(optimum), 6)
            rows.append(dict(algorithm=course.setting, options=study.options.get(course.setting,
                                                                                 ""),
                             function=study.functions[key], file=course.file,
                             instance=course.instance, dimension=study.dimensions[key],
                             run=study.repetition.get((course.run, course.instance), ""),
                             evaluations=evaluations, best_value=value, gap_percent=gap,
                             final="yes" if number == len(lines) else "no"))
    return rows


LATEX_SPECIAL = {"\\": r"\textbackslash{}", "&": r"\&", "%": r"\%", "$": r"\$", "#": r"\#",
                 "_": r"\_", "{": r"\{", "}": r"\}", "~": r"\textasciitilde{}",
                 "^": r"\textasciicircum{}"}


def latex(text):
    return "".join(LATEX_SPECIAL.get(c, c) for c in str(text))


def booktabs(caption, columns, align, rows):
    body = "".join(" & ".join(latex(cell) for cell in row) + r" \\" + "\n" for row in rows)
    return (f"\\begin{{table}}\n\\centering\n\\caption{{{latex(caption)}}}\n"
            f"\\begin{{tabular}}{{{align}}}\n\\toprule\n"
            + " & ".join(latex(c) for c in columns) + " \\\\\n\\midrule\n" + body
            + "\\bottomrule\n\\end{tabular}\n\\end{table}\n")


def latex_tables(directory):
    """The ranking (comparison.csv's overall rows) and the ERT (ert.csv), the numbers as they
    stand there."""
    _, comparison = read_table(directory / "comparison.csv")
    _, settings = read_table(directory / "settings.csv")
    options = {row["setting"]: row.get("options", "") for row in settings}
    overall = [row for row in comparison if row.get("scope") == "overall"]
    ranking = booktabs("Settings by average rank over the instances (1 is the best)",
                       ["place", "setting", "options", "average rank"], "rllr",
                       [[n, row["setting"], options.get(row["setting"], ""), row["rank"]]
                        for n, row in enumerate(overall, 1)])
    _, ert = read_table(directory / "ert.csv")
    ert_table = booktabs(
        "Expected running time (evaluations) with 95 % bootstrap intervals, and success rate "
        "with Wilson's 95 % interval",
        ["instance", "target", "setting", "ERT", "interval", "success", "interval"], "llrrrrr",
        [[f"{Path(row['file']).name} #{row['instance']}", row["target"], row["setting"],
          row["ert"], f"[{row['ert_low']}, {row['ert_high']}]", row["success_rate"],
          f"[{row['success_low']}, {row['success_high']}]"] for row in ert])
    return ("% booktabs tables of a knapsack study; \\usepackage{booktabs}\n" + ranking + "\n"
            + ert_table)


def main(version=""):
    arguments = command_line(sys.argv[1:], version)
    directory = Path(arguments.directory)
    study = Study(directory)
    if arguments.format == "ioh":
        write_ioh(study, arguments.out)
        return 0
    if Path(arguments.out).exists():
        raise Usage(f"{arguments.out}: exists; name a new file")
    if arguments.format == "csv":
        stream = io.StringIO()
        writer = csv.DictWriter(stream, TIDY_COLUMNS, lineterminator="\n")
        writer.writeheader()
        writer.writerows(tidy_rows(study))
        text = stream.getvalue()
    else:
        text = latex_tables(directory)
    whole_file.write(arguments.out, text.encode())
    return 0


def run(version=""):
    run_command("knapsack-export", lambda: main(version), [
        (InputError, EXIT_BAD_INPUT, str),
        (OSError, EXIT_CANNOT_WRITE, cannot_write),
    ])
