"""The runs under GNU parallel: the script each run executes, the parallel command, and stopping
everything on a signal so that what finished is kept and nothing is left running or behind."""

import ctypes
import os
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

from . import bounded, raw, whole_file

# One run on a worker: a folder of its own, work-<name> (the program reads the fixed name
# podaci.txt), and a clock frozen at the run's second, so every instance of the file gets it. The
# folders share no parent that a run would make or remove: a finishing run's removal of a shared
# one could land between another's making of it and of its own folder inside.
# Stopped, it stops the program (faketime then reports it and removes its shared memory) and
# removes what faketime could not, so no folder or shared memory outlives the run. A faketime
# killed outright elsewhere leaves shared memory named after its process number, and a later
# faketime given that number cannot start: the leftover of that number is removed and the run
# started again (the program never ran), at most twice.
RUN_ONE = """#!/bin/sh
second=$1 instance=$2 name=$3 setting=$4 program=$5
top=$PWD dir=$PWD/work-$name child=
finish() {
  if [ -n "$child" ]; then
    rm -f "/dev/shm/faketime_shm_$child" "/dev/shm/sem.faketime_sem_$child"
  fi
  [ -f "$dir.err" ] && cat "$dir.err" >&2
  cd "$top" && rm -rf "$dir" "$dir.pid" "$dir.err"
  exit "$1"
}
stop() {
  if [ -n "$child" ]; then
    kill -TERM $(cat "/proc/$child/task/$child/children" 2>/dev/null) 2>/dev/null ||
      kill -TERM "$child" 2>/dev/null
    wait "$child"
  fi
  finish "$1"
}
trap 'stop 129' HUP
trap 'stop 130' INT
trap 'stop 143' TERM
unset_up() {
  echo "knapsack-experiment: the run could not be set up on $(uname -n): $1" >&2
  finish 70
}
mkdir -p "$dir" && cp "$instance" "$dir/podaci.txt" ||
  unset_up "its folder or its copy of the instance could not be written"
. "$top/inputs/settings/$setting" || unset_up "its settings could not be read"
cd "$dir" || unset_up "its folder could not be entered"
for attempt in 1 2 3; do
  FAKETIME_FMT=%s faketime -f "$second" "$top/inputs/programs/$program" "$@" 2>"$dir.err" &
  child=$!
  echo "$child" > "$dir.pid"
  wait "$child"
  status=$?
  [ "$status" -ne 0 ] && [ "$attempt" -lt 3 ] && grep -q "sem_open: File exists" "$dir.err" ||
    break
  rm -f "/dev/shm/faketime_shm_$child" "/dev/shm/sem.faketime_sem_$child"
done
finish "$status"
"""

# Runs whose program never started, with no output: the run script says so on the error stream
# and ends with 70 (a full disk may leave it unsaid: the run is then failed, and a resume runs it
# again all the same); ssh ends with 255 when it cannot log in to the host.
UNSET_UP, UNSET_UP_MARK = 70, "knapsack-experiment: the run could not be set up"
LOGIN_FAILED = 255

# Parallel runs jobs of its local login (':') in an empty folder of that name inside the result
# directory; the inputs are one level up there.
JOB = "test -d inputs || cd ..; sh inputs/run-one {2} {3} {1} {4} {5}"
STOP_WAIT = 20  # seconds parallel gets to stop its jobs before it is killed


def write_run_script(inputs):
    whole_file.write(inputs / "run-one", RUN_ONE, 0o755)


def never_started(outcome, run_dir):
    """Why a run never started (the tool could not start it: --resume runs it), "" when it left
    no trace, or None when it started."""
    if any(printed(run_dir / name) for name in ("stdout", "stdout.gz")):
        return None
    if outcome is None:
        return ""
    status, _, host, _ = outcome
    if status == LOGIN_FAILED:
        where = "this machine" if host in (":", "") else host
        return f"never started: the login to its host failed ({where}); --resume runs it"
    if status != UNSET_UP:
        return None
    try:
        said = raw.read_text(run_dir / "stderr").splitlines()
    except bounded.TooLarge:
        return None
    # After the words of the command that failed, if any.
    line = next((line for line in said if line.startswith(UNSET_UP_MARK)), None)
    if line is None:
        return None
    return f"never started: {line.removeprefix('knapsack-experiment: ')}; --resume runs it"


def printed(path):
    try:
        return path.stat().st_size > 0
    except OSError:
        return False


def remote_logins(arguments):
    return [login for login in arguments.sshlogin if login.rpartition("/")[2] != ":"]


def parallel_command(output, jobs_file, arguments, workdir):
    command = ["parallel", "--will-cite", "--colsep", "\t", "--joblog", "+joblog",
               "--results", "runs/{1}/"]
    if arguments.jobs or not arguments.sshlogin:
        command += ["-j", str(arguments.jobs or os.cpu_count() or 1)]
    if arguments.sshlogin:
        command += ["--sshlogin", ",".join(arguments.sshlogin), "--wd", workdir]
    if remote_logins(arguments):
        # Remote workers get every input in a directory of their own.
        here = output.resolve()
        command.append("--cleanup")
        for path in sorted(p for p in (output / "inputs").rglob("*") if p.is_file()):
            command += ["--basefile", f"{here}/./{path.relative_to(output)}"]
        if arguments.ssh:
            command += ["--ssh", arguments.ssh]
    if sys.stderr.isatty():
        command.append("--bar")
    return command + [JOB, "::::", jobs_file]


def worker_directory():
    return f"knapsack-experiment-{os.getpid()}-{int(time.time())}"


CLEANUP_WAIT = 60  # seconds the remote hosts get to remove what an interrupt left there


def remove_remote(arguments, workdir):
    """Removes the runs' folder on every remote host, which parallel's cleanup, skipped when it
    is stopped, would have: the inputs it sent there, and runs cut short. The name is the tool's
    own, never outside input."""
    logins = remote_logins(arguments)
    if not logins:
        return None
    command = ["parallel", "--will-cite", "--nonall", "--sshlogin", ",".join(logins)]
    if arguments.ssh:
        command += ["--ssh", arguments.ssh]
    try:
        result = subprocess.run(command + ["rm", "-rf", "--", workdir], capture_output=True,
                                timeout=CLEANUP_WAIT, stdin=subprocess.DEVNULL,
                                start_new_session=True)
    except (OSError, subprocess.TimeoutExpired):
        return f"the remote hosts did not answer within {CLEANUP_WAIT} s"
    return None if result.returncode == 0 else (
        result.stderr.decode(errors="replace").strip() or f"status {result.returncode}")


class Stopper:
    """Turns SIGINT, SIGTERM and SIGHUP into one orderly stop: before the runs it ends the tool
    (Interrupted), during them it asks parallel to stop its jobs; later signals change nothing."""

    SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)

    def __init__(self):
        self.received = None
        self.running = False
        self.parallel = None
        for number in self.SIGNALS:
            signal.signal(number, self.handle)

    def handle(self, number, _frame):
        if self.received is not None:
            return
        self.received = signal.Signals(number).name
        self.received_at = time.monotonic()
        if not self.running:
            raise Interrupted(self.received)
        if self.parallel is not None:
            self.parallel.send_signal(signal.SIGTERM)  # parallel then stops every job it started

    def ignore_from_now(self):
        """Once the tool has done its work a signal has nothing left to stop: it no longer ends the
        tool, whose status stays the one it has (Python's exit would let it kill the tool)."""
        for number in self.SIGNALS:
            signal.signal(number, signal.SIG_IGN)

    def hold(self):
        """From now on a signal no longer ends the tool at once: the runs stop, tables follow."""
        self.running = True

    def run(self, command, cwd):
        """Runs parallel to its end; returns the name of the signal that stopped it, or None."""
        self.running = True
        # A session of its own: a Ctrl-C at the terminal reaches the tool only, which stops
        # parallel in its own way instead of every process at once.
        self.parallel = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL,
                                         start_new_session=True, preexec_fn=stop_with_the_tool)
        if self.received is not None:
            self.parallel.send_signal(signal.SIGTERM)
        while True:
            try:
                self.parallel.wait(timeout=0.5)
                return self.received
            except subprocess.TimeoutExpired:
                if self.received and time.monotonic() - self.received_at > STOP_WAIT:
                    os.killpg(self.parallel.pid, signal.SIGKILL)


PR_SET_PDEATHSIG = 1


def stop_with_the_tool():
    """In parallel's process before it starts: should the tool end without stopping it (killed
    outright), parallel gets SIGTERM and stops its jobs, and --resume can go on."""
    end_with_the_tool(signal.SIGTERM)


def end_with_the_tool(number):
    """The signal this process gets when the tool's process ends, however it ends."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, number)
    except (OSError, AttributeError):
        pass  # not Linux: the process outlives a killed tool


class Interrupted(Exception):
    """A signal arrived before any run started."""


def sweep(output):
    """Removes what runs on this machine left when they were killed outright: their folders, and
    the shared memory of their faketime when that process is gone."""
    for pid_file in output.glob("work-*.pid"):
        try:
            pid = bounded.read(pid_file, bounded.SIDE_FILE, "a run's process number").strip()
        except (OSError, bounded.TooLarge):
            continue
        pid = pid.decode(errors="replace")
        if pid.isdigit() and not is_faketime(pid):
            for name in (f"faketime_shm_{pid}", f"sem.faketime_sem_{pid}"):
                Path("/dev/shm", name).unlink(missing_ok=True)
        pid_file.unlink(missing_ok=True)
    for left in output.glob("work-*"):
        if left.is_dir():
            shutil.rmtree(left, ignore_errors=True)
        else:
            left.unlink(missing_ok=True)
    for folder in output.glob("knapsack-experiment-*"):
        if folder.is_dir():
            shutil.rmtree(folder, ignore_errors=True)


def is_faketime(pid):
    try:
        return b"faketime" in Path(f"/proc/{pid}/cmdline").read_bytes()
    except OSError:
        return False
