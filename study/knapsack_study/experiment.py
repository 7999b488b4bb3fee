"""Repeated runs of the knapsack program on instance files, in parallel, each with its own frozen
clock second; writes a table of every run and a summary per instance."""

import argparse
import csv
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path
from typing import NamedTuple

from .output import InputError, parse_output, read_instances

# The command's own folder: programs and the build's side file are looked up beside it.
HERE = Path(sys.argv[0]).resolve().parent

EXIT_RUNS_FAILED, EXIT_BAD_INPUT, EXIT_USAGE, EXIT_UNAVAILABLE, EXIT_CANNOT_WRITE = 3, 2, 64, 69, 73
NORMAL_STATUS = 1  # the program ends every normal run with 1
# The program reads no more of a parameter file than this; a longer copy still fails as it would.
PARAMETER_FILE_LIMIT = 1024 * 1024
BUILT_PROGRAMS = "built-programs"

RUN_COLUMNS = [
    "file", "instance", "repetition", "run", "clock", "host", "options", "status", "generations",
    "stop", "best_value", "best_weight", "capacity", "feasible", "best_seen", "optimum",
    "gap_percent", "problem",
]
SUMMARY_COLUMNS = [
    "file", "instance", "runs", "failed", "optimum", "reached_optimum", "gap_best", "gap_median",
    "gap_mean", "gap_worst", "infeasible",
]

# One repetition on a worker: a directory of its own (the program reads the fixed name
# podaci.txt) and a clock frozen at the run's second, so every instance of the file gets it.
RUN_ONE = """#!/bin/sh
second=$1 instance=$2 top=$PWD
dir=$(mktemp -d) || exit 70
cp "$instance" "$dir/podaci.txt" || exit 70
cd "$dir" && FAKETIME_FMT=%s faketime -f "$second" "$top/inputs/knapsack" {options}
status=$?
cd "$top" && rm -rf "$dir"
exit $status
"""


class Usage(Exception):
    pass


class Unavailable(Exception):
    pass


class Parser(argparse.ArgumentParser):
    def error(self, message):
        raise Usage(message)


def command_line():
    parser = Parser(
        prog="knapsack-experiment",
        usage="%(prog)s [options] FILE... [-- KNAPSACK-OPTIONS...]",
        description=__doc__,
    )
    parser.add_argument("files", nargs="+", metavar="FILE",
                        help="instance files (podaci.txt format)")
    parser.add_argument("-r", "--repetitions", type=positive, default=10, help="runs per file (10)")
    parser.add_argument("-j", "--jobs", type=positive, help="parallel runs (default: the cores)")
    parser.add_argument("-o", "--output", default="experiment",
                        help="result directory (experiment)")
    parser.add_argument("--first-second", type=clock_second,
                        help="clock second of the first run (now)")
    parser.add_argument("--knapsack",
                        help="the program (default: beside this tool, in its build tree, PATH)")
    parser.add_argument("--optimum", help="knapsack-optimum (default: as for --knapsack)")
    parser.add_argument("--no-optimum", action="store_true", help="skip the optimum and the gap")
    parser.add_argument("-S", "--sshlogin", action="append", default=[],
                        help="run on this machine too, GNU parallel's form, e.g. 4/user@host")
    parser.add_argument("--ssh", help="the remote-login command parallel uses (ssh)")
    words = sys.argv[1:]
    split = words.index("--") if "--" in words else len(words)
    arguments = parser.parse_args(words[:split])
    arguments.options = words[split + 1 :]
    return arguments


def positive(text):
    if not text.isdigit() or int(text) < 1:
        raise argparse.ArgumentTypeError(f"not a positive whole number: {text}")
    return int(text)


def clock_second(text):
    # The program seeds with the second truncated to 32 bits; past that, seconds would repeat.
    if not text.isdigit() or int(text) >= 2**32:
        raise argparse.ArgumentTypeError(f"not a clock second from 0 to 4294967295: {text}")
    return int(text)


def find_program(given, name):
    if given:
        if shutil.which(given) is None:
            raise Usage(f"{given}: not an executable program")
        return Path(shutil.which(given)).resolve()
    beside = HERE / name
    if os.access(beside, os.X_OK):
        return beside
    built = built_programs().get(name)
    if built and os.access(built, os.X_OK):
        return Path(built)
    found = shutil.which(name)
    return Path(found).resolve() if found else None


def built_programs():
    """The programs' places in the build tree, from the side file beside its copies of the tools."""
    try:
        lines = (HERE / BUILT_PROGRAMS).read_text().splitlines()
    except OSError:
        return {}  # installed, or run from the source tree
    return dict(line.split("=", 1) for line in lines if "=" in line)


def require(program, package):
    if shutil.which(program) is None:
        raise Unavailable(f"{program} not found: install it with apt-get install {package}")


def parameter_file(options):
    """The place of the program's parameter file among the options (its first @ word) and the
    file's bytes, or (None, None): the runs happen elsewhere, so they read a copy of it."""
    place = next((i for i, word in enumerate(options) if word.startswith("@")), None)
    if place is None:
        return None, None
    name = options[place][1:]
    try:
        with open(name, "rb") as stream:
            return place, stream.read(PARAMETER_FILE_LIMIT + 1)
    except OSError as error:
        raise InputError(f"{name}: cannot read the parameter file: {error.strerror}") from None


def worker_options(options, parameter_place):
    words = [shlex.quote(word) for word in options]
    if parameter_place is not None:
        words[parameter_place] = '"@$top/inputs/parameters"'
    return " ".join(words)


def prepare(arguments, files):
    """The result directory, with everything a worker needs under inputs/."""
    output = Path(arguments.output)
    if output.exists() and any(output.iterdir()):
        raise Usage(f"{output}: exists and is not empty; name another result directory")
    inputs = output / "inputs"
    inputs.mkdir(parents=True, exist_ok=True)
    for number, path in enumerate(files, 1):
        shutil.copyfile(path, inputs / f"{number}.txt")
    shutil.copy2(arguments.knapsack_path, inputs / "knapsack")
    if arguments.parameters is not None:
        (inputs / "parameters").write_bytes(arguments.parameters)
    script = inputs / "run-one"
    script.write_text(
        RUN_ONE.format(options=worker_options(arguments.options, arguments.parameter_place)))
    script.chmod(0o755)
    return output


class Job(NamedTuple):
    """One run: which instance file, which repetition of it, and its clock second."""

    file_number: int
    repetition: int
    second: int

    @property
    def name(self):
        return f"f{self.file_number}-r{self.repetition}"


def schedule(output, file_count, repetitions, first_second):
    """One job line per (file, repetition): run name, clock second, instance copy."""
    jobs = []
    for number in range(1, file_count + 1):
        for repetition in range(1, repetitions + 1):
            jobs.append(Job(number, repetition, first_second + len(jobs)))
    (output / "jobs.tsv").write_text(
        "".join(f"{job.name}\t{job.second}\tinputs/{job.file_number}.txt\n" for job in jobs))
    return jobs


def run_all(output, arguments):
    command = ["parallel", "--will-cite", "--colsep", "\t", "--joblog", "joblog",
               "--results", "runs/{1}/"]
    if arguments.jobs or not arguments.sshlogin:
        command += ["-j", str(arguments.jobs or os.cpu_count() or 1)]
    if arguments.sshlogin:
        # Workers get the program, the script and the instance copies in a directory of their own.
        here = output.resolve()
        command += ["--sshlogin", ",".join(arguments.sshlogin), "--cleanup",
                    "--wd", f"knapsack-experiment-{os.getpid()}-{int(time.time())}"]
        for path in sorted((output / "inputs").iterdir()):
            command += ["--basefile", f"{here}/./inputs/{path.name}"]
        if arguments.ssh:
            command += ["--ssh", arguments.ssh]
    if sys.stderr.isatty():
        command.append("--bar")
    command += ["sh inputs/run-one {2} {3}", "::::", "jobs.tsv"]
    parallel = subprocess.Popen(command, cwd=output, stdout=subprocess.DEVNULL)
    try:
        parallel.wait()
    except KeyboardInterrupt:
        # parallel stops its jobs itself; the tables still get every run, finished or not.
        parallel.wait()
        warn("interrupted: the runs that did not finish are marked so in the tables")


def job_log(output):
    """Exit status, signal and host of every finished job, by its number."""
    path = output / "joblog"
    if not path.exists():
        return {}
    with open(path, newline="") as stream:
        rows = csv.DictReader(stream, delimiter="\t")
        return {int(r["Seq"]): (int(r["Exitval"]), int(r["Signal"]), r["Host"]) for r in rows}


def optima(program, files):
    """Proven optima per (file number, instance), from knapsack-optimum's table."""
    proven = {}
    for number, path in enumerate(files, 1):
        result = subprocess.run([str(program), "--format=csv", path], capture_output=True,
                                text=True)
        if result.returncode not in (0, 3):
            warn(f"knapsack-optimum failed on {path} (status {result.returncode}): "
                 f"{result.stderr.strip() or result.stdout.strip()}; no optimum for it")
            continue
        for row in csv.DictReader(result.stdout.splitlines()):
            if row["status"] == "optimal":
                proven[(number, int(row["instance"]))] = int(row["value"])
    return proven


def run_rows(output, arguments, instances, jobs, proven):
    files = arguments.files
    finished = job_log(output)
    rows = []
    for seq, job in enumerate(jobs, 1):
        run_dir = output / "runs" / job.name
        stdout = read_text(run_dir / "stdout")
        stderr = read_text(run_dir / "stderr").strip()
        status, signal, host = finished.get(seq, (None, 0, ""))
        parsed = parse_output(stdout)
        run_problem = run_failure(status, signal, stderr, parsed.trailer)
        number = job.file_number
        for index, instance in enumerate(instances[number - 1], 1):
            row = {
                "file": files[number - 1], "instance": index, "repetition": job.repetition,
                "run": job.name, "clock": job.second, "host": "local" if host == ":" else host,
                "options": shlex.join(arguments.options),
                "capacity": instance.capacity,
            }
            block = parsed.blocks[index - 1] if index <= len(parsed.blocks) else None
            problem = describe_block(block, instance, row, proven.get((number, index)))
            if block is None and parsed.trailer:
                problem += f": {parsed.trailer}"
            row["problem"] = problem or run_problem
            row["status"] = "failed" if row["problem"] else "ok"
            rows.append(row)
    return rows


def run_failure(status, signal, stderr, trailer):
    if status is None:
        return "the run did not finish"
    if signal:
        return f"killed by signal {signal}"
    # faketime reports a program killed by a signal only on the error stream, and ends with 1.
    caught = [line for line in stderr.splitlines() if line.startswith("Caught ")]
    if caught:
        return f"the program was killed: faketime says {caught[0]!r}"
    if status != NORMAL_STATUS:
        # The run script's shell reports a program killed by a signal as 128 + the signal.
        killed = f" (signal {status - 128})" if status > 128 else ""
        detail = trailer or stderr
        return f"exit status {status}{killed}" + (f": {detail}" if detail else "")
    return ""


def describe_block(block, instance, row, optimum):
    """Fills the row from one instance's output; returns what went wrong, if anything."""
    if block is None:
        return "no output for this instance"
    if block.generations:
        row["generations"] = block.generations[-1].number
        row["best_seen"] = f"{max(g.best for g in block.generations):g}"
    if block.exception:
        return f"Exception: {block.exception}"
    if not block.complete or not block.final:
        return "the output of this instance is cut short"
    row["stop"] = block.stop_reason
    if block.answer is not None:  # knapsack-lab's answer: it must fit and give what it says
        answer = block.answer
        found = answer.selection is not None
        value, weight = instance.decode(answer.selection or "")
        fits = found and len(answer.selection) == len(instance.items) and weight <= instance.capacity
        if found and not (fits and (value, weight) == (answer.value, answer.weight)):
            return (f"the answer {answer.selection} does not fit or does not give its value "
                    f"{answer.value} and weight {answer.weight}")
        row.update(best_value=answer.value, best_weight=answer.weight,
                   feasible="yes" if found else "no")
        if optimum is not None:
            row.update(optimum=optimum, gap_percent=gap(optimum, value))
        return ""
    best = block.final[0]
    if len(best.genes) != len(instance.items):
        return f"the best member has {len(best.genes)} genes for {len(instance.items)} items"
    value, weight = instance.decode(best.genes)
    feasible = weight <= instance.capacity
    fitness = value if feasible else 0
    row.update(best_value=value, best_weight=weight, feasible="yes" if feasible else "no")
    if float(best.fitness) != float(f"{fitness:g}"):
        return f"printed fitness {best.fitness} does not match the decoded {fitness}"
    if optimum is not None:
        row["optimum"] = optimum
        row["gap_percent"] = gap(optimum, fitness)
    return ""


def gap(optimum, fitness):
    if optimum == 0:
        return 0.0 if fitness == 0 else ""
    return round(100.0 * (optimum - fitness) / abs(optimum), 6)


def summary_rows(rows):
    groups = {}
    for row in rows:
        groups.setdefault((row["file"], row["instance"]), []).append(row)
    summary = []
    for (path, index), runs in groups.items():
        done = [r for r in runs if r["status"] == "ok"]
        gaps = [r["gap_percent"] for r in done if r.get("gap_percent", "") != ""]
        optimum = next((r["optimum"] for r in runs if r.get("optimum", "") != ""), "")
        entry = {
            "file": path, "instance": index, "runs": len(runs), "failed": len(runs) - len(done),
            "optimum": optimum, "infeasible": sum(r.get("feasible") == "no" for r in done),
        }
        if gaps:
            entry.update(
                reached_optimum=sum(g == 0 for g in gaps), gap_best=min(gaps),
                gap_median=round(statistics.median(gaps), 6),
                gap_mean=round(statistics.fmean(gaps), 6), gap_worst=max(gaps),
            )
        summary.append(entry)
    return summary


def write_csv(path, columns, rows):
    with open(path, "w", newline="") as stream:
        writer = csv.DictWriter(stream, columns, restval="", lineterminator="\n")
        writer.writeheader()
        writer.writerows(rows)


def show_summary(summary):
    shown = SUMMARY_COLUMNS[2:]
    labels = [f"{entry['file']} #{entry['instance']}" for entry in summary]
    width = max(map(len, labels + ["file #instance"])) + 2
    print(f"{'file #instance':<{width}}" + " ".join(f"{c:>{len(c)}}" for c in shown))
    for label, entry in zip(labels, summary):
        print(f"{label:<{width}}" + " ".join(f"{str(entry.get(c, '')):>{len(c)}}" for c in shown))


def read_text(path):
    try:
        return path.read_text(errors="replace")
    except OSError:
        return ""


def warn(message):
    print(f"knapsack-experiment: {message}", file=sys.stderr)


def locate_programs(arguments):
    arguments.knapsack_path = find_program(arguments.knapsack, "knapsack")
    if arguments.knapsack_path is None:
        raise Unavailable("the knapsack program was not found beside this tool, in its build "
                          "tree or on PATH; name it with --knapsack")
    require("parallel", "parallel")
    require("faketime", "faketime")
    if arguments.no_optimum:
        return None
    optimum = find_program(arguments.optimum, "knapsack-optimum")
    if optimum is None:
        warn("knapsack-optimum not found: the optimum and gap columns stay empty")
    return optimum


def report(output, rows):
    write_csv(output / "runs.csv", RUN_COLUMNS, rows)
    summary = summary_rows(rows)
    write_csv(output / "summary.csv", SUMMARY_COLUMNS, summary)
    show_summary(summary)
    failed = [row for row in rows if row["status"] == "failed"]
    for row in failed:
        warn(f"run failed: {row['file']} instance {row['instance']} repetition "
             f"{row['repetition']} (clock {row['clock']}): {row['problem']}")
    return EXIT_RUNS_FAILED if failed else 0


def main():
    arguments = command_line()
    instances = [read_instances(path) for path in arguments.files]
    arguments.parameter_place, arguments.parameters = parameter_file(arguments.options)
    optimum_program = locate_programs(arguments)
    first = arguments.first_second if arguments.first_second is not None else int(time.time())
    if first + len(arguments.files) * arguments.repetitions > 2**32:
        raise Usage("the clock seconds of the runs would pass 4294967295; start earlier")
    output = prepare(arguments, arguments.files)
    jobs = schedule(output, len(arguments.files), arguments.repetitions, first)
    proven = optima(optimum_program, arguments.files) if optimum_program else {}
    run_all(output, arguments)
    return report(output, run_rows(output, arguments, instances, jobs, proven))


def run():
    """The command: its exit status for every end, never a traceback."""
    try:
        sys.exit(main())
    except Usage as problem:
        print(f"knapsack-experiment: {problem}\nTry knapsack-experiment --help.", file=sys.stderr)
        sys.exit(EXIT_USAGE)
    except InputError as problem:
        print(f"knapsack-experiment: {problem}", file=sys.stderr)
        sys.exit(EXIT_BAD_INPUT)
    except Unavailable as problem:
        print(f"knapsack-experiment: {problem}", file=sys.stderr)
        sys.exit(EXIT_UNAVAILABLE)
    except OSError as error:  # the input files were read before: this is the result directory
        print(f"knapsack-experiment: {error.filename}: cannot write: {error.strerror}",
              file=sys.stderr)
        sys.exit(EXIT_CANNOT_WRITE)
