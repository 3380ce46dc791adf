#!/usr/bin/env bash
# Link extraction and link list benchmarks. Installs the gumbo parser (the peer
# extractor, fed to the same link rules) and a corpus of real HTML pages
# (Debian's reference manual), builds a release build with the benchmarks and
# prints medians and ratios, for the real pages and for generated pages in the
# shape of today's sites (srcset, picture, lazy loading, long scripts and styles).
#   BUILD_DIR   build folder (default build-bench)
#   REPS        repetitions per benchmark (default 7)
#   LUMIGRAB_BENCH_CORPUS  folder of pages (default the reference manual)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build-bench}
reps=${REPS:-7}
corpus=${LUMIGRAB_BENCH_CORPUS:-/usr/share/debian-reference}

scripts/install-deps libgumbo-dev debian-reference-en python3

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIGRAB_BENCH=ON -DLUMIGRAB_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$build_dir" --target bench_extract bench_linklist -j2

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
common=(--benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true --benchmark_out_format=json)
LUMIGRAB_BENCH_CORPUS="$corpus" "$build_dir/bin/bench_extract" "${common[@]}" --benchmark_out="$out/extract.json"
"$build_dir/bin/bench_linklist" "${common[@]}" --benchmark_out="$out/linklist.json"

python3 - "$out/extract.json" "$out/linklist.json" <<'PY'
import json, sys

def medians(path):
    data = json.load(open(path))
    return {b["run_name"]: b for b in data["benchmarks"] if b.get("aggregate_name") == "median"}

ex = medians(sys.argv[1])
print()
print("Medians")
for label, ours_name, peer_name in (("real pages", "BM_ExtractLinks", "BM_GumboExtractLinks"),
                                    ("generated modern pages", "BM_ExtractLinksModern", "BM_GumboExtractLinksModern")):
    ours = ex.get(ours_name)
    peer = ex.get(peer_name)
    print(f"  {label}:")
    if ours:
        print(f"    ExtractLinks        {ours['bytes_per_second'] / 1e6:8.1f} MB/s  ({int(ours['pages'])} pages, {int(ours['links'])} links)")
    if ours and peer:
        print(f"    gumbo extractor     {peer['bytes_per_second'] / 1e6:8.1f} MB/s  ({int(peer['links'])} links)")
        print(f"    ratio ExtractLinks / gumbo: {ours['bytes_per_second'] / peer['bytes_per_second']:.2f}x (goal >= 10)")
    elif not peer:
        print("    gumbo extractor     not built (libgumbo-dev missing)")
huge = ex.get("BM_ExtractLinksOneHugeAttribute")
if huge:
    print(f"  one 32 MB attribute   {huge['real_time']:8.1f} ms ({huge['bytes_per_second'] / 1e6:.1f} MB/s)")

ll = medians(sys.argv[2])
per = {int(name.split("/")[1]): b["ns_per_add"] * 1e9 for name, b in ll.items()}
for n in sorted(per):
    print(f"  AddUniqueLink n={n:<7} {per[n]:8.1f} ns per add")
if 1000 in per and 100000 in per:
    print(f"  ratio 100,000 / 1,000: {per[100000] / per[1000]:.2f}x (goal <= 2)")
    print(f"  ratio  10,000 / 1,000: {per[10000] / per[1000]:.2f}x")
PY
