// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a folder of 10,000 pictures with a complete cache: the time from
// the folder click to the first screen of thumbnails filled (what a grid
// paints first), the whole reopen (fill and a scan that finds nothing new),
// and the first scan of the same folder for comparison.
//
//   bench_thumblist [--benchmark_repetitions=5 ...]
//   LUMIGRAB_BENCH_N: number of pictures (10000), LUMIGRAB_BENCH_DIR (see
//   Folder), LUMIGRAB_BENCH_SCREEN: the
//   entries of one screen (171: 19 columns x 9 rows of cells at 1920 x 1080).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include "thumbs/FileIcon.h"
#include "thumbs/ThumbList.h"
#include "util/EventWait.h"

using namespace Qt::Literals::StringLiterals;

namespace {

int EnvInt(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

// The folder, made once: N JPEGs of 160 x 120 (four different pictures); or
// LUMIGRAB_BENCH_DIR, a folder of pictures kept between runs.
const QString &Folder()
{
    static const QString given = qEnvironmentVariable("LUMIGRAB_BENCH_DIR");
    if (!given.isEmpty())
        return given;
    static QTemporaryDir dir;
    static const bool made = [] {
        const int n = EnvInt("LUMIGRAB_BENCH_N", 10000);
        QByteArray seeds[4];
        for (int v = 0; v < 4; ++v) {
            QImage image(160, 120, QImage::Format_RGB32);
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 160; ++x)
                    image.setPixel(x, y, qRgb((x * 2 + v * 40) % 256, (y * 2 + v * 60) % 256, (x + y) * v % 256));
            image.save(dir.filePath(u"seed.jpg"_s), "JPG", 85);
            QFile seed(dir.filePath(u"seed.jpg"_s));
            seed.open(QIODevice::ReadOnly);
            seeds[v] = seed.readAll();
        }
        QFile::remove(dir.filePath(u"seed.jpg"_s));
        for (int i = 0; i < n; ++i) {
            QFile f(dir.filePath(u"p%1.jpg"_s.arg(i)));
            f.open(QIODevice::WriteOnly);
            f.write(seeds[i % 4]);
        }
        return true;
    }();
    Q_UNUSED(made);
    static const QString path = dir.path();
    return path;
}

void OpenAndWait(TThumbList &list)
{
    list.FastResample = false;
    list.SetSortOrder(soFileName);
    list.OpenDirectory(Folder(), true, nullptr, true);
    EventWait::Until([&list] { return !list.Scanning(); }, -1, 1);
}

void MakeCache()
{
    if (QFile::exists(Folder() + u"/Thumbs.Lib"_s))
        return;
    TThumbList list(false);
    OpenAndWait(list);
}

// The folder click: the list filled from the cache, the first screen of
// thumbnails decoded; the scan has just started behind it.
void BM_FirstScreen(benchmark::State &state)
{
    MakeCache();
    const int screen = EnvInt("LUMIGRAB_BENCH_SCREEN", 171);
    for (auto _ : state) {
        TThumbList list(false);
        list.FastResample = false;
        list.SetSortOrder(soFileName);
        list.OpenDirectory(Folder(), true, nullptr, true);
        list.LoadThumbImages(0, screen - 1);
        benchmark::DoNotOptimize(list.Items(screen - 1)->Image.isNull());
        state.PauseTiming();
        list.FinishScan();
        list.Close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole reopen: fill, a scan that finds nothing new, close.
void BM_Reopen(benchmark::State &state)
{
    MakeCache();
    for (auto _ : state) {
        TThumbList list(false);
        OpenAndWait(list);
        list.Close();
    }
}
BENCHMARK(BM_Reopen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first scan of the same folder (every thumbnail made).
void BM_FirstScan(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(Folder() + u"/Thumbs.Lib"_s);
        state.ResumeTiming();
        TThumbList list(false);
        OpenAndWait(list);
        list.Close();
    }
}
BENCHMARK(BM_FirstScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    InitIconTheme();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
