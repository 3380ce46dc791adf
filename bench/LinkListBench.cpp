// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of one AddUniqueLink as the list grows: the duplicate test must not
// get slower with the number of links already held.
#include <benchmark/benchmark.h>

#include <vector>

#include "scan/UrlUtils.h"

namespace {

std::vector<QByteArray> MakeUrls(std::int64_t n)
{
    std::vector<QByteArray> urls;
    urls.reserve(size_t(n));
    for (std::int64_t i = 0; i < n; ++i)
        urls.push_back("http://www.example.org/gallery/2026/Pics/IMG_" + QByteArray::number(i).rightJustified(6, '0') +
                       ".JPG");
    return urls;
}

void BM_AddUniqueLink(benchmark::State &state)
{
    const std::int64_t n = state.range(0);
    const std::vector<QByteArray> urls = MakeUrls(n);
    TLinkList list;
    for (auto _ : state) {
        for (const QByteArray &url : urls)
            benchmark::DoNotOptimize(AddUniqueLink(&list, url, 0));
        state.PauseTiming();
        list.clear();
        state.ResumeTiming();
    }
    state.counters["ns_per_add"] =
        benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AddUniqueLink)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
