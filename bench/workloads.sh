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
#
# After the table, the "draw limit" ratio of every workload: the program's median time divided by
# (the words its run draws x the best time per word of its own generator in a tight loop, the
# fastest of its ways of drawing), both figures from DRAW_TOOL (bench/drawLimit.cpp). 1.0 would be
# a program that does nothing but draw. The last column divides by one call per word instead, which
# the generator's buffered ways beat by four to five times.
# The ratio of the fastest run beside it is the one a busy machine disturbs least.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
kit=${KIT:-$root/../shared/bench}
binary=$(realpath "${BINARY:-$root/build/knapsack}")
draw_tool=${DRAW_TOOL:-$root/build/bench/knapsack_draw_limit}
runs=${RUNS:-3}
short_runs=${SHORT_RUNS:-15}
workloads=${WORKLOADS:-W-default,W-pop,W-long,W-huge}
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

echo "== workloads: program against the floor ($runs interleaved rounds, CPU $cpu)"
args=(--workloads "$workloads" --runs "$runs" --short-runs "$short_runs" --tools limit,project
      --project-bin "$binary" --md "$scratch/table.md" --json "$scratch/table.json")
[ "$cpu" != none ] && args+=(--cpu "$cpu")
/usr/bin/python3 tools/measure.py "${args[@]}" >/dev/null
cat "$scratch/table.md"

# The draws of one run of each workload (its seed is the clock's, as in the timed runs) and the
# generator's best time per word, then the ratio to the program's median time of the table.
draw_limit() {
  local name items pop gens dir
  echo
  echo "== draw limit: program time / (draws x best time per draw of its generator)," \
       "with the ratio to the floor"
  if [ ! -x "$draw_tool" ]; then
    echo "(no $draw_tool: configure with -DKNAPSACK_BENCHMARKS=ON and build knapsack_draw_limit)"
    return 0
  fi
  echo "| workload | x floor (paired) | program time (s) | draws | best ns / draw | fastest way |" \
       "draws alone (s) | draw limit ratio | fastest run's ratio | ratio at one call per word |"
  echo "|---|---:|---:|---:|---:|---|---:|---:|---:|---:|"
  for name in ${workloads//,/ }; do
    read -r items pop gens < <(/usr/bin/python3 -c '
import sys; sys.path.insert(0, "tools"); import measure
instance, pop, gens = measure.WORKLOADS[sys.argv[1]]
print(instance.split("w")[-1].split(".")[0], pop, gens)' "$name")
    dir="$scratch/draws-$name"
    mkdir -p "$dir"
    cp "instances/w$items.txt" "$dir/podaci.txt"
    (cd "$dir" && "${pin[@]}" "$draw_tool" "-P$pop" "-E$gens" "-F$gens" "-G$gens" -H1e18 \
       >/dev/null 2>figures) || { echo "workloads: $draw_tool failed on $name" >&2; exit 1; }
    /usr/bin/python3 - "$name" "$scratch/table.json" "$dir/figures" <<'EOF'
import json, sys
name, table, figures = sys.argv[1:4]
row = next(r for r in json.load(open(table))["results"]
           if r["workload"] == name and r["tool"] == "project")
got = dict(line.split() for line in open(figures) if line.strip())
draws, per_draw = int(got["draws"]), float(got["ns_per_draw"])
alone = draws * per_draw * 1e-9
# The same run against the time of one call per word, the ratio's measure in earlier rounds.
per_call = draws * float(got["ns_per_draw_word_by_word"]) * 1e-9
time = row["wall_s_median"]
# W-default's time is hyperfine's; its single runs are timed with the process-time tool around them.
fastest = time if row["timer"] == "hyperfine" else min(row["wall_s_raw"])
print(f"| {name} | {row['ratio_to_limit']:.2f} | {time:.4g} | {draws} | {per_draw:.3f} | {got['draw_path']} "
      f"| {alone:.4g} | {time / alone:.2f} | {fastest / alone:.2f} | {time / per_call:.2f} |")
EOF
  done
}
draw_limit

[ "${SCALING:-1}" = 1 ] || exit 0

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

echo
echo "== scaling: ns per member-generation, whole runs (start-up and the initial population included)"
echo "| items | population | generations | floor | program | x floor |"
echo "|---:|---:|---:|---:|---:|---:|"
scale=1
[ "$quick" = 1 ] && scale=10
shape 100 1000 $((2000 / scale))
shape 1000 1000 $((300 / scale))
shape 10000 1000 $((30 / scale))
shape 1000 100 $((3000 / scale))
shape 1000 10000 $((30 / scale))
