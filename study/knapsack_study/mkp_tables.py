"""The MKP study's own table (mkp.csv): per setting and problem the runs' gaps to the LP bound and
to the reference value, and how many runs reach or beat that value; over the study, per setting,
the mean gap and the problems reached. The ranking and the tests (comparison.csv) compare the
final values, which order the runs of a problem as its gaps do; no optimum is known, and these
tables never call the bound or the reference one."""

import statistics as stats
from pathlib import Path

from . import whole_file
from .statistics import read_table

MKP_TABLE = "mkp.csv"
COLUMNS = ["setting", "file", "instance", "finished", "infeasible", "lp_bound",
           "lp_gap_best", "lp_gap_median", "lp_gap_mean", "lp_gap_worst", "reference",
           "reference_kind", "reference_gap_mean", "reached_reference"]


def is_mkp(result_dir):
    columns, _ = read_table(Path(result_dir) / "runs.csv")
    return "lp_gap_percent" in columns


def problem_rows(rows):
    """Per (setting, file, instance) in the runs' order: the row of mkp.csv."""
    groups = {}
    for row in rows:
        groups.setdefault((row["setting"], row["file"], row["instance"]), []).append(row)
    return [problem_row(key, members) for key, members in groups.items()]


def problem_row(key, members):
    finished = [r for r in members if r["status"] == "ok"]
    gaps = [float(r["lp_gap_percent"]) for r in finished if r["lp_gap_percent"]]
    to_reference = [float(r["reference_gap_percent"]) for r in finished
                    if r["reference_gap_percent"]]
    first = next((r for r in members if r.get("reference") or r.get("lp_bound")), members[0])
    reference = first.get("reference", "")
    return {
        "setting": key[0], "file": key[1], "instance": key[2], "finished": len(finished),
        "infeasible": sum(r["feasible"] == "no" for r in finished),
        "lp_bound": first.get("lp_bound", ""),
        "lp_gap_best": shown(min(gaps, default=None)),
        "lp_gap_median": shown(stats.median(gaps) if gaps else None),
        "lp_gap_mean": shown(stats.fmean(gaps) if gaps else None),
        "lp_gap_worst": shown(max(gaps, default=None)),
        "reference": reference, "reference_kind": first.get("reference_kind", ""),
        "reference_gap_mean": shown(stats.fmean(to_reference) if to_reference else None),
        "reached_reference": (sum(r["best_value"] != "" and int(r["best_value"]) >= int(reference)
                                  for r in finished) if reference else ""),
    }


def shown(value):
    return "" if value is None else f"{value:.6f}"


def setting_rows(problems, labels):
    """Per setting over the problems: the mean of the mean gaps to the LP bound, the problems
    whose median run reaches the reference value, the share of runs that reach it."""
    out = []
    for label in labels:
        mine = [p for p in problems if p["setting"] == label and p["lp_gap_mean"]]
        known = [p for p in mine if p["reference"]]
        runs = sum(p["finished"] for p in known)
        out.append({
            "setting": label, "problems": len(mine),
            "lp_gap_mean": shown(stats.fmean(float(p["lp_gap_mean"]) for p in mine)
                                 if mine else None),
            "with_reference": len(known),
            "median_reaches": sum(2 * p["reached_reference"] >= p["finished"] + 1
                                  for p in known if p["finished"]),
            "runs_reaching": f"{sum(p['reached_reference'] for p in known)}/{runs}",
        })
    return out


def write_table(result_dir, labels):
    """Writes mkp.csv; returns its per-setting lines for the terminal."""
    _, rows = read_table(Path(result_dir) / "runs.csv")
    problems = problem_rows(rows)
    whole_file.write_csv(Path(result_dir) / MKP_TABLE, COLUMNS, problems)
    return setting_rows(problems, labels)


def terminal_text(summary, kinds, names):
    """`names`: each setting's label as the ranking shows it."""
    lines = ["Against the LP bound (an upper bound) and the reference values"
             + (f" ({'; '.join(kinds)})" if kinds else " (none known)") + ":"]
    for row in summary:
        lines.append(f"  {names.get(row['setting'], row['setting'])}: mean gap to the LP bound "
                     f"{row['lp_gap_mean'] or '-'} % over {row['problems']} problem(s); median run at or above the reference "
                     f"on {row['median_reaches']} of {row['with_reference']}, runs "
                     f"{row['runs_reaching']}")
    return "\n".join(lines) + "\n"


def reading(rows, key):
    """What an MKP problem's values are compared against, for the page: never an optimum."""
    mine = [r for r in rows if (r["file"], r["instance"]) == key]
    bound = next((r["lp_bound"] for r in mine if r.get("lp_bound")), "")
    reference = next((r for r in mine if r.get("reference")), None)
    known = [f"LP bound {bound}, an upper bound" if bound else "no LP bound"]
    if reference:
        known.append(f"reference value {reference['reference']}: {reference['reference_kind']}")
    return f"No optimum known ({'; '.join(known)})"


def page_section(rows, names, table, escape):
    """The page's section of the gaps to the LP bound and the reference values; `names`: each
    setting's label with what the ranking shows of it."""
    summary = setting_rows(problem_rows(rows), list(names))
    kinds = sorted({r["reference_kind"] for r in rows if r.get("reference_kind")})
    columns = ["setting", "options", "problems", "lp_gap_mean", "with_reference",
               "median_reaches", "runs_reaching"]
    for row in summary:
        row["options"] = names[row["setting"]]
    return ("<h2>Against the LP bound and the reference values</h2>\n"
            "<p class=note>The gap to the LP bound is 100 (LP − value) / LP, the literature's "
            "measure; the bound is the LP relaxation's, an upper bound, not an optimum. "
            f"Reference values: {escape('; '.join(kinds) or 'none known')}. median_reaches: "
            "the problems whose median run is at or above the reference value.</p>\n"
            + table(columns, [[row[c] for c in columns] for row in summary], "mkp",
                    numeric=set(columns[2:])))
