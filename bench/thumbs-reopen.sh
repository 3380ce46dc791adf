#!/usr/bin/env bash
# Reopening a folder from its thumbnail cache against its first scan.
#
# Makes a folder of N small JPEG pictures (generated, 160 x 120), then runs
# `lumigrab-cli thumbs` on it: first without Thumbs.Lib (every thumbnail is
# made), then again with the cache in place (the scan finds nothing new).
# Prints the medians and the ratio; the goal is a reopen of at most 2 % of
# the first scan. Whole command runs are timed, start-up and JSON included.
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

command -v cjpeg >/dev/null || { echo "needs cjpeg (libjpeg-turbo-progs)" >&2; exit 1; }
if [ ! -x "$cli" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIGRAB_TESTS=OFF >/dev/null
    cmake --build "$build_dir" --target lumigrab-cli -j2
fi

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

now_ns() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

first=()
for ((r = 0; r < first_runs; r++)); do
    rm -f "$dir/Thumbs.Lib"
    sync
    t0=$(now_ns)
    "${pin[@]}" "$cli" thumbs "$dir" >"$work/first.json" 2>/dev/null
    t1=$(now_ns)
    first+=($(( (t1 - t0) / 1000000 )))
done
entries=$(grep -c '"fileName"' "$work/first.json")
[ "$entries" -eq "$n" ] || { echo "first scan listed $entries of $n pictures" >&2; exit 1; }

reopen=()
for ((r = 0; r < runs; r++)); do
    t0=$(now_ns)
    "${pin[@]}" "$cli" thumbs "$dir" >"$work/reopen.json" 2>/dev/null
    t1=$(now_ns)
    reopen+=($(( (t1 - t0) / 1000000 )))
done
cmp -s "$work/first.json" "$work/reopen.json" || { echo "reopen listed other entries than the first scan" >&2; exit 1; }

first_ms=$(printf '%s\n' "${first[@]}" | median)
reopen_ms=$(printf '%s\n' "${reopen[@]}" | median)
echo "pictures:            $n (160x120 JPEG)"
echo "first scan (ms):     ${first[*]}  median $first_ms"
echo "reopen (ms):         ${reopen[*]}  median $reopen_ms"
awk -v a="$reopen_ms" -v b="$first_ms" 'BEGIN { r = 100 * a / b; printf "reopen / first scan: %.2f %% (goal <= 2 %%) %s\n", r, (r <= 2 ? "OK" : "MISSED") }'
