"""knapsack-lab on OR-Library's multidimensional problems against Chu and Beasley's GA: one run per
problem, every answer line checked against its file by a reader of its own, the LP bound against
the published one, and per group (m x n x tightness) the average gap to the LP bound beside theirs.
"""

import argparse
import csv
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from . import mkp_file, whole_file
from .command import InputError

TIGHTNESS = {0: "0.25", 1: "0.50", 2: "0.75"}


def read_problems(path):
    """The problems of an OR-Library MKP file as (values, weight rows, capacities), read bounded
    by the lab's rules."""
    return [(p.values, p.rows, p.capacities) for p in mkp_file.read_problems(path)]


def check_answer(line, problem):
    """The answer's value when the line agrees with the problem (bits, value, every load, fit)."""
    values, rows, capacities = problem
    words = line.split()
    if len(words) != 5 + len(rows) or words[0] != "Answer:" or words[2] != "value" \
            or words[4] != "loads":
        raise ValueError(f"not an answer line: {line[:80]}")
    bits = words[1]
    if len(bits) != len(values) or set(bits) - {"0", "1"}:
        raise ValueError("the selection is not one bit per item")
    chosen = [j for j, b in enumerate(bits) if b == "1"]
    value = sum(values[j] for j in chosen)
    loads = [sum(row[j] for j in chosen) for row in rows]
    if int(words[3]) != value:
        raise ValueError(f"value {words[3]} stated, {value} packed")
    if [int(w) for w in words[5:]] != loads:
        raise ValueError("the loads stated are not those packed")
    if any(load > cap for load, cap in zip(loads, capacities)):
        raise ValueError("the selection does not fit")
    return value


def run_one(args, row, problems):
    command = [args.lab, f"--mkp={Path(args.instances) / row['file']}", f"--problem={row['index']}",
               f"--evaluations={args.evaluations}", f"--seed={args.seed}"] + args.lab_args
    started = time.monotonic()
    try:
        done = subprocess.run(command, capture_output=True, text=True, timeout=args.timeout,
                              cwd=tempfile.gettempdir())
    except subprocess.TimeoutExpired:
        return {"problem": row["problem"], "error": f"no answer within {args.timeout} s"}
    except OSError as e:
        return {"problem": row["problem"], "error": f"cannot run {args.lab}: {e.strerror}"}
    seconds = time.monotonic() - started
    lines = done.stdout.splitlines()
    answer = next((l for l in lines if l.startswith("Answer: ")), None)
    bound = next((l for l in lines if l.startswith("LP bound: ")), None)
    if done.returncode != 1 or answer is None or bound is None:
        return {"problem": row["problem"], "error": (done.stdout + done.stderr)[-300:]}
    if answer == "Answer: none":
        return {"problem": row["problem"], "value": None, "lp": float(bound.split()[2]),
                "seconds": seconds}
    problem = problems[row["file"]][int(row["index"]) - 1]
    try:
        value = check_answer(answer, problem)
        lp = float(bound.split()[2])
    except (ValueError, IndexError) as e:
        return {"problem": row["problem"], "error": str(e)}
    return {"problem": row["problem"], "value": value, "lp": lp, "seconds": seconds}


def group_of(name):
    size, index = name.split("-")
    return size, TIGHTNESS[int(index) // 10]


def table(rows, results):
    by_name = {r["problem"]: r for r in results}
    groups = {}
    for row in rows:
        groups.setdefault(group_of(row["problem"]), []).append(row)
    lines = ["| m.n | tightness | problems | gap % (lab) | gap % (Chu-Beasley) | reach or beat |"
             " nothing feasible |",
             "|---|---|---|---|---|---|---|"]
    for (size, tight), members in groups.items():
        ours, theirs, reach, none = [], [], 0, 0
        for row in members:
            result = by_name[row["problem"]]
            lp = float(row["lp_relaxation"])
            cb = int(row["chu_beasley_ga_best"])
            theirs.append(100 * (lp - cb) / lp)
            if result["value"] is None:
                none += 1
                continue
            ours.append(100 * (lp - result["value"]) / lp)
            reach += result["value"] >= cb
        gap = f"{sum(ours) / len(ours):.3f}" if ours else "-"
        lines.append(f"| {size} | {tight} | {len(members)} | {gap} | "
                     f"{sum(theirs) / len(theirs):.3f} | {reach} | {none} |")
    return "\n".join(lines) + "\n"


def parse(argv):
    parser = argparse.ArgumentParser(
        prog="knapsack-mkp-table", description=__doc__.strip(),
        epilog="Options after -- go to knapsack-lab as they are, e.g. "
               "-- --ogranicenje=pohlepni_popravak --udio_upisa=1.")
    parser.add_argument("--lab", required=True, help="the knapsack-lab program")
    parser.add_argument("--instances", required=True,
                        help="folder of the MKP files and reference.csv")
    parser.add_argument("--evaluations", type=int, default=1000000,
                        help="evaluations per run (default 10^6)")
    parser.add_argument("--seed", type=int, default=1, help="seed of every run (default 1)")
    parser.add_argument("--only", default="",
                        help="only the problems whose name starts so, e.g. 5.100")
    parser.add_argument("--jobs", type=int, default=4, help="runs at once (default 4)")
    parser.add_argument("--timeout", type=float, default=600, help="seconds per run")
    parser.add_argument("--out", required=True, help="the Markdown table written")
    parser.add_argument("lab_args", nargs="*", help="options for knapsack-lab")
    return parser.parse_args(argv)


def run(argv=None):
    args = parse(sys.argv[1:] if argv is None else argv)
    try:
        with open(Path(args.instances) / "reference.csv", newline="") as f:
            rows = [r for r in csv.DictReader(f) if r["problem"].startswith(args.only)]
        problems = {name: read_problems(Path(args.instances) / name)
                    for name in sorted({r["file"] for r in rows})}
    except (OSError, InputError, KeyError) as e:
        sys.exit(f"knapsack-mkp-table: cannot read the instances: {e}")
    if not rows:
        sys.exit(f"knapsack-mkp-table: no problem's name starts with {args.only!r}")
    started = time.monotonic()
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = list(pool.map(lambda r: run_one(args, r, problems), rows))
    wall = time.monotonic() - started
    failed = [r for r in results if "error" in r]
    for r in failed:
        print(f"{r['problem']}: {r['error']}", file=sys.stderr)
    if failed:
        sys.exit(f"knapsack-mkp-table: {len(failed)} of {len(results)} runs failed or disagree "
                 "with their file")
    bound_off = [r["problem"] for r, row in zip(results, rows)
                 if abs(r["lp"] - float(row["lp_relaxation"])) > 1e-6 * float(row["lp_relaxation"])]
    reach = sum(r["value"] is not None and r["value"] >= int(row["chu_beasley_ga_best"])
                for r, row in zip(results, rows))
    summary = (f"{len(results)} problems, {args.evaluations} evaluations each, seed {args.seed}, "
               f"lab options: {' '.join(args.lab_args) or '(none)'}; every answer line checked "
               f"against its file; LP bounds off the published ones: {len(bound_off)}; reach or "
               f"beat Chu and Beasley: {reach}; wall {wall:.0f} s with {args.jobs} runs at once, "
               f"{sum(r['seconds'] for r in results):.0f} s of runs.\n\n")
    whole_file.write(args.out, summary + table(rows, results))
    print(summary + table(rows, results), end="")
