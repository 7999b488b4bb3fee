"""Convergence pictures from the knapsack program's output: per instance the best fitness and the
average with a band of one standard deviation over the generations, or, from an experiment's
result directory, the median best of its repetitions with their spread; for a study across
settings, per instance the final gaps and the median convergence of every setting, and over the
whole study the median gap against the varied options."""

import csv
import io
import sys
from pathlib import Path
from typing import NamedTuple

from . import bounded, raw
from .command import (EXIT_BAD_INPUT, EXIT_CANNOT_WRITE, EXIT_UNAVAILABLE, Parser, Unavailable,
                      Usage, run_command)
from .output import InputError, parse_lines, parse_output, read_instances

FIGURE_INCHES, DPI = (8, 4.5), 100
# Above this many generations the early climb is a sliver of a linear axis.
LONG_RUN = 1000
SHOWN_POINTS = 1000  # about one per pixel of the axis: more draw a solid block
NO_FEASIBLE = "no feasible member seen:\nthe best fitness never rose above 0, an overweight one's"
SHOWN_LENGTH = 200  # of a line quoted from the input


class Picture(NamedTuple):
    file: str | None  # the instance file as the experiment's table names it; None: whole study
    instance: int | None
    kind: str
    path: Path


class WriteFailed(Exception):
    pass


def command_line():
    parser = Parser(prog="knapsack-plot", description=__doc__)
    parser.add_argument("input", nargs="?", default="-",
                        help="the program's standard output, a file or - for a pipe (default)")
    parser.add_argument("-o", "--output", default="convergence",
                        help="prefix of the picture files, folders created (convergence)")
    parser.add_argument("--optimum",
                        help="knapsack-optimum's --format=csv table: draws the optimum")
    parser.add_argument("--instances", metavar="FILE",
                        help="the instance file the program read: named in the titles "
                             "(podaci.txt), and it decides which members were feasible")
    parser.add_argument("--experiment", metavar="DIR",
                        help="an experiment's or a study's result directory instead of one output")
    parser.add_argument("--anytime", action="store_true",
                        help="with --experiment, also the pictures of the counted runs: the ECDF "
                             "per instance group, the gaps at each fixed budget and per instance "
                             "the best value over evaluations")
    parser.add_argument("--formats", default="png,svg", help="picture types (png,svg)")
    parser.add_argument("--penalised", action="store_true",
                        help="for knapsack-lab's runs, also draw the generation lines' fitness, "
                             "which its penalties make other than what a packing is worth; "
                             "by default its pictures show the best feasible value of the "
                             "answer line")
    scale = parser.add_mutually_exclusive_group()
    scale.add_argument("--log-generations", dest="scale", action="store_const", const="log",
                       help="a logarithmic generation axis (default above "
                            f"{LONG_RUN} generations)")
    scale.add_argument("--linear", dest="scale", action="store_const", const="linear",
                       help="a linear generation axis however long the runs")
    arguments = parser.parse_args()
    arguments.formats = [f for f in arguments.formats.split(",") if f]
    if not arguments.formats or set(arguments.formats) - {"png", "svg", "pdf"}:
        raise Usage("--formats takes png, svg or pdf, separated by commas")
    return arguments


def pyplot():
    try:
        import matplotlib
    except ImportError:
        raise Unavailable("matplotlib is missing: apt-get install python3-matplotlib") from None
    matplotlib.use("Agg")
    import matplotlib.pyplot

    matplotlib.pyplot.rcParams["svg.fonttype"] = "none"  # text stays text: smaller, searchable
    return matplotlib.pyplot


class Target(NamedTuple):
    """Where pictures go: a folder and a prefix for their names (none: the bare names)."""

    folder: Path
    prefix: str

    @classmethod
    def of(cls, prefix):
        path = Path(prefix)
        return cls(path.parent, path.name)

    def path(self, name, kind):
        return self.folder / (f"{self.prefix}-{name}.{kind}" if self.prefix else f"{name}.{kind}")


def printable(text):
    """A line of input as it may go to a terminal: control characters escaped, length bounded."""
    shown = "".join(c if c.isprintable() else f"\\x{ord(c):02x}" if ord(c) < 0x100
                    else f"\\u{ord(c):04x}" for c in text)
    return shown if len(shown) <= SHOWN_LENGTH else shown[:SHOWN_LENGTH] + "..."


def read_input(name):
    try:
        if name == "-":
            data = sys.stdin.buffer.read(bounded.PROGRAM_OUTPUT + 1)
            if len(data) > bounded.PROGRAM_OUTPUT:
                raise bounded.TooLarge(f"standard input: longer than "
                                       f"{bounded.PROGRAM_OUTPUT:,} bytes, the bound of a "
                                       "program's output")
        else:
            data = bounded.read(name, bounded.PROGRAM_OUTPUT, "a program's output")
    except OSError as error:
        raise InputError(f"{name}: cannot open: {error.strerror}") from None
    return data.decode(errors="replace")


def read_table(path, what):
    """The header and rows of a CSV side file; anything but UTF-8 text in table form is refused."""
    try:
        data = bounded.read(path, bounded.TABLE, "a table")
    except OSError as error:
        raise InputError(f"{path}: cannot open: {error.strerror}") from None
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        raise InputError(f"{path}: not UTF-8 (byte {error.start + 1}), so not {what}") from None
    if "\0" in text:
        raise InputError(f"{path}: holds a NUL byte: not {what}")
    try:
        reader = csv.DictReader(io.StringIO(text, newline=""))
        rows = list(reader)
    except csv.Error as error:
        raise InputError(f"{path}: not {what}: {error}") from None
    return reader.fieldnames or [], rows


def read_optima(path):
    """Proven optima by instance number from knapsack-optimum's table; unproven ones draw none."""
    what = "a knapsack-optimum --format=csv table"
    _, rows = read_table(path, what)
    try:
        return {int(r["instance"]): int(r["value"]) for r in rows if r["status"] == "optimal"}
    except (KeyError, TypeError, ValueError):
        raise InputError(f"{path}: not {what}") from None


# --- one output of the program ------------------------------------------------------------------


def draw_output(plt, arguments):
    output = parse_output(read_input(arguments.input))
    optima = read_optima(arguments.optimum) if arguments.optimum else {}
    instances = read_instances(arguments.instances) if arguments.instances else []
    file_name = Path(arguments.instances).name if arguments.instances else "podaci.txt"
    target = Target.of(arguments.output)
    pictures = []
    for number, block in enumerate(output.blocks, 1):
        if not block.generations:
            note(f"instance {number} has no generation line{reason(block)}; no picture for it")
            continue
        title = f"{file_name}, instance {number}"
        if cut_short(block):
            last = block.generations[-1].number
            note(f"instance {number}: the output is cut short after generation {last}; "
                 "drawn as far as it got")
            title += f": cut short after generation {last}"
        figure, axes = new_figure(plt, title)
        log = logarithmic(block.generations[-1].number, arguments.scale)
        penalised = block.answer is not None
        if arguments.penalised or not penalised:
            draw_generations(axes, block.generations, log)
        if penalised:
            draw_answer(axes, block, arguments.penalised)
        draw_optimum(axes, optima.get(number))
        instance = instances[number - 1] if number <= len(instances) else None
        if not held_feasible(block, instance):
            say_on(axes, NO_FEASIBLE)
        set_generation_axis(axes, log)
        pictures += save(plt, figure, target, str(number), arguments.formats,
                         (file_name, number, "best-and-average"))
    if not pictures:
        source = "standard input" if arguments.input == "-" else arguments.input
        detail = f" (it says: {printable(output.trailer)})" if output.trailer else ""
        raise InputError(f"{source}: no generation line{detail}: nothing to draw")
    return pictures


def draw_answer(axes, block, with_penalised):
    """knapsack-lab's best feasible value, from its answer line, across the generations."""
    last = block.generations[-1].number
    if block.answer.selection is None:
        say_on(axes, "no packing that fits was found (Answer: none)")
    else:
        axes.plot([block.generations[0].number, last], [block.answer.value] * 2, color="tab:green",
                  linewidth=2, label=f"best feasible value found: {block.answer.value} (the answer "
                                     "line)")
    if with_penalised:
        axes.set_ylabel("fitness (best and average: penalised)")


def draw_generations(axes, generations, log):
    x, best, average, deviation, spans = summarised(generations, log)

    def label(text, summary):
        return f"{text} ({summary} per span of generations)" if spans else text

    axes.fill_between(x, average - deviation, average + deviation, alpha=0.25,
                      label=label("average ± one standard deviation", "means"))
    axes.plot(x, average, linestyle="--", label=label("average", "mean"))
    axes.plot(x, best, linewidth=2, label=label("best", "highest"))


def summarised(generations, log):
    """The generation lines, or for more than the picture can show apart, spans of them (even on
    the axis drawn): the highest best and the mean average and deviation of each, at its end."""
    import numpy

    number, best, average, deviation = (numpy.array(c, dtype=float) for c in zip(
        *((g.number, g.best, g.average, g.deviation) for g in generations)))
    if len(generations) <= SHOWN_POINTS:
        return number, best, average, deviation, False
    spacing = numpy.geomspace if log else numpy.linspace
    ends = numpy.unique(numpy.round(spacing(1, len(generations), SHOWN_POINTS)).astype(int))
    starts = numpy.concatenate(([0], ends[:-1]))

    def mean(values):
        return numpy.add.reduceat(values, starts) / (ends - starts)

    return (number[ends - 1], numpy.maximum.reduceat(best, starts), mean(average),
            mean(deviation), True)


def cut_short(block):
    """Output that ends inside an instance without the program saying why."""
    return not block.complete and not block.exception


def held_feasible(block, instance):
    """An overweight member's fitness is 0, so a best above 0 fits; members are decoded if known."""
    if any(g.best > 0 for g in block.generations):
        return True
    if instance is None:
        return False
    members = block.initial + (block.final or [])
    return any(len(m.genes) == len(instance.items) and
               instance.decode(m.genes)[1] <= instance.capacity for m in members)


def reason(block):
    return f" (Exception: {printable(block.exception)})" if block.exception else ""


# --- an experiment's or a study's result directory ----------------------------------------------

EXPERIMENT_TABLE = "a knapsack-experiment table"
NEEDED_COLUMNS = ("file", "instance", "run")
MKP_GAP = "lp_gap_percent"
NUMBER_COLUMNS = ("optimum", "gap_percent", "best_value", MKP_GAP)


class Run(NamedTuple):
    row: dict
    curve: list  # best so far per generation, from generation 1, as far as the output got
    cut_short: bool  # else it ended on its own, and its last best holds for later generations
    penalised: bool = False  # knapsack-lab's: the curve's fitness is penalised, not a value

    @property
    def held_feasible(self):
        return self.row.get("feasible") == "yes" or any(best > 0 for best in self.curve)


class Study:
    """An experiment's runs by instance and setting, with the settings' varied values."""

    def __init__(self, directory, penalised=False):
        self.directory = Path(directory)
        self.penalised = penalised  # draw knapsack-lab's penalised fitness too
        columns, rows = self.read_runs()
        # knapsack-lab on MKP files: no generation lines, the answers' gaps to the LP bound.
        self.mkp = MKP_GAP in columns
        setting_columns, setting_rows = self.read_settings()
        run_settings = ordered(r.get("setting", "") for r in rows)
        self.settings = ordered([r["setting"] for r in setting_rows
                                 if r["setting"] in run_settings] + run_settings)
        self.values = self.varied_values(setting_columns or columns, setting_rows, rows)
        self.factors = [f for f in self.values[self.settings[0]]
                        if len({v[f] for v in self.values.values()}) > 1] if rows else []
        self.instances = self.runs_by_instance(rows)
        self.labels = file_labels(file for file, _ in self.instances)

    def read_runs(self):
        table = self.directory / "runs.csv"
        try:
            table.open("rb").close()
        except OSError as error:
            raise InputError(f"{self.directory}: no experiment table runs.csv: "
                             f"{error.strerror}") from None
        columns, rows = read_table(table, EXPERIMENT_TABLE)
        check_runs(table, columns, rows)
        return columns, rows

    def read_settings(self):
        path = self.directory / "settings.csv"
        if not path.exists():
            return [], []
        columns, rows = read_table(path, "a study's settings table")
        if "setting" not in columns or any(None in r.values() for r in rows):
            raise InputError(f"{path}: not a study's settings table")
        return columns, rows

    def varied_values(self, columns, setting_rows, rows):
        """Per setting the values of the varied options, and its program where programs vary."""
        described = {r["setting"]: r for r in setting_rows}
        for row in rows:
            described.setdefault(row.get("setting", ""), row)
        varied = [c for c in columns if c.startswith("vary:")]
        values = {s: {c[len("vary:"):]: described[s].get(c) or "" for c in varied}
                  for s in self.settings}
        programs = {s: described[s].get("program") or "" for s in self.settings}
        if len(set(programs.values())) > 1:
            values = {s: {"program": programs[s], **values[s]} for s in self.settings}
        return values

    def runs_by_instance(self, rows):
        instances = {}
        run, blocks = None, []
        for row in rows:
            if row["run"] != run:  # a run's rows follow each other: one output held at a time
                run = row["run"]
                blocks = [] if self.mkp else run_blocks(self.directory, run)
            block = block_of(blocks, int(row["instance"]))
            instances.setdefault((row["file"], int(row["instance"])), []).append(
                Run(row, best_so_far(block), block is not None and cut_short(block),
                    block is not None and block.answer is not None))
        return instances

    def name(self, setting):
        """A setting as a legend or an axis shows it: its varied values, else its label."""
        values = self.values[setting]
        shown = " ".join(f"{f}={values[f]}" for f in self.factors)
        return shown or setting or "all runs"

    def runs_of(self, runs, setting):
        return [r for r in runs if r.row.get("setting", "") == setting]


def check_runs(path, columns, rows):
    if any(c not in columns for c in NEEDED_COLUMNS):
        raise InputError(f"{path}: not {EXPERIMENT_TABLE} (no column "
                         f"{next(c for c in NEEDED_COLUMNS if c not in columns)})")
    for count, row in enumerate(rows, 1):
        if None in row.values() or None in row or not row["instance"].isdecimal() \
                or int(row["instance"]) < 1 or not all(valid_number(row.get(c)) for c in
                                                        NUMBER_COLUMNS):
            raise InputError(f"{path}: row {count}: not {EXPERIMENT_TABLE}")


def valid_number(text):
    try:
        return not text or number(text) is not None
    except ValueError:
        return False


def number(text):
    """A table's exact integer as one, a decimal as a float, an empty cell as None."""
    if not text:
        return None
    try:
        return int(text)
    except ValueError:
        return float(text)


def ordered(items):
    return list(dict.fromkeys(items))


def file_labels(files):
    """Each instance file's stem, made unique by a count where two files share one."""
    labels, used = {}, set()
    for file in ordered(files):
        stem = Path(file).stem or "file"
        label, count = stem, 1
        while label in used:
            count += 1
            label = f"{stem}-{count}"
        labels[file] = label
        used.add(label)
    return labels


def run_blocks(directory, run):
    """One run's output split per instance, read once for all of its instances."""
    # Empty when the run did not start or its output is gone; the table says so.
    try:
        return parse_lines(raw.read_lines(directory / "runs" / run / "stdout")).blocks
    except raw.Unreadable:
        return []


def block_of(blocks, instance):
    return blocks[instance - 1] if instance <= len(blocks) else None


def best_so_far(block):
    """The best fitness up to every generation of one instance in one run, as far as it got."""
    best, curve = float("-inf"), []
    for generation in block.generations if block else []:
        best = max(best, generation.best)
        curve.append(best)
    return curve


def study_pictures(result_dir, folder, formats=("png",), scale=None):
    """The pictures of an experiment (one setting) or a study (several), written into folder."""
    return draw_study(pyplot(), Study(result_dir), Target(Path(folder), ""), formats, scale)


def draw_experiment(plt, arguments):
    study = Study(arguments.experiment, arguments.penalised)
    target = Target.of(arguments.output)
    drawn = draw_study(plt, study, target, arguments.formats, arguments.scale)
    if not arguments.anytime:
        return drawn
    from .anytime_plot import pictures as anytime_pictures
    return drawn + anytime_pictures(plt, Path(arguments.experiment), target, arguments.formats)


def draw_study(plt, study, target, formats, scale):
    pictures = []
    for (file, instance), runs in study.instances.items():
        place = f"{printable(file)} instance {instance}"
        stem, where = f"{study.labels[file]}-{instance}", (file, instance)
        if study.mkp:
            figure = gap_box_figure(plt, study, file, instance, runs)
            if figure:
                pictures += save(plt, figure, target, f"{stem}-gap-box", formats,
                                 (*where, "gap-box"))
            continue
        drawn = [r for r in runs if r.curve]
        for run in drawn:
            if run.cut_short:
                note(f"{place}: run {printable(run.row['run'])} was cut short after generation "
                     f"{len(run.curve)}; drawn as far as it got")
        if not drawn:
            note(f"{place}: no run has a generation line; no picture for it")
            continue
        penalised = any(r.penalised for r in drawn)
        if penalised and not study.penalised:
            # The generation lines' fitness is penalised: above the optimum or far below zero,
            # it is no packing's worth. The answer lines' values are.
            note(f"{place}: knapsack-lab's runs: their best feasible values (answer lines) are "
                 "drawn; --penalised draws the penalised fitness of their generations too")
            figure = gap_box_figure(plt, study, file, instance, runs)
            if figure:
                pictures += save(plt, figure, target, f"{stem}-gap-box", formats,
                                 (*where, "gap-box"))
            continue
        if len(study.settings) == 1:
            figure = spread_figure(plt, file, instance, runs, scale)
            pictures += save(plt, figure, target, stem, formats, (*where, "best-so-far"))
            continue
        figure = gap_box_figure(plt, study, file, instance, runs)
        if figure:
            pictures += save(plt, figure, target, f"{stem}-gap-box", formats, (*where, "gap-box"))
        figure = convergence_figure(plt, study, file, instance, runs, scale)
        pictures += save(plt, figure, target, f"{stem}-convergence", formats,
                         (*where, "convergence"))
    # The ranks need no generation line: the whole study's pictures come from the tables.
    pictures += study_wide_pictures(plt, study, target, formats)
    if not pictures:
        raise InputError(f"{study.directory}: no run has a generation line: nothing to draw")
    return pictures


def instance_title(file, instance, runs, what=""):
    drawn = sum(1 for r in runs if r.curve)
    cut = sum(1 for r in runs if r.curve and r.cut_short)
    title = f"{Path(file).name}, instance {instance}{what}: {drawn} of {len(runs)} runs"
    return title + (f", {cut} cut short" if cut else "")


def spread_figure(plt, file, instance, runs, scale):
    figure, axes = new_figure(plt, instance_title(file, instance, runs))
    drawn = [r for r in runs if r.curve]
    x, table = generation_table(drawn)
    low, q1, median, q3, high = spread(table, (0, 25, 50, 75, 100))
    axes.fill_between(x, low, high, alpha=0.15, label="best of each run: lowest to highest")
    axes.fill_between(x, q1, q3, alpha=0.3, label="middle half of the runs")
    axes.plot(x, median, linewidth=2, label="median best")
    mark_cut_short(axes, drawn, "black")
    finish_convergence(axes, runs, x, scale)
    return figure


def convergence_figure(plt, study, file, instance, runs, scale):
    figure, axes = new_figure(plt, instance_title(file, instance, runs, ", median best so far"))
    longest = []
    for setting, colour in zip(study.settings, colours(plt, len(study.settings))):
        drawn = [r for r in study.runs_of(runs, setting) if r.curve]
        if not drawn:
            continue
        x, table = generation_table(drawn)
        q1, median, q3 = spread(table, (25, 50, 75))
        axes.fill_between(x, q1, q3, color=colour, alpha=0.2, linewidth=0)
        axes.plot(x, median, color=colour, linewidth=1.5, label=study.name(setting))
        mark_cut_short(axes, drawn, colour)
        longest = max(longest, x, key=len)
    axes.set_ylabel("fitness (bands: middle half of the runs)")
    finish_convergence(axes, runs, longest, scale)
    return figure


def mark_cut_short(axes, runs, colour):
    """Where a run cut short ends, the spread of the others changes: a cross says why."""
    ends = [(len(r.curve), r.curve[-1]) for r in runs if r.cut_short]
    label = "end of a run cut short"
    if ends:
        shown = any(c.get_label() == label for c in axes.collections)
        axes.scatter(*zip(*ends), marker="x", color=colour, zorder=3,
                     label="_nolegend_" if shown else label)


def finish_convergence(axes, runs, x, scale):
    if any(r.penalised for r in runs):
        axes.set_ylabel("penalised fitness (knapsack-lab's generation lines)")
    draw_optimum(axes, next((number(r.row["optimum"]) for r in runs if r.row.get("optimum")),
                            None))
    if not any(r.held_feasible for r in runs):
        say_on(axes, NO_FEASIBLE)
    set_generation_axis(axes, logarithmic(len(x), scale))


def generation_table(runs):
    """Generations 1.. and a runs × generations table of best so far; a finished run keeps its
    last best for the later generations, a run cut short has none there."""
    import numpy

    length = max(len(r.curve) for r in runs)
    table = numpy.full((len(runs), length), numpy.nan)
    for row, run in zip(table, runs):
        row[: len(run.curve)] = run.curve
        if not run.cut_short:
            row[len(run.curve):] = run.curve[-1]
    return numpy.arange(1, length + 1), table


def spread(table, percents):
    import numpy

    return numpy.nanpercentile(table, percents, axis=0)


def colours(plt, count):
    palette = plt.get_cmap("tab10" if count <= 10 else "viridis")
    return [palette(i if count <= 10 else i / max(count - 1, 1)) for i in range(count)]


def final_results(runs):
    """The final gaps of the finished runs, or their final values where no optimum is known; on
    MKP files the gaps to the LP bound."""
    with_gap = any(r.row.get("gap_percent") for r in runs)
    column = MKP_GAP if any(MKP_GAP in r.row for r in runs) else (
        "gap_percent" if with_gap else "best_value")
    return column, {id(r): number(r.row[column]) for r in runs
                    if r.row.get("status", "ok") == "ok" and r.row.get(column)}


def gap_box_figure(plt, study, file, instance, runs):
    column, results = final_results(runs)
    if not results:
        note(f"{printable(file)} instance {instance}: no run finished with a result; no box plot")
        return None
    what = {"gap_percent": "final gap", MKP_GAP: "final gap to the LP bound (an upper bound)"}.get(
        column, "final value (no optimum known)")
    figure, axes = new_figure(plt, f"{Path(file).name}, instance {instance}: {what} of "
                                   f"{len(results)} finished runs of {len(runs)}")
    for position, setting in enumerate(study.settings, 1):
        values = [results[id(r)] for r in study.runs_of(runs, setting) if id(r) in results]
        if not values:
            continue
        axes.boxplot([values], positions=[position], widths=0.5, showfliers=False,
                     medianprops={"color": "black"})
        offsets = [0.0] if len(values) == 1 else [
            -0.15 + 0.3 * i / (len(values) - 1) for i in range(len(values))]
        axes.scatter([position + o for o in offsets], sorted(values), s=12, alpha=0.6,
                     color="tab:blue", zorder=3)
    label_settings(axes, study, study.settings)
    axes.set_xlabel("setting")
    axes.set_ylabel({"gap_percent": "gap to the optimum (%)",
                     MKP_GAP: "gap to the LP bound (%)"}.get(column, "final value"))
    if not any(r.held_feasible for r in runs):
        say_on(axes, NO_FEASIBLE)
    return figure


def label_settings(axes, study, settings):
    names = [study.name(s) for s in settings]
    crowded = sum(map(len, names)) > 60
    axes.set_xticks(range(1, len(settings) + 1))
    axes.set_xticklabels(names, rotation=30 if crowded else 0, ha="right" if crowded else "center",
                         fontsize="small")


def study_wide_pictures(plt, study, target, formats):
    if len(study.settings) < 2:
        return []
    from . import statistics

    try:
        result = statistics.study(study.directory)
    except InputError as problem:
        note(f"no picture of the whole study: {problem}")
        return []
    pictures = []
    if result.overall.critical_difference is not None:
        figure = critical_difference_figure(plt, study, result)
        pictures += save(plt, figure, target, "critical-difference", formats,
                         (None, None, "critical-difference"))
    ranks = {s: result.average_ranks.get(s) for s in study.settings}
    if not study.factors or all(r is None for r in ranks.values()):
        return pictures
    scale = rank_scale(result)
    if len(study.factors) == 1:
        figure = option_curve_figure(plt, study, ranks, scale)
        return pictures + save(plt, figure, target, "option-curve", formats,
                               (None, None, "option-curve"))
    if len(study.factors) == 2:
        figure = heat_map_figure(plt, study, ranks, scale)
        return pictures + save(plt, figure, target, "heatmap", formats, (None, None, "heatmap"))
    note(f"{len(study.factors)} options vary: no heat map (it shows two)")
    return pictures


def rank_scale(result):
    """What an average rank is measured over, said on the picture."""
    blocks = result.overall.blocks
    over = (f"{blocks} instance(s) where every setting finished runs" if blocks else
            "the instances where each setting finished runs")
    return f"average rank over {over}: 1 best, {len(result.settings)} worst"


def factor_values(study, factor):
    """A factor's values in order: by size where all are numbers, else as the settings give them."""
    values = ordered(study.values[s][factor] for s in study.settings)
    numbers = numeric(values)
    return sorted(values, key=lambda v: numbers[values.index(v)]) if numbers else values


def numeric(values):
    try:
        return [float(v) for v in values]
    except ValueError:
        return None


def option_curve_figure(plt, study, ranks, scale):
    factor, = study.factors
    values = factor_values(study, factor)
    shown = []
    for value in values:
        own = [float(ranks[s]) for s in study.settings
               if study.values[s][factor] == value and ranks[s] is not None]
        if own:
            shown.append((value, sum(own) / len(own)))
    numbers = numeric([v for v, _ in shown])
    x = numbers if numbers else list(range(len(shown)))
    figure, axes = new_figure(plt, f"average rank against {factor}")
    axes.plot(x, [r for _, r in shown], marker="o", label=scale)
    if numbers and min(numbers) > 0 and max(numbers) >= 100 * min(numbers):
        axes.set_xscale("log")
    axes.set_xticks(x, [v for v, _ in shown])
    axes.minorticks_off()
    axes.set_ylim(len(study.settings) + 0.5, 0.5)  # the best at the top
    axes.set_xlabel(factor)
    axes.set_ylabel("average rank (1 is the best)")
    return figure


def heat_map_figure(plt, study, ranks, scale):
    import numpy

    rows, columns = study.factors
    row_values, column_values = factor_values(study, rows), factor_values(study, columns)
    grid = numpy.full((len(row_values), len(column_values)), numpy.nan)
    for setting in study.settings:
        if ranks[setting] is not None:
            grid[row_values.index(study.values[setting][rows]),
                 column_values.index(study.values[setting][columns])] = float(ranks[setting])
    figure, axes = new_figure(plt, f"average rank: {rows} × {columns}")
    axes.grid(False)
    palette = plt.get_cmap("viridis_r").copy()
    palette.set_bad("lightgrey")
    worst = len(study.settings)
    # A fixed scale, 1 to the number of settings: reruns of a study draw alike.
    image = axes.imshow(numpy.ma.masked_invalid(grid), cmap=palette, aspect="auto",
                        origin="lower", vmin=1, vmax=worst)
    figure.colorbar(image, ax=axes, label=scale)
    for (i, j), value in numpy.ndenumerate(grid):
        axes.text(j, i, "no run" if numpy.isnan(value) else f"{value:.3g}", ha="center",
                  va="center", fontsize="small",
                  color="black" if numpy.isnan(value) or value > (1 + worst) / 2 else "white")
    axes.set_xticks(range(len(column_values)), column_values)
    axes.set_yticks(range(len(row_values)), row_values)
    axes.set_xlabel(columns)
    axes.set_ylabel(rows)
    return figure


def critical_difference_figure(plt, study, result):
    """Demšar's diagram: the settings on the axis of average ranks, a bar of the critical
    difference, and thick lines joining the settings no test tells apart."""
    tests = result.overall
    k = len(study.settings)
    order = sorted(study.settings, key=lambda s: result.average_ranks[s])
    rank = {s: float(result.average_ranks[s]) for s in order}
    figure, axes = plt.subplots(figsize=FIGURE_INCHES, dpi=DPI)
    axes.set_title(f"critical difference: {tests.note.split('then ', 1)[-1]}; "
                   f"{tests.blocks} instances", fontsize="medium")
    axes.set_xlim(k + 0.5, 0.5)  # rank 1, the best, at the right
    axes.set_ylim(0, len(order) + 2.5)
    axes.set_yticks([])
    for side in ("left", "right", "top"):
        axes.spines[side].set_visible(False)
    axes.set_xticks(range(1, k + 1))
    axes.set_xlabel("average rank (1 is the best)")
    for place, setting in enumerate(order):
        height = len(order) + 1 - place
        axes.plot([rank[setting]] * 2, [0, height], color="grey", linewidth=0.8)
        axes.text(rank[setting], height + 0.1, f"{study.name(setting)} ({rank[setting]:.2f})",
                  ha="center", va="bottom", fontsize="small")
    critical = tests.critical_difference
    control = next((s.label for s in result.settings if s.control), None)
    if control is None:
        axes.plot([1, 1 + critical], [len(order) + 2] * 2, color="black", linewidth=2,
                  label=f"critical difference {critical:.3f}")
    for low, high in alike_groups(order, tests.pairs, control):
        axes.plot([rank[low], rank[high]], [0.3 + 0.25 * order.index(low)] * 2, color="black",
                  linewidth=4, solid_capstyle="round",
                  label="_nolegend_" if any(l.get_label() == "not told apart"
                                            for l in axes.lines) else "not told apart")
    return figure


def alike_groups(order, pairs, control):
    """Runs of settings (in rank order) no test tells apart, each as (first, last): maximal ones
    for the all-pairs test; against a control, the control with each one it does not differ from."""
    differ = {frozenset((a, b)) for a, b, _, _, significant, _ in pairs if significant}
    if control is not None:
        return [(min(control, other, key=order.index), max(control, other, key=order.index))
                for a, b, _, _, significant, _ in pairs if not significant
                for other in [b if a == control else a]]
    groups = []
    for i in range(len(order)):
        j = i
        while j + 1 < len(order) and all(frozenset((order[m], order[j + 1])) not in differ
                                         for m in range(i, j + 1)):
            j += 1
        if j > i and not any(a <= i and j <= b for a, b in groups):
            groups.append((i, j))
    return [(order[a], order[b]) for a, b in groups]


# --- what every picture shares ------------------------------------------------------------------


def new_figure(plt, title):
    figure, axes = plt.subplots(figsize=FIGURE_INCHES, dpi=DPI)
    axes.set_title(title, fontsize="medium")
    axes.set_xlabel("generation")
    axes.set_ylabel("fitness")
    axes.grid(alpha=0.3)
    return figure, axes


def logarithmic(generations, scale):
    return (scale or ("log" if generations > LONG_RUN else "linear")) == "log"


def set_generation_axis(axes, log):
    if log:
        axes.set_xscale("log")
        axes.set_xlabel("generation (logarithmic)")


def draw_optimum(axes, optimum):
    # Beneath the data: a curve lying on the optimum stays in sight.
    if optimum is not None:
        axes.axhline(optimum, color="black", linestyle=":", label=f"optimum {optimum}",
                     zorder=0.5)


def say_on(axes, text):
    # Near the top: a flat line of such a picture lies in the middle.
    axes.text(0.5, 0.95, text, transform=axes.transAxes, ha="center", va="top", wrap=True,
              color="darkred", bbox={"facecolor": "white", "alpha": 0.8, "edgecolor": "darkred"})


def lay_out(figure):
    """The legend under the axes, across the picture, so it never covers the data."""
    handles, labels = figure.axes[0].get_legend_handles_labels()
    if not handles:
        figure.tight_layout()
        return
    renderer = figure.canvas.get_renderer()
    for columns in range(min(len(handles), 5), 0, -1):  # as many side by side as fit across
        legend = figure.legend(handles, labels, loc="lower center", ncol=columns,
                               fontsize="small", frameon=False)
        extent = legend.get_window_extent(renderer)
        if extent.width <= figure.bbox.width or columns == 1:
            break
        legend.remove()
    figure.tight_layout(rect=(0, extent.height / figure.bbox.height, 1, 1))


def save(plt, figure, target, name, formats, where):
    lay_out(figure)
    try:
        target.folder.mkdir(parents=True, exist_ok=True)
    except OSError as error:
        raise WriteFailed(f"{target.folder}: cannot create the folder: {error.strerror}") from None
    paths = [target.path(name, kind) for kind in formats]
    try:
        for path in paths:
            figure.savefig(path, dpi=DPI)
    except OSError as error:
        raise WriteFailed(f"{error.filename or path}: cannot write: {error.strerror}") from None
    plt.close(figure)
    return [Picture(*where, path) for path in paths]


def note(message):
    print(f"knapsack-plot: {message}", file=sys.stderr)


def main():
    arguments = command_line()
    plt = pyplot()
    draw = draw_experiment if arguments.experiment else draw_output
    for picture in draw(plt, arguments):
        print(picture.path)
    return 0


def run():
    """The command: its exit status for every end, never a traceback."""
    run_command("knapsack-plot", main, [(InputError, EXIT_BAD_INPUT, str),
                                        (WriteFailed, EXIT_CANNOT_WRITE, str),
                                        (Unavailable, EXIT_UNAVAILABLE, str)])
