#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# New 256-pixel thumbnails of JPEGs into a desktop thumbnail cache
# (reduced-scale decode, filter, PNG encode, atomic write), side by side in
# one run with vipsthumbnail and GraphicsMagick on the same pictures, each
# one process for the whole set, pinned to one core.
#
#   bench/thumbs-256.sh   # real photos, generated 3000x2000 and 800x600 JPEGs
#
# Every program writes PNG, the one format the cache takes: the peers at
# their default settings and once more at zlib level 1 without filters, the
# fastest PNG they can write, and the ratio is taken against the fastest of
# all. Peers drop the pictures' metadata (they would copy EXIF and ICC into
# the PNG; a cache thumbnail has no use for it). GraphicsMagick runs its
# convert commands through `gm batch`, so it starts once like the others.
# Goal: at least 1.2 times the thumbnails per second of the fastest peer.
#
# Environment: DESKTOP_BENCH (default: a Release build in build-bench, made
# when missing), BASELINE (another build of bench_desktopthumbs measured in
# the same run, for a before/after), PHOTOS (the real photo folder),
# PHOTOS_MAX (at most that many of them, all by default), LARGE (number of
# generated JPEGs per size, 200), RUNS (repetitions per figure, median, 3),
# BENCH_WORK (scratch folder, removed at the end unless given).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
photos=${PHOTOS:-$root/../shared/corpus/photos}
manifest=${MANIFEST:-$photos/../MANIFEST.tsv}
large=${LARGE:-200}
photos_max=${PHOTOS_MAX:-1000000}
baseline=${BASELINE:-}
runs=${RUNS:-3}
side=256

"$root"/scripts/install-deps libvips-tools graphicsmagick python3

ours=${DESKTOP_BENCH:-$root/build-bench/bin/bench_desktopthumbs}
if [ ! -x "$ours" ]; then
    cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIGRAB_BENCH=ON \
        -DLUMIGRAB_TESTS=OFF >/dev/null
    cmake --build "$root/build-bench" --target bench_desktopthumbs -j2 >/dev/null
fi

if [ -n "${BENCH_WORK:-}" ]; then
    work=$BENCH_WORK
    mkdir -p "$work"
else
    work=$(mktemp -d /tmp/lumigrab-thumbs256.XXXXXX)
    trap 'rm -rf "$work"' EXIT
fi

# --- folders -------------------------------------------------------------------
# Real photos: the JPEGs that decode, linked in place.
rm -rf "$work/photos"
mkdir -p "$work/photos"
awk -F'\t' 'NR > 1 && ($3 == "jpg" || $3 == "jpeg") && $7 == "ok" && $4 > 0 && $5 > 0 {print $1}' "$manifest" |
    head -n "$photos_max" | {
    i=0
    while read -r path; do
        i=$((i + 1))
        ln -s "$photos/$path" "$work/photos/$(printf '%04d.jpg' "$i")"
    done
}
# 3000x2000 cut from the big real photos, and the same at 800x600.
. "$root/bench/jpeg-sets.sh"
jpeg_bases "$work" "$photos" "$manifest"
make_set "$work/large" "$large" "$work/bases"
make_set "$work/medium" "$large" "$work/mbases"

# --- measuring ---------------------------------------------------------------
# measure RUNS < lines of "LABEL<TAB>PREP<TAB>COMMAND": every command once per
# round, in turns (the order rotating), so that a change of the machine's
# load meets all of them alike; prints "LABEL WALL CPU" with the median wall
# seconds and median CPU seconds (user + system, children included).
measure() {
    python3 -c '
import os, shlex, statistics, subprocess, sys, time
runs = int(sys.argv[1])
jobs = [line.rstrip("\n").split("\t") for line in sys.stdin if line.strip()]
times = {j[0]: [] for j in jobs}
cpus = {j[0]: [] for j in jobs}
for r in range(runs):
    for label, prep, cmd in jobs[r % len(jobs):] + jobs[:r % len(jobs)]:
        subprocess.run(prep, shell=True, check=True)
        start = time.monotonic()
        child = subprocess.Popen(shlex.split(cmd), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        times[label].append(time.monotonic() - start)
        if status != 0:
            sys.exit(f"failed: {cmd}")
        cpus[label].append(usage.ru_utime + usage.ru_stime)
for label, _, _ in jobs:
    print(label, f"{statistics.median(times[label]):.4f}", f"{statistics.median(cpus[label]):.4f}")
' "$1"
}

out=$work/out
fresh="rm -rf '$out'; mkdir -p '$out'"
one="taskset -c 0"
declare -A wall cpu
peers=(vips vipsfast gm gmfast)
labels=(ours:'ours (bench_desktopthumbs)' vips:'vipsthumbnail, default PNG' vipsfast:'vipsthumbnail, PNG level 1'
    gm:'gm batch convert, default PNG' gmfast:'gm batch convert, PNG level 1')
[ -z "$baseline" ] || labels+=(base:'baseline build (BASELINE)')

run_set() { # label folder
    local l=$1 dir=$2 label w c
    printf '%s\n' "$dir"/*.jpg | sed "s|.*/\(.*\)\.jpg|convert -size ${side}x$side '$dir/\1.jpg' -thumbnail ${side}x$side +profile '*' '$out/\1.png'|" \
        >"$work/$l.gm"
    sed "s|+profile|-quality 10 +profile|" "$work/$l.gm" >"$work/$l.gmfast"
    {
        printf 'ours\t%s\t%s\n' "$fresh" "$one $ours $dir $out/thumbnails $side"
        [ -z "$baseline" ] || printf 'base\t%s\t%s\n' "$fresh" "$one $baseline $dir $out/thumbnails $side"
        printf 'vips\t%s\t%s\n' "$fresh" "env VIPS_CONCURRENCY=1 $one bash -c \"vipsthumbnail -s $side -o '$out/%s.png[strip]' $dir/*.jpg\""
        printf 'vipsfast\t%s\t%s\n' "$fresh" "env VIPS_CONCURRENCY=1 $one bash -c \"vipsthumbnail -s $side -o '$out/%s.png[strip,compression=1,filter=none]' $dir/*.jpg\""
        printf 'gm\t%s\t%s\n' "$fresh" "env OMP_NUM_THREADS=1 $one gm batch -stop-on-error on $work/$l.gm"
        printf 'gmfast\t%s\t%s\n' "$fresh" "env OMP_NUM_THREADS=1 $one gm batch -stop-on-error on $work/$l.gmfast"
    } | measure "$runs" | while read -r label w c; do echo "$l.$label $w $c"; done >"$work/$l.times"
    while read -r label w c; do
        wall[$label]=$w
        cpu[$label]=$c
    done <"$work/$l.times"
}

py() { python3 -c "print($1)"; }

report() { # label count
    local l=$1 n=$2 t best_w=1e9 best_c=1e9 p
    printf '\n== %s: %d files, %d px thumbnails per second, 1 core (median of %d; wall clock | per CPU second)\n' \
        "$l" "$n" "$side" "$runs"
    for t in "${labels[@]}"; do
        printf '  %-34s %8s | %8s\n' "${t#*:}" "$(py "f'{$n / ${wall[$l.${t%%:*}]}:.1f}'")" \
            "$(py "f'{$n / ${cpu[$l.${t%%:*}]}:.1f}'")"
    done
    for p in "${peers[@]}"; do
        best_w=$(py "min($best_w, ${wall[$l.$p]})")
        best_c=$(py "min($best_c, ${cpu[$l.$p]})")
    done
    printf '  ratio ours/fastest peer            %8s | %8s  (goal >= 1.2)\n' \
        "$(py "f'{$best_w / ${wall[$l.ours]}:.2f}'")" "$(py "f'{$best_c / ${cpu[$l.ours]}:.2f}'")"
    [ -z "$baseline" ] || printf '  ratio ours/baseline                %8s | %8s\n' \
        "$(py "f'{${wall[$l.base]} / ${wall[$l.ours]}:.2f}'")" "$(py "f'{${cpu[$l.base]} / ${cpu[$l.ours]}:.2f}'")"
}

nphotos=$(ls "$work/photos" | wc -l)
run_set photos "$work/photos"
run_set large "$work/large"
run_set medium "$work/medium"
uptime
report photos "$nphotos"
report large "$large"
report medium "$large"
