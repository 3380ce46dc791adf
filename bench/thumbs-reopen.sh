#!/usr/bin/env bash
# Reopening a folder from its thumbnail cache against its first scan.
#
# Makes a folder of N small JPEG pictures (generated, 160 x 120), then runs
# `lumigrab-cli thumbs` on it: first without Thumbs.Lib (every thumbnail is
# made), then again with the cache in place (the scan finds nothing new).
# Prints the medians and the ratio; the goal is a reopen of at most 2 % of
# the first scan. The goal is judged on the time from opening the folder to
# closing it (--timing, inside the process); whole runs, with the program's
# start-up and the JSON output, are shown beside it.
#   BUILD_DIR  release build folder with lumigrab-cli (default build-bench)
#   N          number of pictures (default 10000)
#   RUNS       runs of each kind (default 5; first scans: 3)
#   CPUS       taskset cpu list, e.g. 0 (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-bench}
n=${N:-10000}
runs=${RUNS:-5}
first_runs=$(( runs < 3 ? runs : 3 ))
cli="$build_dir/bin/lumigrab-cli"
pin=()
[ -n "${CPUS:-}" ] && pin=(taskset -c "$CPUS")

scripts/install-deps libjpeg-turbo-progs python3 libbenchmark-dev
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIGRAB_TESTS=OFF -DLUMIGRAB_BENCH=ON >/dev/null
cmake --build "$build_dir" --target lumigrab-cli bench_thumblist -j2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dir="$work/pictures"
mkdir -p "$dir"

# A few different pictures, copied to N files.
for v in 0 1 2 3; do
    python3 - "$v" >"$work/seed$v.ppm" <<'PY'
import sys
v = int(sys.argv[1])
w, h = 160, 120
px = bytearray()
for y in range(h):
    for x in range(w):
        px += bytes(((x * 2 + v * 40) % 256, (y * 2 + v * 60) % 256, ((x + y) * v * 3) % 256))
sys.stdout.buffer.write(b"P6\n%d %d\n255\n" % (w, h) + px)
PY
    cjpeg -quality 85 "$work/seed$v.ppm" >"$work/seed$v.jpg"
done
for ((i = 0; i < n; i++)); do
    cp "$work/seed$((i % 4)).jpg" "$dir/p$i.jpg"
done

# Runs the command RUNS times; prints one line per run: the in-process time of
# opening, scanning and closing (from --timing), then the whole run's wall and
# CPU time, all in ms.
measure() {
    python3 - "$@" <<'PY'
import os, re, resource, subprocess, sys, time
runs, out, before = int(sys.argv[1]), sys.argv[2], sys.argv[3]
cmd = sys.argv[4:]
for _ in range(runs):
    if before:
        subprocess.run(before, shell=True, check=True)
    r0 = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.perf_counter()
    with open(out, "wb") as f:
        p = subprocess.run(cmd, stdout=f, stderr=subprocess.PIPE, check=True)
    t1 = time.perf_counter()
    r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (r1.ru_utime - r0.ru_utime) + (r1.ru_stime - r0.ru_stime)
    m = re.search(rb"open ([0-9.]+) ms, scan ([0-9.]+) ms, close ([0-9.]+) ms", p.stderr)
    inner = sum(float(x) for x in m.groups())
    print("%.1f %.1f %.1f" % (inner, (t1 - t0) * 1000, cpu * 1000))
PY
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

first=$(measure "$first_runs" "$work/first.json" "rm -f '$dir/Thumbs.Lib'" "${pin[@]}" "$cli" thumbs --timing "$dir")
entries=$(grep -c '"fileName"' "$work/first.json")
[ "$entries" -eq "$n" ] || { echo "first scan listed $entries of $n pictures" >&2; exit 1; }
reopen=$(measure "$runs" "$work/reopen.json" "" "${pin[@]}" "$cli" thumbs --timing "$dir")
cmp -s "$work/first.json" "$work/reopen.json" || { echo "reopen listed other entries than the first scan" >&2; exit 1; }

col() { awk -v c="$1" '{print $c}' | median; }
f_in=$(col 1 <<<"$first"); f_wall=$(col 2 <<<"$first"); f_cpu=$(col 3 <<<"$first")
r_in=$(col 1 <<<"$reopen"); r_wall=$(col 2 <<<"$reopen"); r_cpu=$(col 3 <<<"$reopen")
echo "pictures:    $n (160x120 JPEG); medians in ms"
echo "             open+scan+close   whole run (wall / cpu)"
echo "first scan:  $f_in             $f_wall / $f_cpu    runs: $(awk '{printf "%s ", $1}' <<<"$first")"
echo "reopen:      $r_in             $r_wall / $r_cpu    runs: $(awk '{printf "%s ", $1}' <<<"$reopen")"
awk -v f="$f_in" -v r="$r_in" -v fw="$f_wall" -v rw="$r_wall" 'BEGIN {
    x = 100 * r / f
    printf "reopen / first scan: %.2f %% (goal <= 2 %%) %s;  whole runs (start-up and JSON output included): %.2f %%\n",
           x, (x <= 2 ? "OK" : "MISSED"), 100 * rw / fw
}'

# In process: the folder click to the first screen filled, and the whole reopen.
LUMIGRAB_BENCH_N=$n "${pin[@]}" "$build_dir/bin/bench_thumblist" --benchmark_filter='FirstScreen|Reopen' \
    --benchmark_repetitions="$runs" --benchmark_out="$work/bench.json" --benchmark_out_format=json >/dev/null
python3 - "$work/bench.json" "$f_in" <<'PY'
import json, statistics, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
first = float(sys.argv[2])
def median(name):
    return statistics.median(r["real_time"] for r in runs if r["name"].startswith(name) and r.get("run_type") == "iteration")
screen, reopen = median("BM_FirstScreen"), median("BM_Reopen")
print("first screen filled (171 entries of 1920x1080): %.1f ms median (core side of the 150 ms goal)" % screen)
print("reopen in process: %.1f ms median; %.2f %% of the first scan above" % (reopen, 100 * reopen / first))
PY
