"""One page to read a study: its command line, settings, the overall ranking, per instance the
summary, the comparison and the pictures, the runs that failed and the command that reproduces each
run. One self-contained HTML file (pictures embedded, a few lines of script to sort the tables)."""

import base64
import csv
import html
import io
import json
import shlex
import tempfile
from pathlib import Path

import dataclasses

from . import anytime_plot, anytime_report, anytime_tables, bounded, mkp_tables, options
from . import statistics
from . import whole_file
from .command import EXIT_BAD_INPUT, EXIT_CANNOT_WRITE, Parser, cannot_write, run_command
from .output import InputError

REPORT_NAME, COMMAND_NAME = "report.html", "command.txt"

# Clicking a heading sorts its table by that column (numbers as numbers), a second click reverses.
SORT_SCRIPT = """
function cellValue(row, column) {
  const text = row.cells[column].textContent.trim();
  const number = Number(text);
  return text !== "" && !isNaN(number) ? number : text;
}
function sortTable(heading) {
  const table = heading.closest("table"), body = table.tBodies[0];
  const column = heading.cellIndex, ascending = heading.dataset.order !== "ascending";
  for (const other of heading.parentNode.cells) delete other.dataset.order;
  heading.dataset.order = ascending ? "ascending" : "descending";
  const rows = Array.from(body.rows);
  rows.sort((a, b) => {
    const x = cellValue(a, column), y = cellValue(b, column);
    // Words with numbers in them (P=20, P=100) by the numbers' sizes.
    const order = typeof x === typeof y
        ? (typeof x === "number" ? (x < y ? -1 : x > y ? 1 : 0)
                                 : x.localeCompare(y, "en", {numeric: true}))
        : (typeof x === "number" ? -1 : 1);
    return ascending ? order : -order;
  });
  for (const row of rows) body.appendChild(row);
}
for (const heading of document.querySelectorAll("table.sortable th")) {
  heading.addEventListener("click", () => sortTable(heading));
}
"""
STYLE = """
body { font-family: sans-serif; margin: 1.5em; color: #222; }
table { border-collapse: collapse; margin: 0.5em 0 1em; }
th, td { border: 1px solid #bbb; padding: 0.2em 0.5em; text-align: right; }
td.text, th { text-align: left; }
td { white-space: nowrap; }
td.text { white-space: normal; }
.wide { overflow-x: auto; }
th { background: #eee; cursor: pointer; }
th[data-order=ascending]::after { content: " \\25B2"; }
th[data-order=descending]::after { content: " \\25BC"; }
pre, code { background: #f4f4f4; white-space: pre-wrap; word-break: break-all; }
img { max-width: 100%; border: 1px solid #ddd; margin: 0.3em; }
.note { color: #555; font-size: 0.9em; }
#reproduce td:last-child { font-family: monospace; }
"""
# Nothing may come from outside the file: pictures are data, script and style inline.
POLICY = ("default-src 'none'; img-src data:; style-src 'unsafe-inline'; "
          "script-src 'unsafe-inline'")


def study_pictures(result_dir, folder):
    """The plot module's pictures of the study; a Problem saying why when it cannot draw them, so
    that the tables are never lost for want of a picture."""
    try:
        from .plot import Unavailable
        from .plot import study_pictures as draw
    except (ImportError, AttributeError):
        return Problem("the plot module cannot draw a study here")
    try:
        return (draw(Path(result_dir), Path(folder), formats=("png",))
                + anytime_pictures(Path(result_dir), Path(folder)))
    except (InputError, Unavailable) as problem:
        return Problem(str(problem))


def anytime_pictures(result_dir, folder):
    """The ECDF, fixed-budget and evaluation-axis pictures, where the runs were counted."""
    try:
        from .plot import Target, pyplot
    except ImportError:
        return []
    return anytime_plot.pictures(pyplot(), result_dir, Target(folder, ""))


class Problem(str):
    """Why there are no pictures."""


def write_report(result_dir, pictures=study_pictures):
    """Writes DIR/report.html; returns its path."""
    result_dir = Path(result_dir).resolve()  # named in the title, even when it is "."
    # Ranked at the largest common budget where the runs were counted; summarised as they ended.
    adjust, _ = anytime_tables.budget_comparison(result_dir)
    result = statistics.study(result_dir)
    if adjust:
        result = dataclasses.replace(statistics.study(result_dir, adjust), summary=result.summary)
    _, rows = statistics.read_table(result_dir / "runs.csv")
    with tempfile.TemporaryDirectory(prefix="knapsack_report_") as folder:
        drawn = pictures(result_dir, Path(folder))
        embedded = drawn if isinstance(drawn, Problem) else [(p, data_uri(p.path)) for p in drawn]
    page = render(result_dir, result, rows, embedded)
    path = result_dir / REPORT_NAME
    whole_file.write(path, page)  # over a link of the name, never through it
    return path


def data_uri(path):
    return "data:image/png;base64," + base64.b64encode(Path(path).read_bytes()).decode("ascii")


# --- the page -----------------------------------------------------------------------------------

def e(value):
    return html.escape(str(value), quote=True)


def table(columns, rows, table_id=None, numeric=()):
    """A sortable table; cells of the columns named in numeric are aligned as numbers."""
    ident = f' id="{e(table_id)}"' if table_id else ""
    head = "".join(f"<th>{e(c)}</th>" for c in columns)
    body = "".join(
        "<tr>" + "".join(f'<td{"" if c in numeric else " class=text"}>{e(v)}</td>'
                         for c, v in zip(columns, row)) + "</tr>\n"
        for row in rows)
    return (f'<div class=wide><table class="sortable"{ident}><thead><tr>{head}</tr></thead>\n'
            f"<tbody>\n{body}</tbody></table></div>\n")


def render(result_dir, result, rows, pictures):
    # A plain experiment is one setting's runs: nothing is ranked.
    kind = "Study" if len(result.settings) > 1 else "Experiment"
    marked = "PARTIAL " if result.partial else ""
    parts = [
        "<!DOCTYPE html>\n<html lang=en><head><meta charset=utf-8>",
        f'<meta http-equiv="Content-Security-Policy" content="{POLICY}">',
        '<link rel="icon" href="data:,">',
        f"<title>{marked}{kind}: {e(result_dir.name)}</title><style>{STYLE}</style></head><body>",
        partial_banner(result),
        f"<h1>{kind}: {e(result_dir.name)}</h1>",
        anytime_report.contents([f"{path} #{index}" for path, index in result.instances],
                                instance_anchor, (result_dir / "ert.csv").is_file(),
                                kind == "Study"),
        command_section(result_dir), settings_section(result),
        ranking_section(result) if kind == "Study" else "",
        anytime_report.section(result_dir, table),
        (mkp_tables.page_section(rows, {s.label: s.describe() for s in result.settings}, table, e)
         if is_mkp(rows) else ""),
        pictures_section(pictures, None, f"Pictures of the whole {kind.lower()}"),
    ]
    comparison = statistics.comparison_rows(result)
    for number, key in enumerate(result.instances, 1):
        parts.append(f'<div id="{instance_anchor(number)}">'
                     + anytime_report.instance_navigation(number, len(result.instances),
                                                          instance_anchor)
                     + instance_section(result, key, comparison, pictures, rows) + "</div>")
    parts += [problems_section(rows), reproduce_section(result_dir, result, rows),
              f"<script>{SORT_SCRIPT}</script></body></html>\n"]
    return "\n".join(part for part in parts if part)


def instance_anchor(number):
    return f"instance-{number}"


def partial_banner(result):
    if not result.partial:
        return ""
    unfinished = sum(r.status in ("interrupted", "not run") for r in result.runs)
    return (f"<p id=partial><strong>PARTIAL</strong>: {unfinished} of the {len(result.runs)} "
            "runs did not finish (interrupted or never started). The ranking and the tests are "
            "of the runs that did; an instance where a setting has no finished run leaves the "
            "tests across instances. Go on with <code>knapsack-experiment --resume</code>.</p>")


def command_section(result_dir):
    try:
        command = bounded.read(result_dir / COMMAND_NAME, bounded.COMMAND_LINE,
                               "a command line").decode("utf-8", errors="replace").strip()
    except OSError:
        command = ""
    shown = f"<pre id=command>{e(command)}</pre>" if command else (
        "<p id=command>unknown: the result directory holds no command.txt</p>")
    return f"<h2>Command line</h2>\n{shown}"


def settings_section(result):
    varied = list(dict.fromkeys(name for s in result.settings for name in s.varied))
    columns = ["setting", "program", "options", *varied]
    rows = [[s.label, s.program_path or s.program, s.options, *(s.varied.get(n, "") for n in varied)]
            for s in result.settings]
    return "<h2>Settings</h2>\n" + table(columns, rows, "settings")


def ranked_first(result):
    """Per setting, the instances where none ranks better: a tie for first is first."""
    first = {s.label: 0 for s in result.settings}
    for _, order, _ in result.instances.values():
        for entry in order:
            first[entry.setting] += entry.rank is not None and entry.rank == order[0].rank
    return first


def ranking_section(result):
    first = ranked_first(result)
    rows = [[place, s.label, s.describe(),
             statistics.rounded(result.average_ranks[s.label], 3) or "-", first[s.label]]
            for place, s in statistics.overall_order(result)]
    tests = result.overall
    if tests.chi2 is not None:
        friedman = (f"{tests.note}: chi2 = {tests.chi2:.3f}, p = {tests.p:.3e}; Iman-Davenport "
                    f"F = {tests.f:.3f}, p = {tests.f_p:.3e}.")
    else:
        friedman = tests.note + "."
    pairs = [[a, b, f"{d:.3f}", statistics.p_text(p), "yes" if significant else "no", how]
             for a, b, d, p, significant, how in tests.pairs]
    return ("<h2>Overall ranking</h2>\n"
            f"<p class=note>Average rank over {e(statistics.ranked_over(result))}, 1 is the best; "
            "ties share the mean of their places. A setting whose average rank differs from "
            "another's by more than the critical difference differs at alpha 0.05 over these "
            "instances; the tests say nothing of instances unlike them, nor of a difference "
            "smaller than the runs can show.</p>\n"
            + table(["place", "setting", "options", "average rank", "instances ranked first"], rows,
                    "ranking", numeric={"place", "average rank", "instances ranked first"})
            + f"<p>{e(friedman)}</p>\n"
            + (table(["setting", "versus", "rank difference", "p adjusted", "differ", "test"],
                     pairs, "posthoc", numeric={"rank difference", "p adjusted"})
               if pairs else "")
            + f"<p class=note>{e(statistics.ROUNDING_NOTE[0].upper() + statistics.ROUNDING_NOTE[1:])}.</p>")


SUMMARY_SHOWN = ["setting", "runs", "finished", "failed", "interrupted", "not_run",
                 "reached_optimum", "infeasible", "value_best", "value_median", "value_mean",
                 "value_worst", "gap_best", "gap_median", "gap_mean", "gap_worst",
                 "generations_median", "seconds_median", "value_median_low", "value_median_high",
                 "gap_median_low", "gap_median_high", "reached_rate", "reached_low",
                 "reached_high"]
COMPARISON_SHOWN = ["setting", "options", "rank", "finished", "median", "median_low",
                    "median_high", "mean", "success_rate", "success_low", "success_high", "u",
                    "p_value", "p_holm", "a12", "note"]
PAIRS_SHOWN = ["setting", "versus", "u", "p_value", "p_holm", "a12", "significant", "note"]


def is_mkp(rows):
    return bool(rows) and "lp_gap_percent" in rows[0]


def instance_section(result, key, comparison, pictures, rows):
    path, index = key
    measure, order, _ = result.instances[key]
    summary = [row for row in result.summary if (row["file"], row["instance"]) == key]
    pairs = [row for row in comparison
             if row["scope"] == "instance pair" and (row["file"], row["instance"]) == key]
    comparison = [row for row in comparison
                  if row["scope"] == "instance" and (row["file"], row["instance"]) == key]
    optimum = next((row["optimum"] for row in summary if row["optimum"]), "")
    if not any(entry.sample for entry in order):
        reading = (f"No run finished on this instance{f' (optimum {optimum})' if optimum else ''}"
                   ": nothing is compared.")
    elif measure == "gap":
        reading = (f"Optimum {optimum}: settings compared on the gap in percent, lower is better. "
                   "A12 is the chance that a run of the setting ends with a smaller gap than a "
                   "run of the best (0.5: no difference).")
    else:
        known = (mkp_tables.reading(rows, (path, str(index))) if is_mkp(rows)
                 else "No optimum known")
        reading = (f"{known}: settings compared on the final value, larger is better. "
                   "A12 is the chance that a run of the setting ends with a larger value than a "
                   "run of the best (0.5: no difference).")
    return (f"<section><h2>{e(path)} #{e(index)}</h2>\n<p class=note>{e(reading)}</p>\n"
            + "<h3>Summary</h3>\n"
            + table(SUMMARY_SHOWN, [[row[c] for c in SUMMARY_SHOWN] for row in summary],
                    numeric=set(SUMMARY_SHOWN[1:]))
            + "<h3>Comparison with the best setting</h3>\n"
            + "<p class=note>p_holm is adjusted over every pair tested on this instance (below), "
              "so a row below 0.05 holds at that family-wise error.</p>\n"
            + table(COMPARISON_SHOWN, [[row[c] for c in COMPARISON_SHOWN] for row in comparison],
                    numeric=set(COMPARISON_SHOWN[2:-1]))
            + ("<h3>Every pair, Holm's correction over them</h3>\n"
               + table(PAIRS_SHOWN, [[row[c] for c in PAIRS_SHOWN] for row in pairs],
                       numeric={"u", "p_value", "p_holm", "a12"}) if pairs else "")
            + pictures_section(pictures, key, "Pictures") + "</section>")


def pictures_section(pictures, key, title):
    if isinstance(pictures, Problem):
        if key is not None:
            return ""  # said once, for the whole study
        return (f"<h2>{e(title)}</h2>\n<p id=no-pictures>The pictures are unavailable: "
                f"{e(pictures)}.</p>")
    chosen = [(p, uri) for p, uri in pictures
              if (None if p.file is None else (p.file, p.instance)) == key]
    if not chosen:
        return ""
    images = "\n".join(
        f'<figure><img src="{uri}" alt="{e(p.kind)}"><figcaption>{e(p.kind)}</figcaption></figure>'
        for p, uri in chosen)
    heading = "h2" if key is None else "h3"
    return f"<{heading}>{e(title)}</{heading}>\n{images}\n"


def problems_section(rows):
    columns = ["setting", "file", "instance", "repetition", "clock", "status", "problem"]
    troubled = [[row.get(c) or ("s1" if c == "setting" else "") for c in columns]
                for row in rows if row.get("status") in ("failed", "interrupted")]
    unrun = sum(row.get("status") == "not run" for row in rows)
    note = f"<p>{unrun} run(s) were not started.</p>\n" if unrun else ""
    heading = "Runs that failed or were interrupted"
    if not troubled:
        return f"<h2>{heading}</h2>\n<p id=problems>None failed or was interrupted.</p>\n{note}"
    if len(troubled) > REPRODUCE_SHOWN:  # the page stays small however many runs went wrong
        note += (f"<p>The first {REPRODUCE_SHOWN} of {len(troubled)} are shown; runs.csv holds "
                 "them all (status failed or interrupted, column problem).</p>\n")
    return (f"<h2>{heading}</h2>\n"
            + table(columns, troubled[:REPRODUCE_SHOWN], "problems",
                    numeric={"instance", "repetition", "clock"})
            + note)


REPRODUCE_NAME = "reproduce.csv"
REPRODUCE_COLUMNS = ["setting", "file", "repetition", "clock", "command"]
# The page lists this many reproducing commands at most; all of them are in reproduce.csv.
REPRODUCE_SHOWN = 200


def copies(result_dir):
    """The experiment's own copies of its inputs, which reproducing commands use: (file name ->
    inputs/N.txt, program name -> inputs/programs/NAME, the parameter file's copy), or None
    when the result directory has no record of them."""
    try:
        state = json.loads((result_dir / "experiment.json").read_text(encoding="utf-8"))
        files = {name: f"inputs/{number}.txt" for number, name in enumerate(state["files"], 1)}
        programs = {name: f"inputs/programs/{name}" for name in state["programs"]}
        return files, programs, state.get("parameter_place")
    except (OSError, ValueError, TypeError, KeyError):
        return None


def reproduce_lines(result_dir, result, rows):
    own = copies(result_dir)
    programs = {s.label: s.program_path or s.program for s in result.settings}
    runs = {}
    for row in rows:
        if row.get("status") != "not run" and row.get("clock"):
            runs.setdefault((row.get("setting") or "s1", row.get("run", "")), row)
    lines = []
    for (setting, _), row in runs.items():
        program = programs.get(setting) or row.get("program") or "knapsack"
        if own is not None:
            files, copied, parameter_place = own
            row = dict(row, file=files.get(row.get("file", ""), row.get("file", "")))
            program = copied.get(row.get("program") or "knapsack", program)
            words = shlex.split(row.get("options", ""))
            place = options.parameter_place(words)
            if parameter_place is not None and place is not None:
                words[place] = "@../inputs/parameters"
                row["options"] = shlex.join(words)
        lines.append([setting, row.get("file", ""), row.get("repetition", ""),
                      row.get("clock", ""), reproduce_command(row, program)])
    return lines, own is not None


def reproduce_section(result_dir, result, rows):
    lines, from_copies = reproduce_lines(result_dir, result, rows)
    whole_file.write(result_dir / REPRODUCE_NAME, csv_text(REPRODUCE_COLUMNS, lines))
    where = ("From the result directory, each command runs the study's own copy of the program "
             "on its copy of the file (under inputs/)" if from_copies else
             "From the folder the study was started in, each command runs the program again")
    shown = lines[:REPRODUCE_SHOWN]
    more = (f" The page shows the first {len(shown)}; all {len(lines)} are in "
            f'<a href="{REPRODUCE_NAME}">{REPRODUCE_NAME}</a>.' if len(lines) > len(shown) else
            f' They are also in <a href="{REPRODUCE_NAME}">{REPRODUCE_NAME}</a>.')
    return ("<h2>Reproducing a run</h2>\n<p class=note>" + where + " with the run's clock "
            "second and options; its output equals <code>runs/&lt;run&gt;/stdout</code> byte for "
            "byte." + more + "</p>\n"
            "<details><summary>" + f"{len(lines)} run(s)" + "</summary>\n"
            + table(REPRODUCE_COLUMNS, shown, "reproduce", numeric={"repetition", "clock"})
            + "</details>\n")


def csv_text(columns, lines):
    stream = io.StringIO()
    writer = csv.writer(stream, lineterminator="\n")
    writer.writerow(columns)
    writer.writerows(lines)
    return stream.getvalue()


def reproduce_command(row, program):
    # The program runs inside the new folder: a relative path to it gains one step up.
    if "/" in program and not program.startswith("/"):
        program = "../" + program
    folder = shlex.quote(f"again-{row.get('run') or row.get('repetition', '')}")
    return (f"mkdir {folder} && cp {shlex.quote(row.get('file', ''))} {folder}/podaci.txt && "
            f"cd {folder} && FAKETIME_FMT=%s faketime -f {shlex.quote(row.get('clock', ''))} "
            f"{shlex.quote(program)} {quoted_words(row.get('options', ''))}".rstrip())


def quoted_words(options):
    """The recorded options, every word quoted again: a tampered cell stays words, never shell
    code; one that is not shell words at all is one word."""
    try:
        words = shlex.split(options)
    except ValueError:
        words = [options]
    return shlex.join(words)


# --- the command --------------------------------------------------------------------------------

def main():
    parser = Parser(prog="knapsack-report", description=__doc__)
    parser.add_argument("directory", metavar="DIR", help="the result directory of a study")
    arguments = parser.parse_args()
    print(write_report(Path(arguments.directory)))
    return 0


def run():
    """The command: its exit status for every end, never a traceback."""
    run_command("knapsack-report", main, [
        (InputError, EXIT_BAD_INPUT, str),
        # The tables were read before: this is the page.
        (OSError, EXIT_CANNOT_WRITE, cannot_write),
    ])
