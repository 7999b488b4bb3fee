"""What --resume trusts, checked before it changes anything: the record (experiment.json) names
the folders a resume empties and the runs write into, so every value must be one the experiment
itself wrote, and the result directory's own folders must be its own, not links out of it."""

import re
import shutil

from .grid import NAME, PROGRAM_NAME
from .mkp_file import REFERENCE_KINDS
from .seconds import LAST_SECOND

FIELDS = {"files", "settings", "varied", "programs", "jobs", "optima", "parameter_place"}
OPTIONAL_FIELDS = {"compress": bool, "counted": bool, "calibrated": bool, "groups": dict,
                   "self_counted": list, "targets": (str, type(None)), "budget": (int, type(None)),
                   "budgets": (list, type(None)), "mkp": bool, "references": list}
SETTING_FIELDS = {"label", "program", "words", "values"}
OPTIONAL_SETTING_FIELDS = {"name": str, "own": list, "control": bool, "limits": dict}
LARGEST_BUDGET = 10**15  # evaluations: far past what a study of 10^6 runs could spend
FOLDER_NAME = re.compile(r"[A-Za-z0-9._-]+")
OWN_FOLDERS = ("inputs", "runs")
LARGEST_OPTIMUM = 2**63  # 1,000,000 values of 32 bits sum to less


class BadRecord(Exception):
    """The result directory is not as an experiment left it; the message says where."""


class _Wrong(Exception):
    pass


def check(state, path, run_names, max_runs):
    """Raises BadRecord naming the first value of the record that the experiment cannot have
    written. run_names(files, labels, repetitions) gives the folder names it gives its runs."""
    try:
        _check(state, run_names, max_runs)
    except _Wrong as wrong:
        raise BadRecord(f"{path}: not the record of an experiment: {wrong}; nothing was "
                        "changed") from None


def check_folders(output):
    """The folders a resume writes into (a run's work-<name> among them) are the directory's own."""
    for path in [output / name for name in OWN_FOLDERS] + sorted(output.glob("work-*")):
        if path.is_symlink():
            raise BadRecord(f"{path}: a symbolic link, not the result directory's own folder; "
                            "nothing was changed")


def empty_run_folder(folder):
    """Removes what an unfinished run left in its folder; a link there is removed, not followed."""
    if folder.is_symlink():
        folder.unlink()
    else:
        shutil.rmtree(folder, ignore_errors=True)


def _need(condition, what):
    if not condition:
        raise _Wrong(what)


def _whole(value, low, high):
    return type(value) is int and low <= value <= high


def _texts(values):
    return type(values) is list and all(type(v) is str for v in values)


def _plain_folder(name):
    return type(name) is str and FOLDER_NAME.fullmatch(name) is not None and name not in (".", "..")


def _fields(record, required, optional, where):
    _need(type(record) is dict and required <= set(record) <= required | set(optional)
          and all(type(record[name]) in (kind if type(kind) is tuple else (kind,))
                  for name, kind in optional.items() if name in record),
          f"{where}its fields are not {', '.join(sorted(required))} (and {', '.join(optional)})")


def _check(state, run_names, max_runs):
    _fields(state, FIELDS, OPTIONAL_FIELDS, "")
    files, programs, varied = state["files"], state["programs"], state["varied"]
    _need(_texts(files) and 1 <= len(files) <= max_runs, "files: not a list of file names")
    _need(type(programs) is dict and programs and all(
        PROGRAM_NAME.fullmatch(n) and type(p) is str for n, p in programs.items()),
        "programs: not program names with their places")
    _need(_texts(varied) and all(NAME.fullmatch(n) for n in varied)
          and len(set(varied)) == len(varied), "varied: not a list of option names")
    labels = _check_settings(state["settings"], programs, varied, state["parameter_place"],
                             max_runs)
    _check_jobs(state["jobs"], files, labels, run_names, max_runs)
    _check_optima(state["optima"], files)
    _check_references(state.get("references", []), files)
    _check_budgets(state, files, labels)


def _check_budgets(state, files, labels):
    """The anytime measures' part of the record: the budget, the budgets, the groups, the
    self-counting settings and every setting's generation limits per file."""
    budget = state.get("budget")
    _need(budget is None or _whole(budget, 1, LARGEST_BUDGET), f"budget: {budget!r} is out of range")
    budgets = state.get("budgets")
    _need(budgets is None or (len(budgets) <= len(labels) * 1000
                              and all(_whole(b, 1, LARGEST_BUDGET) for b in budgets)),
          "budgets: not a list of evaluation budgets")
    _need(all(type(f) is str and type(g) is str for f, g in state.get("groups", {}).items()),
          "groups: not instance files with their groups")
    _need(all(label in labels for label in state.get("self_counted", [])),
          "self_counted: not settings of the study")
    for number, setting in enumerate(state["settings"], 1):
        limits = setting.get("limits", {})
        _need(all(type(f) is str and f.isdigit() and 1 <= int(f) <= len(files)
                  and _whole(limit, 0, 2**32 - 1) for f, limit in limits.items()),
              f"setting {number}: limits: not generation limits of its files")


def _check_settings(settings, programs, varied, place, max_runs):
    _need(type(settings) is list and 1 <= len(settings) <= max_runs, "settings: not a list")
    labels = []
    for number, setting in enumerate(settings, 1):
        where = f"setting {number}"
        _fields(setting, SETTING_FIELDS, OPTIONAL_SETTING_FIELDS, f"{where}: ")
        _need(_texts(setting.get("own", [])), f"{where}: own: not a list of option words")
        _need(_plain_folder(setting["label"]) and setting["label"] not in labels,
              f"{where}: label {setting['label']!r} is not a plain folder name of its own")
        _need(setting["program"] in programs,
              f"{where}: program {setting['program']!r} is not among the programs")
        _need(_texts(setting["words"]), f"{where}: words: not a list of option words")
        values = setting["values"]
        _need(type(values) is dict and all(
            type(n) is str and NAME.fullmatch(n) and type(v) is str for n, v in values.items()),
              f"{where}: values: not option names with their values")
        _need(place is None or (_whole(place, 0, max_runs)
                                and any(word.startswith("@") for word in setting["words"])),
              f"parameter_place: {place!r} is not the place of a parameter file in {where}")
        labels.append(setting["label"])
    return labels


def _check_jobs(jobs, files, labels, run_names, max_runs):
    _need(type(jobs) is list and 1 <= len(jobs) <= max_runs, "jobs: not a list of runs")
    for number, job in enumerate(jobs, 1):
        _need(type(job) is list and len(job) == 5, f"run {number}: not five fields")
        _, second, file_number, repetition, setting = job
        where = f"run {number}"
        _need(_whole(second, 0, LAST_SECOND),
              f"{where}: clock second {second!r} is not a whole number from 0 to {LAST_SECOND}")
        _need(_whole(file_number, 1, len(files)),
              f"{where}: file number {file_number!r} is not one of 1 to {len(files)}")
        _need(_whole(repetition, 1, max_runs),
              f"{where}: repetition {repetition!r} is not a whole number from 1 to {max_runs}")
        _need(type(setting) is str and setting in labels,
              f"{where}: setting {setting!r} is not among the settings")
    repetitions = max(job[3] for job in jobs)
    _need(len(files) * len(labels) * repetitions <= max_runs,
          f"jobs: {len(files)} files x {len(labels)} settings x {repetitions} repetitions are "
          f"more than {max_runs} runs")
    names = run_names(files, labels, repetitions)
    seen = set()
    for number, (name, _, file_number, repetition, setting) in enumerate(jobs, 1):
        expected = names[(file_number, setting, repetition)]
        _need(name == expected, f"run {number}: name {name!r} is not the folder name of its "
                                f"file, setting and repetition ({expected})")
        _need(name not in seen, f"run {number}: name {name!r} is given twice")
        seen.add(name)


def _check_references(references, files):
    seen = set()
    for number, entry in enumerate(references, 1):
        _need(type(entry) is list and len(entry) == 4
              and _whole(entry[0], 1, len(files)) and _whole(entry[1], 1, LARGEST_OPTIMUM)
              and _whole(entry[2], 0, LARGEST_OPTIMUM) and entry[3] in REFERENCE_KINDS
              and tuple(entry[:2]) not in seen,
              f"reference {number}: not a file number, a problem number, a value and what it "
              "is, of its own")
        seen.add(tuple(entry[:2]))


def _check_optima(optima, files):
    _need(type(optima) is list, "optima: not a list")
    seen = set()
    for number, entry in enumerate(optima, 1):
        _need(type(entry) is list and len(entry) == 3
              and _whole(entry[0], 1, len(files)) and _whole(entry[1], 1, LARGEST_OPTIMUM)
              and _whole(entry[2], -LARGEST_OPTIMUM, LARGEST_OPTIMUM)
              and tuple(entry[:2]) not in seen,
              f"optimum {number}: not a file number, an instance number and a value of its own")
        seen.add(tuple(entry[:2]))
