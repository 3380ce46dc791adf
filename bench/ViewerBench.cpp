// SPDX-License-Identifier: GPL-3.0-or-later
// Time from a photo file to the viewer's picture, fitted with Lanczos3 into a
// 1240 x 700 view on a 1920 x 1080 screen: the viewer's road (JPEG decoded
// at the smallest scale that covers the screen) beside the plain one (full
// decode, then the filter) in the same run. Photos: every JPEG under
// LUMIGRAB_BENCH_PHOTOS (default ../shared/corpus/photos beside the source).
#include <benchmark/benchmark.h>

#include <QDirIterator>
#include <QFile>
#include <QCoreApplication>

#include "gallery/ViewerLoad.h"
#include "thumbs/ThumbCreate.h"

namespace {

const QSize kScreen(1920, 1080);
const QSize kView(1240, 700);

// Photos of at least two megapixels that decode: the ones a viewer waits for.
const QStringList &Photos()
{
    static const QStringList photos = [] {
        QString dir = qEnvironmentVariable("LUMIGRAB_BENCH_PHOTOS");
        if (dir.isEmpty())
            dir = QStringLiteral(LUMIGRAB_SOURCE_DIR "/../shared/corpus/photos");
        QStringList list;
        QDirIterator it(dir, {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.JPG")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const TViewerPicture p = LoadViewerPicture(path, {}, [](int) { return true; });
            if (p.Error.isEmpty() && qint64(p.FullSize.width()) * p.FullSize.height() >= 2'000'000)
                list.append(path);
        }
        list.sort();
        return list;
    }();
    return photos;
}

void Run(benchmark::State &state, const std::function<QImage(const QString &)> &show)
{
    const QStringList &photos = Photos();
    if (photos.isEmpty()) {
        state.SkipWithError("no photos: set LUMIGRAB_BENCH_PHOTOS");
        return;
    }
    for (auto _ : state)
        for (const QString &path : photos)
            benchmark::DoNotOptimize(show(path));
    // Photos per second of CPU time; its inverse is the time per photo.
    state.SetItemsProcessed(state.iterations() * photos.size());
    state.counters["photos"] = double(photos.size());
}

void BM_ViewerRoad(benchmark::State &state)
{
    Run(state, [](const QString &path) {
        return RenderForView(LoadViewerPicture(path, kScreen, [](int) { return true; }), kView);
    });
}

void BM_FullDecodeThenFilter(benchmark::State &state)
{
    Run(state, [](const QString &path) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray data = file.readAll();
        TPicture picture;
        QString error;
        LoadPicture(picture, path, data, false, false, error);
        return ResampleLanczos3(picture.Image, FitForView(picture.Image.size(), kView).Size);
    });
}

BENCHMARK(BM_ViewerRoad)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(BM_FullDecodeThenFilter)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
