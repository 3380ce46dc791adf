// SPDX-License-Identifier: GPL-3.0-or-later
// Link extraction throughput over a folder of real HTML pages, given in
// LUMIGRAB_BENCH_CORPUS (searched recursively for *.html and *.htm).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QDirIterator>
#include <QFile>

#include "scan/LinkExtract.h"
#ifdef LUMIGRAB_HAVE_GUMBO
#include "GumboExtract.h"
#endif

namespace {

struct TPage {
    QByteArray Url;
    QByteArray Text;
};

const std::vector<TPage> &Corpus()
{
    static const std::vector<TPage> pages = [] {
        std::vector<TPage> out;
        const QByteArray dir = qgetenv("LUMIGRAB_BENCH_CORPUS");
        if (dir.isEmpty())
            return out;
        QDirIterator it(QString::fromLocal8Bit(dir), {QStringLiteral("*.html"), QStringLiteral("*.htm")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                out.push_back({"http://docs.example.org/" + f.fileName().toUtf8(), f.readAll()});
        }
        return out;
    }();
    return pages;
}

template <typename TFn> void RunCorpus(benchmark::State &state, TFn extract)
{
    const auto &pages = Corpus();
    if (pages.empty()) {
        state.SkipWithError("no pages: set LUMIGRAB_BENCH_CORPUS to a folder of HTML files");
        return;
    }
    std::int64_t bytes = 0;
    std::int64_t links = 0;
    for (const TPage &p : pages)
        bytes += p.Text.size();
    for (auto _ : state) {
        links = 0;
        for (const TPage &p : pages) {
            TExtractResult r = extract(p.Text, p.Url, kDefaultAcceptedExts, 0);
            links += std::int64_t(r.PageLinks.size() + r.FileLinks.size());
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["pages"] = double(pages.size());
    state.counters["links"] = double(links);
}

void BM_ExtractLinks(benchmark::State &state)
{
    RunCorpus(state, ExtractLinks);
}
BENCHMARK(BM_ExtractLinks)->Unit(benchmark::kMillisecond);

#ifdef LUMIGRAB_HAVE_GUMBO
void BM_GumboExtractLinks(benchmark::State &state)
{
    RunCorpus(state, GumboExtractLinks);
}
BENCHMARK(BM_GumboExtractLinks)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
