#!/usr/bin/env bash
# Whole runs of the program side by side with the hand-tuned floor of the shared benchmark kit:
# builds the floor in a scratch folder, runs the kit's four workloads for both, interleaved and
# pinned to one CPU, with the kit's own measuring harness, then the scaling series (ns per
# member-generation as the items and the population grow). Prints tables; never fails on a time,
# but stops at a run that crashes or fails.
#
#   bench/workloads.sh                    needs the kit at ../shared/bench beside the checkout
#   KIT=dir BINARY=file RUNS=5 CPU=1 WORKLOADS=W-pop,W-long SCALING=0 bench/workloads.sh
#   QUICK=1 bench/workloads.sh            a short pass of everything, for a smoke test
#   PATHS=256,portable bench/workloads.sh the vector paths to time (default 512,256,portable)
#
# Every table is printed once per vector path (EO_VECTOR_PATH, see the library's vectorLanes.h):
# the floor runs again beside each, so each path's ratios are paired with it. A path the processor
# lacks is named as not measurable and skipped.
#
# After the table, the "draw limit" ratio of every workload: the program's time divided by (the
# words its run draws x the best time per draw of its own generator in a tight loop, one call per
# draw), both figures from DRAW_TOOL (bench/drawLimit.cpp), the median of per-round ratios. 1.0
# would be a program that does nothing but draw. The last two columns divide by the generator's
# buffered ways instead (runs read from its buffer, coin words compared as it is made), which beat
# one call per draw three to four times but serve only loops that take a whole series of words.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
kit=${KIT:-$root/../shared/bench}
binary=$(realpath "${BINARY:-$root/build/knapsack}")
draw_tool=${DRAW_TOOL:-$root/build/bench/knapsack_draw_limit}
runs=${RUNS:-3}
short_runs=${SHORT_RUNS:-15}
workloads=${WORKLOADS:-W-default,W-pop,W-long,W-huge}
paths=${PATHS:-512,256,portable}
if [ "$(nproc)" -gt 1 ]; then cpu=${CPU:-1}; else cpu=${CPU:-none}; fi
# QUICK: the default workload only, three rounds, a tenth of the generations of the scaling series.
quick=${QUICK:-0}
if [ "$quick" = 1 ]; then runs=3 short_runs=3 workloads=W-default; fi

for tool in /usr/bin/python3 /usr/bin/time hyperfine make g++; do
  command -v "$tool" >/dev/null || { echo "workloads: $tool is missing" >&2; exit 1; }
done
[ -f "$kit/tools/measure.py" ] || { echo "workloads: no benchmark kit at $kit (set KIT)" >&2; exit 1; }
[ -x "$binary" ] || { echo "workloads: no program at $binary (make build first)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -r "$kit" "$scratch/kit"
chmod -R u+w "$scratch/kit"
make -s -C "$scratch/kit" build/limit
cd "$scratch/kit"

pin=()
[ "$cpu" != none ] && pin=(taskset -c "$cpu")

workloads_table() {
  echo "== workloads ($1 path): program against the floor ($runs interleaved rounds, CPU $cpu)"
  local args=(--workloads "$workloads" --runs "$runs" --short-runs "$short_runs"
              --tools limit,project --project-bin "$binary" --md "$scratch/table.md"
              --json "$scratch/table.json")
  [ "$cpu" != none ] && args+=(--cpu "$cpu")
  /usr/bin/python3 tools/measure.py "${args[@]}" >/dev/null
  cat "$scratch/table.md"
  # The table's ratios have one decimal; the targets are set in hundredths.
  /usr/bin/python3 - "$scratch/table.json" <<'EOF'
import json, sys
rows = json.load(open(sys.argv[1]))["results"]
ratios = [f"{r['workload']} {r['ratio_to_limit']:.2f}" for r in rows
          if r["tool"] == "project" and not r["failed"] and r["ratio_to_limit"] is not None]
print()
print("x floor, two decimals: " + ", ".join(ratios))
EOF
}

# The draw-limit ratio of each workload, paired round by round: each round times one whole run of
# the program and, just before or after it (the order alternates), runs DRAW_TOOL, which counts the
# draws of the same run (its seed is the clock's, as in the timed runs) and times the generator, so
# that a shared machine's changes of speed touch both sides of a round alike.
draw_limit() {
  echo
  echo "== draw limit ($1 path): program time / (draws x best time per draw of its generator," \
       "one call per draw), paired by round"
  if [ ! -x "$draw_tool" ]; then
    echo "(no $draw_tool: configure with -DKNAPSACK_BENCHMARKS=ON and build knapsack_draw_limit)"
    return 0
  fi
  echo "| workload | rounds | program time (s) | draws | ns / draw | draws alone (s) |" \
       "draw limit ratio | lowest .. highest | against buffered runs | against coin words |"
  echo "|---|---:|---:|---:|---:|---:|---:|---|---:|---:|"
  local name
  for name in ${workloads//,/ }; do
    /usr/bin/python3 - "$name" "$binary" "$draw_tool" "$scratch/draws-$name" "$runs" "$cpu" <<'EOF'
import os, shutil, statistics, subprocess, sys, time
sys.path.insert(0, "tools")
import measure
name, binary, tool, folder, rounds, cpu = sys.argv[1:7]
if cpu != "none":
    os.sched_setaffinity(0, {int(cpu)})
instance, pop, gens = measure.WORKLOADS[name]
os.makedirs(folder, exist_ok=True)
shutil.copy(instance, os.path.join(folder, "podaci.txt"))
options = [f"-P{pop}", f"-E{gens}", f"-F{gens}", f"-G{gens}", "-H1e18"]


def timed_run():
    start = time.perf_counter()
    status = subprocess.run([binary] + options, cwd=folder, stdout=subprocess.DEVNULL).returncode
    took = time.perf_counter() - start
    # The program ends with status 1 after the last instance, by design.
    if status != 1:
        sys.exit(f"workloads: the program failed with status {status} on {name}")
    return took


def figures():
    done = subprocess.run([tool] + options, cwd=folder, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit(f"workloads: {tool} failed on {name}")
    return {key: float(value) for key, value in
            (line.split() for line in done.stderr.splitlines() if line.strip())}


times, got = [], []
for round in range(int(rounds)):
    if round % 2:
        got.append(figures())
        times.append(timed_run())
    else:
        times.append(timed_run())
        got.append(figures())


def ratios(way):
    return [t / (g["draws"] * g[way] * 1e-9) for t, g in zip(times, got)]


limit = ratios("ns_per_draw")
draws = statistics.median(g["draws"] for g in got)
per_draw = statistics.median(g["ns_per_draw"] for g in got)
print(f"| {name} | {rounds} | {statistics.median(times):.4g} | {draws:.0f} | {per_draw:.3f} "
      f"| {draws * per_draw * 1e-9:.4g} | {statistics.median(limit):.2f} "
      f"| {min(limit):.2f} .. {max(limit):.2f} | {statistics.median(ratios('ns_per_draw_runs')):.2f} "
      f"| {statistics.median(ratios('ns_per_draw_coin_words')):.2f} |")
EOF
  done
}

# Nanoseconds of one run, wall clock; the program reads podaci.txt from its working directory and
# ends with status 1 by design. Any other status is a failed run, which gets no time.
seconds() {
  local start end status=0
  start=$(date +%s%N)
  "${pin[@]}" "$@" >/dev/null 2>&1 || status=$?
  end=$(date +%s%N)
  if [ "$status" -gt 1 ]; then
    echo "workloads: run failed with status $status: $*" >&2
    return 1
  fi
  echo $(( end - start ))
}

# One shape: items, population, generations; prints ns per member-generation of both, the median
# of the rounds, each round running the floor and the program one after the other.
shape() {
  local items=$1 pop=$2 gens=$3 dir="$scratch/w$1" round took floor=() program=()
  mkdir -p "$dir"
  cp "instances/w$items.txt" "$dir/podaci.txt"
  for round in $(seq "$runs"); do
    took=$(seconds build/limit "instances/w$items.txt" "$pop" "$gens") || exit 1
    floor+=("$took")
    took=$(cd "$dir" && seconds "$binary" "-P$pop" "-E$gens" "-F$gens" "-G$gens" -H1e18) || exit 1
    program+=("$took")
  done
  /usr/bin/python3 - "$items" "$pop" "$gens" "${floor[*]}" "${program[*]}" <<'EOF'
import statistics, sys
items, pop, gens = map(int, sys.argv[1:4])
floor, program = ([int(t) for t in arg.split()] for arg in sys.argv[4:6])
per = pop * gens
f, p = statistics.median(floor) / per, statistics.median(program) / per
ratio = statistics.median(b / a for a, b in zip(floor, program))
print(f"| {items} | {pop} | {gens} | {f:.1f} | {p:.1f} | {ratio:.2f} |")
EOF
}

scaling() {
  echo
  echo "== scaling ($1 path): ns per member-generation, whole runs (start-up and the initial" \
       "population included)"
  echo "| items | population | generations | floor | program | x floor |"
  echo "|---:|---:|---:|---:|---:|---:|"
  local scale=1
  [ "$quick" = 1 ] && scale=10
  shape 100 1000 $((2000 / scale))
  shape 1000 1000 $((300 / scale))
  shape 10000 1000 $((30 / scale))
  shape 1000 100 $((3000 / scale))
  shape 1000 10000 $((30 / scale))
}

# The program names a path it cannot run on standard error, once, as it starts (the help needs no
# instance file); a path it runs leaves that stream empty.
path_notice() {
  EO_VECTOR_PATH=$1 "$binary" -h 2>&1 >/dev/null || true
}

for path in ${paths//,/ }; do
  notice=$(path_notice "$path")
  if [ -n "$notice" ]; then
    echo "== $path path: not measurable on this processor ($notice)"
    echo
    continue
  fi
  export EO_VECTOR_PATH=$path
  label=$path-bit
  [ "$path" = portable ] && label=$path
  workloads_table "$label"
  draw_limit "$label"
  [ "${SCALING:-1}" = 1 ] && scaling "$label"
  echo
done
