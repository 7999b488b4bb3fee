"""Convergence pictures from the knapsack program's output: per instance the best fitness and the
average with a band of one standard deviation over the generations, or, from an experiment's
result directory, the median best of its repetitions with their spread."""

import argparse
import csv
import statistics
import sys
from pathlib import Path

from .output import InputError, parse_output

EXIT_BAD_INPUT, EXIT_USAGE, EXIT_UNAVAILABLE, EXIT_CANNOT_WRITE = 2, 64, 69, 73
FIGURE_INCHES, DPI = (8, 4.5), 100


class Usage(Exception):
    pass


class WriteFailed(Exception):
    pass


class Parser(argparse.ArgumentParser):
    def error(self, message):
        raise Usage(message)


def command_line():
    parser = Parser(prog="knapsack-plot", description=__doc__)
    parser.add_argument("input", nargs="?", default="-",
                        help="the program's standard output, a file or - for a pipe (default)")
    parser.add_argument("-o", "--output", default="convergence",
                        help="prefix of the picture files (convergence)")
    parser.add_argument("--optimum",
                        help="knapsack-optimum's --format=csv table: draws the optimum")
    parser.add_argument("--experiment", metavar="DIR",
                        help="an experiment's result directory instead of one output")
    parser.add_argument("--formats", default="png,svg", help="picture types (png,svg)")
    arguments = parser.parse_args()
    arguments.formats = [f for f in arguments.formats.split(",") if f]
    if not arguments.formats or set(arguments.formats) - {"png", "svg", "pdf"}:
        raise Usage("--formats takes png, svg or pdf, separated by commas")
    return arguments


def pyplot():
    try:
        import matplotlib
    except ImportError:
        print("knapsack-plot: matplotlib is missing: apt-get install python3-matplotlib",
              file=sys.stderr)
        sys.exit(EXIT_UNAVAILABLE)
    matplotlib.use("Agg")
    import matplotlib.pyplot

    matplotlib.pyplot.rcParams["svg.fonttype"] = "none"  # text stays text: smaller, searchable
    return matplotlib.pyplot


def read_input(name):
    if name == "-":
        return sys.stdin.read()
    try:
        return Path(name).read_text(errors="replace")
    except OSError as error:
        raise InputError(f"{name}: cannot open: {error.strerror}") from None


def read_optima(path):
    """Proven optima by instance number from knapsack-optimum's table; unproven ones draw none."""
    try:
        with open(path, newline="") as stream:
            rows = list(csv.DictReader(stream))
    except OSError as error:
        raise InputError(f"{path}: cannot open: {error.strerror}") from None
    try:
        return {int(r["instance"]): float(r["value"]) for r in rows if r["status"] == "optimal"}
    except (KeyError, TypeError, ValueError):
        raise InputError(f"{path}: not a knapsack-optimum --format=csv table") from None


def draw_output(plt, arguments):
    output = parse_output(read_input(arguments.input))
    optima = read_optima(arguments.optimum) if arguments.optimum else {}
    drawn = []
    for number, block in enumerate(output.blocks, 1):
        if not block.generations:
            note(f"instance {number} has no generation line{reason(block)}; no picture for it")
            continue
        figure, axes = new_figure(plt, f"Instance {number}")
        draw_generations(axes, block.generations)
        draw_optimum(axes, optima.get(number))
        drawn += save(plt, figure, f"{arguments.output}-{number}", arguments.formats)
    if not drawn:
        source = "standard input" if arguments.input == "-" else arguments.input
        detail = f" (it says: {output.trailer})" if output.trailer else ""
        raise InputError(f"{source}: no generation line{detail}: nothing to draw")
    return drawn


def draw_generations(axes, generations):
    x = [g.number for g in generations]
    average = [g.average for g in generations]
    deviation = [g.deviation for g in generations]
    axes.fill_between(x, [a - d for a, d in zip(average, deviation)],
                      [a + d for a, d in zip(average, deviation)],
                      alpha=0.25, label="average ± one standard deviation")
    axes.plot(x, average, linestyle="--", label="average")
    axes.plot(x, [g.best for g in generations], linewidth=2, label="best")


def draw_experiment(plt, arguments):
    directory = Path(arguments.experiment)
    try:
        with open(directory / "runs.csv", newline="") as stream:
            rows = list(csv.DictReader(stream))
    except OSError as error:
        raise InputError(f"{directory}: no experiment table runs.csv: {error.strerror}") from None
    needed = {"file", "instance", "run", "optimum"}
    if any(not needed <= row.keys() or not row["instance"].isdigit() for row in rows):
        raise InputError(f"{directory}/runs.csv: not a knapsack-experiment table")
    groups = {}
    for row in rows:
        groups.setdefault((row["file"], int(row["instance"])), []).append(row)
    outputs = {row["run"]: run_blocks(directory, row["run"]) for row in rows}
    drawn = []
    for number, ((path, instance), runs) in enumerate(groups.items(), 1):
        curves = [best_so_far(outputs[row["run"]], instance) for row in runs]
        curves = [c for c in curves if c]
        if not curves:
            note(f"{path} instance {instance}: no run has a generation line; no picture for it")
            continue
        figure, axes = new_figure(plt, f"{Path(path).name}, instance {instance}: "
                                       f"{len(curves)} of {len(runs)} runs")
        draw_spread(axes, curves)
        optimum = next((float(r["optimum"]) for r in runs if r.get("optimum")), None)
        draw_optimum(axes, optimum)
        drawn += save(plt, figure, f"{arguments.output}-{number}", arguments.formats)
    if not drawn:
        raise InputError(f"{directory}: no run has a generation line: nothing to draw")
    return drawn


def draw_spread(axes, curves):
    length = max(len(c) for c in curves)
    # A run that stopped early keeps its last best for the later generations.
    padded = [c + [c[-1]] * (length - len(c)) for c in curves]
    columns = list(zip(*padded))
    x = range(1, length + 1)
    axes.fill_between(x, [min(c) for c in columns], [max(c) for c in columns], alpha=0.15,
                      label="best of each run: lowest to highest")
    quartiles = [statistics.quantiles(c, n=4, method="inclusive") if len(c) > 1 else c * 3
                 for c in columns]
    axes.fill_between(x, [q[0] for q in quartiles], [q[2] for q in quartiles], alpha=0.3,
                      label="middle half of the runs")
    axes.plot(x, [statistics.median(c) for c in columns], linewidth=2, label="median best")


def run_blocks(directory, run):
    """One run's output split per instance, read once for all of its instances."""
    try:
        text = (directory / "runs" / run / "stdout").read_text(errors="replace")
    except OSError:
        return []  # the run did not finish; the table says so
    return parse_output(text).blocks


def best_so_far(blocks, instance):
    """The best fitness of every generation of one instance in one run, as far as it got."""
    if instance > len(blocks):
        return []
    best, curve = float("-inf"), []
    for generation in blocks[instance - 1].generations:
        best = max(best, generation.best)
        curve.append(best)
    return curve


def reason(block):
    return f" (Exception: {block.exception})" if block.exception else ""


def new_figure(plt, title):
    figure, axes = plt.subplots(figsize=FIGURE_INCHES, dpi=DPI)
    axes.set_title(title)
    axes.set_xlabel("generation")
    axes.set_ylabel("fitness")
    axes.grid(alpha=0.3)
    return figure, axes


def draw_optimum(axes, optimum):
    if optimum is not None:
        axes.axhline(optimum, color="black", linestyle=":", label=f"optimum {optimum:g}")


def save(plt, figure, stem, formats):
    figure.axes[0].legend(loc="lower right", fontsize="small")
    figure.tight_layout()
    names = [f"{stem}.{kind}" for kind in formats]
    try:
        for name in names:
            figure.savefig(name, dpi=DPI)
    except OSError as error:
        raise WriteFailed(f"{error.filename or stem}: cannot write: {error.strerror}") from None
    plt.close(figure)
    return names


def note(message):
    print(f"knapsack-plot: {message}", file=sys.stderr)


def main():
    arguments = command_line()
    plt = pyplot()
    draw = draw_experiment if arguments.experiment else draw_output
    for name in draw(plt, arguments):
        print(name)
    return 0


def run():
    """The command: its exit status for every end, never a traceback."""
    try:
        sys.exit(main())
    except Usage as problem:
        print(f"knapsack-plot: {problem}\nTry knapsack-plot --help.", file=sys.stderr)
        sys.exit(EXIT_USAGE)
    except InputError as problem:
        print(f"knapsack-plot: {problem}", file=sys.stderr)
        sys.exit(EXIT_BAD_INPUT)
    except WriteFailed as problem:
        print(f"knapsack-plot: {problem}", file=sys.stderr)
        sys.exit(EXIT_CANNOT_WRITE)
