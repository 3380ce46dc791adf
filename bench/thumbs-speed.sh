#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Thumbnail speed and memory of `lumigrab-cli thumbs` on a folder without
# cache, side by side in one run with vipsthumbnail (80 px), GraphicsMagick's
# batch mogrify and the bare reduced-scale decode of djpeg (the limit).
#
#   bench/thumbs-speed.sh   # real photos, generated 3000x2000 and 800x600 JPEGs
#
# Goal: on one core at least 1.2 times the thumbnails per second of the
# fastest batch peer, for each set. Beside it, bench_thumbfloor measures the
# whole thumbnail road against the bare reduced-scale decode of the same
# files in one process (goal: at least 0.8).
#
# Environment: LUMIGRAB_CLI and FLOOR_BENCH (default: a Release build in
# build-bench, made when missing), PHOTOS (the real photo folder), LARGE (number
# of generated JPEGs per size, 300), RUNS (repetitions per figure, median, 3),
# BENCH_WORK (scratch folder, removed at the end unless given).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
photos=${PHOTOS:-$root/../shared/corpus/photos}
manifest=${MANIFEST:-$photos/../MANIFEST.tsv}
large=${LARGE:-300}
runs=${RUNS:-3}

# --- peers -------------------------------------------------------------------
"$root"/scripts/install-deps libvips-tools libjpeg-turbo-progs graphicsmagick

cli=${LUMIGRAB_CLI:-$root/build-bench/bin/lumigrab-cli}
floorbench=${FLOOR_BENCH:-$root/build-bench/bin/bench_thumbfloor}
if [ ! -x "$cli" ] || [ ! -x "$floorbench" ]; then
    cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIGRAB_BENCH=ON >/dev/null
    cmake --build "$root/build-bench" --target lumigrab-cli bench_thumbfloor -j2 >/dev/null
fi

if [ -n "${BENCH_WORK:-}" ]; then
    work=$BENCH_WORK
    mkdir -p "$work"
else
    work=$(mktemp -d /tmp/lumigrab-thumbs-bench.XXXXXX)
    trap 'rm -rf "$work"' EXIT
fi

if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR=$work/runtime
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi

# --- folders -------------------------------------------------------------------
# Real photos: the JPEGs that decode, linked in place (the corpus stays where
# it is); each with the reduced scale our decoder picks for it.
mkdir -p "$work/photos"
rm -f "$work/photos"/* "$work/photos.scales"
awk -F'\t' 'NR > 1 && ($3 == "jpg" || $3 == "jpeg") && $7 == "ok" && $4 > 0 && $5 > 0 {print $1 "\t" $4 "\t" $5}' \
    "$manifest" | {
    i=0
    while IFS=$'\t' read -r path w h; do
        i=$((i + 1))
        name=$(printf '%04d.jpg' "$i")
        ln -s "$photos/$path" "$work/photos/$name"
        d=1
        for s in 8 4 2; do
            if [ $((w / s)) -ge 80 ] && [ $((h / s)) -ge 80 ]; then d=$s; break; fi
        done
        echo "$work/photos/$name $d" >>"$work/photos.scales"
    done
}

# Large JPEGs: 3000x2000 cut from the big real photos, then linked many times;
# medium ones: the same pictures at 800x600.
. "$root/bench/jpeg-sets.sh"
jpeg_bases "$work" "$photos" "$manifest"
make_large() { make_set "$1" "$2" "$work/bases"; }
make_large "$work/large" "$large"
for f in "$work"/large/*.jpg; do echo "$f 8"; done >"$work/large.scales"
make_set "$work/medium" "$large" "$work/mbases"
for f in "$work"/medium/*.jpg; do echo "$f 4"; done >"$work/medium.scales"
gm convert -size 8x8 xc:gray "$work/tiny.jpg"

# --- measuring ---------------------------------------------------------------
# measure RUNS PREP CMD...: median wall seconds, the largest peak RSS (KiB)
# and median CPU seconds (user + system, children included).
measure() {
    python3 - "$@" <<'EOF'
import os, statistics, subprocess, sys, time
runs, prep, cmd = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
times, cpus, rss = [], [], 0
for _ in range(runs):
    subprocess.run(prep, shell=True, check=True)
    start = time.monotonic()
    child = subprocess.Popen(cmd, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    times.append(time.monotonic() - start)
    if status != 0:
        sys.exit(f"failed: {' '.join(cmd)}")
    rss = max(rss, usage.ru_maxrss)
    cpus.append(usage.ru_utime + usage.ru_stime)
print(f"{statistics.median(times):.4f} {rss} {statistics.median(cpus):.4f}")
EOF
}

one=(taskset -c 0)
declare -A wall cpu floor

# keep LABEL RESULT: remember wall and CPU seconds of one measure.
keep() {
    local w m c
    read -r w m c <<<"$2"
    wall[$1]=$w
    cpu[$1]=$c
}

run_set() { # label folder count scales
    local l=$1 dir=$2 n=$3 scales=$4 out=$work/out
    keep "$l.ours1" "$(measure "$runs" "rm -f '$dir/Thumbs.Lib'" "${one[@]}" "$cli" thumbs "$dir" --report /dev/null)"
    keep "$l.ours2" "$(measure "$runs" "rm -f '$dir/Thumbs.Lib'" "$cli" thumbs "$dir" --report /dev/null)"
    keep "$l.vips1" "$(measure "$runs" "rm -rf '$out'; mkdir -p '$out'" env VIPS_CONCURRENCY=1 "${one[@]}" \
        bash -c "vipsthumbnail -s 80 -o '$out/%s.jpg' '$dir'/*.jpg")"
    keep "$l.gm1" "$(measure "$runs" "rm -rf '$out'; mkdir -p '$out'" env OMP_NUM_THREADS=1 "${one[@]}" \
        bash -c "cd '$dir' && gm mogrify -output-directory '$out' -size 160x160 -thumbnail 80x80 *.jpg")"
    keep "$l.djpeg1" "$(measure "$runs" true "${one[@]}" bash -c \
        "while read -r f d; do djpeg -scale 1/\$d -outfile /dev/null \"\$f\"; done < '$scales'")"
    keep "$l.startup1" "$(measure "$runs" true "${one[@]}" bash -c \
        "for ((i = 0; i < $n; i++)); do djpeg -scale 1/8 -outfile /dev/null '$work/tiny.jpg'; done")"
    floor[$l]=$("${one[@]}" "$floorbench" "$dir" "$runs")
}

py() { python3 -c "print($1)"; }

report() { # label count
    local l=$1 n=$2 t
    printf '\n== %s: %d files, thumbnails per second (median of %d; wall clock | per CPU second)\n' "$l" "$n" "$runs"
    for t in ours1:'lumigrab-cli thumbs, 1 core' ours2:'lumigrab-cli thumbs, 2 cores' \
        vips1:'vipsthumbnail -s 80, 1 core' gm1:'gm mogrify -thumbnail, 1 core' djpeg1:'djpeg reduced, 1 core'; do
        printf '  %-32s %8s | %8s\n' "${t#*:}" "$(py "f'{$n / ${wall[$l.${t%%:*}]}:.1f}'")" \
            "$(py "f'{$n / ${cpu[$l.${t%%:*}]}:.1f}'")"
    done
    local djw djc
    djw=$(py "$n / max(1e-9, ${wall[$l.djpeg1]} - ${wall[$l.startup1]})")
    djc=$(py "$n / max(1e-9, ${cpu[$l.djpeg1]} - ${cpu[$l.startup1]})")
    printf '  %-32s %8s | %8s\n' 'djpeg without process start-up' "$(py "f'{$djw:.1f}'")" "$(py "f'{$djc:.1f}'")"
    printf '  ratio ours/fastest peer, 1 core  %8s | %8s  (goal >= 1.2)\n' \
        "$(py "f'{min(${wall[$l.vips1]}, ${wall[$l.gm1]}) / ${wall[$l.ours1]}:.2f}'")" \
        "$(py "f'{min(${cpu[$l.vips1]}, ${cpu[$l.gm1]}) / ${cpu[$l.ours1]}:.2f}'")"
    printf '  ratio ours/djpeg net, 1 core     %8s | %8s  (goal >= 0.85)\n' \
        "$(py "f'{$n / ${wall[$l.ours1]} / $djw:.2f}'")" "$(py "f'{$n / ${cpu[$l.ours1]} / $djc:.2f}'")"
    printf '  ratio ours 2 cores/1 core        %8s |           (goal >= 1.7)\n' \
        "$(py "f'{${wall[$l.ours1]} / ${wall[$l.ours2]}:.2f}'")"
    printf '  in-process, 1 core (bench_thumbfloor): %s\n' "$(head -1 <<<"${floor[$l]}")"
    tail -n +2 <<<"${floor[$l]}"
}

nphotos=$(wc -l <"$work/photos.scales")
run_set photos "$work/photos" "$nphotos" "$work/photos.scales"
run_set large "$work/large" "$large" "$work/large.scales"
run_set medium "$work/medium" "$large" "$work/medium.scales"
uptime
report photos "$nphotos"
report large "$large"
report medium "$large"

# Peak memory of a first scan: nothing may grow with the folder.
make_large "$work/mem100" 100
make_large "$work/mem1000" 1000
read -r _ m100 _ <<<"$(measure 1 "rm -f '$work/mem100/Thumbs.Lib'" "$cli" thumbs "$work/mem100" --report /dev/null)"
read -r _ m1000 _ <<<"$(measure 1 "rm -f '$work/mem1000/Thumbs.Lib'" "$cli" thumbs "$work/mem1000" --report /dev/null)"
printf '\n== peak memory of a first scan (3000x2000 JPEGs)\n'
printf '  100 files   %6d KiB\n  1000 files  %6d KiB\n' "$m100" "$m1000"
printf '  ratio 1000/100  %s  (goal <= 1.10)\n' "$(py "f'{$m1000 / $m100:.2f}'")"
