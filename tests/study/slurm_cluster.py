"""A single-node Slurm cluster of a test's own on localhost: munged with its own key and socket,
slurmctld and slurmd with a slurm.conf written here, their ports free ones and every file under
one temporary folder, so runs of the suite side by side never meet. Stopped by the pid files,
whatever happened.

The node runs in a mount namespace of its own, where the folder `read_only` (under the cluster's
folder) is mounted read-only: a directory the submitting machine writes but a node cannot, as on a
cluster whose nodes do not share it."""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
from pathlib import Path

DAEMONS = ("munged", "slurmctld", "slurmd")
CPUS = 4
START_WAIT = 60  # seconds for the node to come up idle


class Unavailable(Exception):
    """Why this machine cannot start a cluster of its own (the tests are then skipped)."""


def missing():
    """What keeps a cluster from starting here, or None."""
    if os.geteuid() != 0:
        return "not root: slurmd runs jobs as their users, which only root can do"
    absent = [name for name in (*DAEMONS, "sbatch", "squeue", "scancel", "sinfo", "unshare")
              if shutil.which(name) is None and not Path("/usr/sbin", name).exists()]
    if absent:
        return f"{', '.join(absent)} not installed (apt-get install slurm-wlm munge)"
    if subprocess.run(["unshare", "--mount", "true"], capture_output=True).returncode != 0:
        return "no mount namespace may be made here (the node's read-only folder needs one)"
    return None


def free_ports(count):
    """Ports nothing listens on now; held together so they differ."""
    sockets = [socket.socket() for _ in range(count)]
    try:
        for held in sockets:
            held.bind(("127.0.0.1", 0))
        return [held.getsockname()[1] for held in sockets]
    finally:
        for held in sockets:
            held.close()


def daemon(name):
    return shutil.which(name) or f"/usr/sbin/{name}"


class Cluster:
    def __init__(self):
        self.dir = Path(tempfile.mkdtemp(prefix="knapsack_slurm_"))
        self.name = f"k{os.getpid()}"  # the node's and the cluster's name: one per test run
        self.read_only = self.dir / "read_only"
        self.conf = self.dir / "slurm.conf"
        self.socket = self.dir / "munge" / "socket"
        self.started = []  # pid files of the daemons started so far

    @property
    def environment(self):
        """What the client commands (sbatch, squeue, scancel, sinfo) need to reach this cluster."""
        return {"SLURM_CONF": str(self.conf)}

    def start(self):
        try:
            self._start_munge()
            self._write_configuration()
            self._start("slurmctld", [daemon("slurmctld"), "-f", str(self.conf), "-c", "-i"],
                        self.dir / "slurmctld.pid")
            self.read_only.mkdir()
            node = (f"mount --bind -o ro '{self.read_only}' '{self.read_only}' && "
                    f"exec '{daemon('slurmd')}' -f '{self.conf}' -N {self.name}")
            self._start("slurmd", ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                                   node], self.dir / "slurmd.pid")
            self._watch()
            self._wait_idle()
        except BaseException:
            self.stop()
            raise

    def stop_controller(self):
        """slurmctld gone, as on a controller that crashed or is down for maintenance: the node
        goes on with its jobs."""
        stop_pid(self.dir / "slurmctld.pid")

    def start_controller(self):
        """slurmctld back, with the jobs it kept in its state folder."""
        self._start("slurmctld", [daemon("slurmctld"), "-f", str(self.conf), "-i"],
                    self.dir / "slurmctld.pid")

    def _start_munge(self):
        folder = self.socket.parent
        folder.mkdir(mode=0o700)
        key = folder / "key"
        key.write_bytes(os.urandom(1024))
        key.chmod(0o400)
        self._start("munged", [daemon("munged"), "--force", f"--socket={self.socket}",
                               f"--key-file={key}", f"--pid-file={folder / 'pid'}",
                               f"--log-file={folder / 'log'}", f"--seed-file={folder / 'seed'}"],
                    folder / "pid")

    def _write_configuration(self):
        controller, node = free_ports(2)
        state, spool = self.dir / "state", self.dir / "spool"
        state.mkdir()
        spool.mkdir()
        self.conf.write_text(f"""ClusterName={self.name}
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort={controller}
SlurmdPort={node}
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket={self.socket}
StateSaveLocation={state}
SlurmdSpoolDir={spool}/%n
SlurmctldPidFile={self.dir}/slurmctld.pid
SlurmdPidFile={self.dir}/slurmd.pid
SlurmctldLogFile={self.dir}/slurmctld.log
SlurmdLogFile={self.dir}/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
ReturnToService=2
SlurmdParameters=config_overrides
KillWait=2
MinJobAge=600
InactiveLimit=0
NodeName={self.name} NodeHostname=localhost NodeAddr=127.0.0.1 Port={node} CPUs={CPUS} State=UNKNOWN
PartitionName=main Nodes={self.name} Default=YES MaxTime=INFINITE State=UP
PartitionName=other Nodes={self.name} MaxTime=INFINITE State=UP
""")

    def _start(self, name, command, pid_file):
        log = open(self.dir / f"{name}.out", "ab")
        with log:
            result = subprocess.run(command, stdout=log, stderr=log, stdin=subprocess.DEVNULL,
                                    env={**os.environ, **self.environment}, timeout=30)
        if pid_file not in self.started:
            self.started.append(pid_file)
        if result.returncode != 0:
            raise Unavailable(f"{name} did not start (status {result.returncode}): "
                              f"{self.log_tail(name)}")
        deadline = time.monotonic() + 10
        while not pid_file.exists() and time.monotonic() < deadline:
            time.sleep(0.05)
        if not pid_file.exists():
            raise Unavailable(f"{name} wrote no pid file: {self.log_tail(name)}")

    def _watch(self):
        """A watcher in a session of its own: should the test be killed outright (a time-out),
        it stops the daemons by their pid files all the same once the test is gone."""
        pid_files = " ".join(f"'{path}'" for path in self.started)
        script = (f"while kill -0 {os.getpid()} 2>/dev/null; do sleep 1; done; "
                  f"for f in {pid_files}; do kill $(cat \"$f\") 2>/dev/null; done; sleep 5; "
                  f"for f in {pid_files}; do kill -9 $(cat \"$f\") 2>/dev/null; done; "
                  f"rm -rf '{self.dir}'")
        self.watcher = subprocess.Popen(["sh", "-c", script], start_new_session=True,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def log_tail(self, name):
        log = self.dir / "munge" / "log" if name == "munged" else self.dir / f"{name}.log"
        lines = []
        for path in (self.dir / f"{name}.out", log):
            if path.exists():
                lines += path.read_text(errors="replace").splitlines()[-5:]
        return " | ".join(lines)

    def client(self, *words):
        return subprocess.run(words, capture_output=True, text=True, timeout=30,
                              env={**os.environ, **self.environment})

    def _wait_idle(self):
        deadline = time.monotonic() + START_WAIT
        state = ""
        while time.monotonic() < deadline:
            # One line per partition the node is in.
            listed = self.client("sinfo", "-h", "-N", "-o", "%T").stdout
            state = " ".join(sorted(set(listed.split())))
            if state == "idle":
                return
            time.sleep(0.2)
        raise Unavailable(f"the node is {state or 'unknown'}, not idle, after {START_WAIT} s: "
                          f"{self.log_tail('slurmd')} {self.log_tail('slurmctld')}")

    def _stop_stray_steps(self):
        """A job step still ending when its slurmd stopped waits for it ever after: the steps of
        this cluster (their environment names its slurm.conf) are ended by their ids."""
        mark = f"SLURM_CONF={self.conf}".encode()
        for entry in Path("/proc").iterdir():
            try:
                if (entry.name.isdigit() and (entry / "comm").read_text().strip() == "slurmstepd"
                        and mark in (entry / "environ").read_bytes().split(b"\0")):
                    os.kill(int(entry.name), signal.SIGKILL)
            except OSError:
                pass

    def _cancel_all(self):
        try:
            jobs = {line.split()[0].split("_")[0] for line in self.jobs()}
            if jobs:
                self.client("scancel", *jobs)
            deadline = time.monotonic() + 30
            while self.jobs() and time.monotonic() < deadline:
                time.sleep(0.2)
        except (OSError, subprocess.TimeoutExpired):
            pass  # the controller is not there to ask

    def jobs(self):
        """The jobs still queued or running, as squeue lists them (id and state)."""
        listed = self.client("squeue", "-h", "-o", "%i %T")
        return listed.stdout.split("\n")[:-1]

    def stop(self):
        """Cancels what is still queued or running (a job step would outlive its slurmd), then
        stops every daemon started, the last first, and waits for it to end."""
        if self.started:
            self._cancel_all()
        for pid_file in reversed(self.started):
            stop_pid(pid_file)
        self.started = []
        self._stop_stray_steps()
        shutil.rmtree(self.dir, ignore_errors=True)
        if getattr(self, "watcher", None) is not None:
            self.watcher.kill()
            self.watcher.wait()


def stop_pid(pid_file):
    """Ends the daemon of the pid file, outright where it will not end in 15 s."""
    try:
        pid = int(pid_file.read_text().split()[0])
    except (OSError, ValueError, IndexError):
        return
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + 15
    while alive(pid) and time.monotonic() < deadline:
        time.sleep(0.05)
    if alive(pid):
        os.kill(pid, signal.SIGKILL)


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A child of ours that ended but was not reaped still answers; so does a zombie.
    try:
        return Path(f"/proc/{pid}/stat").read_text().split(") ")[1][0] != "Z"
    except (OSError, IndexError):
        return False
