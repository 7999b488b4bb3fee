"""Option checks by the program itself, once per setting, before anything runs.

The program answers help and option problems before it opens podaci.txt: run without one, a
program that names podaci.txt has taken its options. A value it only refuses when an instance
starts (`Exception:` as its first line) shows on a one-item instance, stopped after that line."""

import os
import select
import signal
import subprocess
import tempfile
from pathlib import Path

from . import options

ANSWER_WAIT = 30  # seconds a check run may take
COPY = "parameters"  # the check's copy of a parameter file named by an absolute path or ..
ONE_ITEM = "1 1\n1 1\n0 0\n"
SHOWN_LINES = 5


def refusals(settings, programs, parameter):
    """The settings whose options the programs refuse, each with the program's message:
    [(setting, message)]."""
    found = []
    with tempfile.TemporaryDirectory(prefix="knapsack-experiment-check-") as scratch:
        empty, one_item = Path(scratch, "empty"), Path(scratch, "one-item")
        for folder in (empty, one_item):
            folder.mkdir()
        (one_item / "podaci.txt").write_text(ONE_ITEM)
        for setting in settings:
            words = check_words(setting.words, parameter, (empty, one_item))
            command = [str(programs[setting.program]), *words]
            message = without_instances(command, empty) or first_line_refusal(command, one_item)
            if message and parameter is not None:  # named as typed, not as the check's copy
                message = message.replace(str(empty / COPY), setting.words[parameter[0]][1:])
            if message:
                found.append((setting, message))
    return found


def misreadings(settings, kinds, reader, parameter):
    """The settings whose words the program would read as other values than written, with what
    it reads: [(setting, [problem])]. `kinds` gives each program's option table, None where it
    is not known (nothing can be asked then)."""
    found = []
    with tempfile.TemporaryDirectory(prefix="knapsack-experiment-reading-") as scratch:
        for setting in settings:
            if kinds.get(setting.program) is None:
                continue
            words = check_words(setting.words, parameter, (Path(scratch),))
            problems = options.misread(options.read_words(reader, kinds[setting.program], words,
                                                          scratch))
            if problems:
                found.append((setting, problems))
    return found


def given_in_parameter_file(reader, kind, word, parameter):
    """The options (letter, name) the parameter file gives, as the program reads it."""
    with tempfile.TemporaryDirectory(prefix="knapsack-experiment-reading-") as scratch:
        words = check_words([word], (0, parameter[1]), (Path(scratch),))
        readings = options.read_words(reader, kind, words, scratch)
    return {(r.letter, r.name) for r in readings if r.how != "default"}


def check_words(words, parameter, folders):
    """The words with a copy of the parameter file where the check run finds it (the file itself
    may be a pipe, read already), under the name typed when it is a plain relative one, so the
    program's messages name it as a direct run does."""
    if parameter is None:
        return words
    place, content = options.parameter_place(words), parameter[1]
    if place is None:
        return words
    name = words[place][1:]
    relative = Path(name)
    if relative.is_absolute() or ".." in relative.parts or not relative.parts:
        copy = folders[0] / COPY
        copy.write_bytes(content)
        return words[:place] + ["@" + str(copy)] + words[place + 1 :]
    for folder in folders:
        (folder / relative).parent.mkdir(parents=True, exist_ok=True)
        (folder / relative).write_bytes(content)
    return words


def without_instances(command, folder):
    try:
        result = subprocess.run(command, cwd=folder, capture_output=True, timeout=ANSWER_WAIT,
                                stdin=subprocess.DEVNULL, start_new_session=True)
    except subprocess.TimeoutExpired:
        return f"the program gave no answer to its options within {ANSWER_WAIT} s"
    except OSError as error:
        return f"cannot run the program: {error.strerror}"
    answer = (result.stdout + result.stderr).decode("cp1250", errors="replace")
    if "podaci.txt" in answer:
        return None
    lines = [line.rstrip() for line in answer.splitlines() if line.strip()]
    if not lines:
        return f"the program ended with status {result.returncode} and said nothing"
    more = ["..."] if len(lines) > SHOWN_LINES else []
    return "\n  ".join(lines[:SHOWN_LINES] + more)


def first_line_refusal(command, folder):
    process = subprocess.Popen(command, cwd=folder, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        ready, _, _ = select.select([process.stdout], [], [], ANSWER_WAIT)
        line = process.stdout.readline().decode("cp1250", errors="replace").strip() if ready else ""
    finally:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.stdout.close()
        process.wait()
    return line if line.startswith("Exception:") else None
