#!/usr/bin/env bash
# Thumbnail grid benchmarks on a folder of 10,000 pictures with a complete
# cache in a 1920 x 1080 view, at 80 pixels (the cache file) and at 256 (the
# desktop's thumbnail cache, filled first by our own writer): one screen
# painted (beside Qt's icon list as the peer), a page scrolled, the folder
# click to the first screen painted, and memory while scrolling through
# every row. Builds a release build with the benchmarks and prints medians
# and ratios.
#   BUILD_DIR   build folder (default build-bench)
#   REPS        repetitions per benchmark (default 7)
#   N           number of pictures (default 10000)
#   LUMIGRAB_BENCH_DIR  folder of pictures to keep between runs (default: made
#                       anew); its desktop cache goes to the sibling folder ".xdg"
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-bench}
reps=${REPS:-7}

scripts/install-deps python3

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIGRAB_BENCH=ON -DLUMIGRAB_TESTS=OFF \
    "${launcher[@]}" >/dev/null
cmake --build "$build_dir" --target bench_thumbgrid -j2

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
LUMIGRAB_BENCH_N=${N:-10000} QT_QPA_PLATFORM=offscreen "$build_dir/bin/bench_thumbgrid" \
    --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
    --benchmark_out_format=json --benchmark_out="$out/grid.json"

uptime
python3 - "$out/grid.json" <<'PY'
import json, sys

data = json.load(open(sys.argv[1]))
med = {b["run_name"]: b for b in data["benchmarks"] if b.get("aggregate_name") == "median"}

def ms(name, key="real_time"):
    return med[name][key]

print()
print("Medians (wall time; CPU time of the painting thread in brackets)")
for box in (80, 256):
    paint = f"BM_PaintScreen/Box:{box}/Texts:1/real_time"
    bare = f"BM_PaintScreen/Box:{box}/Texts:0/real_time"
    peer = f"BM_PeerListViewScreen/Box:{box}/real_time"
    scroll = f"BM_ScrollScreen/Box:{box}/real_time"
    click = f"BM_FolderClick/Box:{box}/real_time"
    print(f" {box} px thumbnails")
    print(f"  one screen painted      {ms(paint):7.2f} ms ({ms(paint, 'cpu_time'):.2f})  "
          f"{int(med[paint]['cells'])} cells (goal <= 8 ms)")
    print(f"    without text lines    {ms(bare):7.2f} ms ({ms(bare, 'cpu_time'):.2f})")
    print(f"    Qt's icon list (peer) {ms(peer):7.2f} ms ({ms(peer, 'cpu_time'):.2f})")
    print(f"    ratio grid / peer     {ms(paint) / ms(peer):7.2f}x")
    print(f"  a page down, complete   {ms(scroll):7.2f} ms ({ms(scroll, 'cpu_time'):.2f}); "
          f"its first paint {med[scroll]['first_paint_ms']:.2f} ms ({med[scroll]['first_paint_cpu_ms']:.2f}) "
          f"(goal <= 8 ms)")
    print(f"  folder click to first paint {med[click]['first_paint_ms']:7.1f} ms "
          f"({med[click]['first_paint_cpu_ms']:.1f}), to the complete screen "
          f"{ms(click):.1f} ms ({ms(click, 'cpu_time'):.1f}) (goal <= 150 ms)")
for box, keep in ((80, 0), (80, 1), (256, 0)):
    b = med[f"BM_ScrollMemory/Box:{box}/VirtualAdd:{keep}/iterations:1"]
    print(f"  {box} px, scrolling all {b['rows']:.0f} rows, VirtualAdd {'on ' if keep else 'off'}: resident "
          f"{b['rss_first_MB']:.1f} -> {b['rss_end_MB']:.1f} MB, ratio {b['rss_ratio']:.3f}; heap "
          f"{b['heap_first_MB']:.1f} -> {b['heap_end_MB']:.1f} MB; "
          f"pictures {b['pictures_first_KB']:.0f} -> {b['pictures_end_KB']:.0f} KB"
          + ("" if keep else " (goal: bounded, not growing with the folder)"))
PY
