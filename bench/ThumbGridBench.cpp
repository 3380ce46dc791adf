// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnail grid on a folder of 10,000 pictures with a complete cache,
// in a 1920 x 1080 view:
//   BM_PaintScreen        one screen of cells painted (pictures loaded),
//                         beside Qt's own icon list painting the same
//                         entries as its peer (BM_PeerListViewScreen);
//   BM_FolderClick        from OpenFolder to the first screen painted (the
//                         folder scan just started behind it);
//   BM_ScrollMemory       scrolling through every row, a screen at a time:
//                         memory at the end against memory after the first
//                         screen, VirtualAdd off (and on, for contrast).
//
//   bench_thumbgrid [--benchmark_repetitions=5 --benchmark_report_aggregates_only=true]
//   LUMIGRAB_BENCH_N     number of pictures (10000)
//   LUMIGRAB_BENCH_DIR   a folder of pictures kept between runs (made
//                        when empty; its cache is made on the first run)
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include "gallery/ThumbListView.h"
#include "util/EventWait.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QSize kScreen(1920, 1080);

int PictureCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("LUMIGRAB_BENCH_N", &ok);
    return ok && n > 0 ? n : 10000;
}

// N JPEGs of 320 x 240 in eight patterns, with their cache made by a first
// visit of the grid.
QString Folder()
{
    static QTemporaryDir temporary;
    static const QString folder = [] {
        QString dir = qEnvironmentVariable("LUMIGRAB_BENCH_DIR");
        if (dir.isEmpty())
            dir = temporary.path();
        QDir().mkpath(dir);
        const int n = PictureCount();
        if (QDir(dir).entryList({u"*.jpg"_s}, QDir::Files).size() < n) {
            QList<QByteArray> seeds;
            for (int v = 0; v < 8; ++v) {
                QImage image(320, 240, QImage::Format_RGB32);
                for (int y = 0; y < 240; ++y)
                    for (int x = 0; x < 320; ++x)
                        image.setPixel(x, y, qRgb((x + v * 30) % 256, (y * 2 + v * 50) % 256, (x * y / 64 + v) % 256));
                const QString seed = dir + u"/seed.tmp"_s;
                image.save(seed, "JPG", 85);
                QFile file(seed);
                file.open(QIODevice::ReadOnly);
                seeds.append(file.readAll());
                file.close();
                QFile::remove(seed);
            }
            for (int i = 0; i < n; ++i) {
                QFile file(dir + u"/pic%1.jpg"_s.arg(i, 5, 10, QChar(u'0')));
                file.open(QIODevice::WriteOnly);
                file.write(seeds[i % seeds.size()]);
            }
        }
        if (!QFile::exists(dir + u"/Thumbs.Lib"_s)) {
            TThumbListView grid;
            grid.OpenFolder(dir);
            EventWait::Until([&grid] { return !grid.List()->Scanning(); }, -1, 5);
        }
        return dir;
    }();
    return folder;
}

// A grid as the main window sets it up, in a full-HD view.
struct TGrid {
    TGrid()
    {
        Grid.SetDisplayOptions(doFileName | doFileSize | doFileDate | doImageSize);
        Grid.SetSortOrder(soFileName);
        Grid.resize(kScreen);
        Grid.show();
    }
    void Paint() { Grid.viewport()->render(&Target); }

    TThumbListView Grid;
    QImage Target{kScreen, QImage::Format_ARGB32_Premultiplied};
};

void BM_PaintScreen(benchmark::State &state)
{
    TGrid g;
    if (state.range(0) == 0)
        g.Grid.SetDisplayOptions({}); // frames and pictures alone
    g.Grid.OpenFolder(Folder());
    g.Grid.List()->FinishScan();
    g.Paint(); // reads the screen's pictures
    for (auto _ : state)
        g.Paint();
    const TIndexRange visible =
        TThumbGridLayout(g.Grid.CellSize(), g.Grid.Count(), g.Grid.viewport()->size(), true).VisibleRange(0);
    state.counters["cells"] = visible.Last - visible.First + 1;
}
BENCHMARK(BM_PaintScreen)->ArgName("Texts")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: Qt's icon list with the same entries (picture and the four
// text lines), in the same view.
void BM_PeerListViewScreen(benchmark::State &state)
{
    TGrid g;
    g.Grid.OpenFolder(Folder());
    g.Grid.List()->FinishScan();
    QStandardItemModel model;
    const int n = g.Grid.Count();
    for (int i = 0; i < n; ++i) {
        const TThumb *t = g.Grid.ThumbAt(i);
        auto *item = new QStandardItem(
            t->FileName +
            u"\n%1 KB\n%2\n%3 x %4"_s.arg(t->FileSize / 1024).arg(t->FileDate).arg(t->PicWidth).arg(t->PicHeight));
        if (i < 500) // more than a screen
            item->setIcon(QIcon(QPixmap::fromImage(g.Grid.LoadedThumbAt(i)->Image)));
        model.appendRow(item);
    }
    QListView view;
    view.setViewMode(QListView::IconMode);
    view.setIconSize(QSize(80, 80));
    view.setGridSize(g.Grid.CellSize());
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(kScreen);
    view.show();
    QImage target(kScreen, QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&target);
    for (auto _ : state)
        view.viewport()->render(&target);
}
BENCHMARK(BM_PeerListViewScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FolderClick(benchmark::State &state)
{
    Folder();
    TGrid g;
    for (auto _ : state) {
        g.Grid.OpenFolder(Folder());
        g.Paint();
        state.PauseTiming();
        g.Grid.List()->FinishScan();
        g.Grid.CloseFolder();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FolderClick)->Unit(benchmark::kMillisecond)->UseRealTime();

qint64 ResidentBytes()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

qint64 HeapBytes()
{
    return qint64(mallinfo2().uordblks);
}

qint64 PictureBytes(const TThumbListView &grid)
{
    qint64 bytes = 0;
    for (int i = 0; i < grid.Count(); ++i)
        bytes += grid.ThumbAt(i)->Image.sizeInBytes();
    return bytes;
}

void BM_ScrollMemory(benchmark::State &state)
{
    const bool keep = state.range(0) != 0;
    for (auto _ : state) {
        TGrid g;
        g.Grid.SetVirtualAdd(keep);
        g.Grid.OpenFolder(Folder());
        g.Grid.List()->FinishScan();
        QScrollBar *bar = g.Grid.verticalScrollBar();
        g.Paint();
        malloc_trim(0);
        const qint64 rssFirst = ResidentBytes();
        const qint64 heapFirst = HeapBytes();
        const qint64 picturesFirst = PictureBytes(g.Grid);
        for (int row = 0; row <= bar->maximum(); row += bar->pageStep()) {
            bar->setValue(row);
            g.Paint();
        }
        bar->setValue(bar->maximum());
        g.Paint();
        malloc_trim(0);
        state.counters["rss_first_MB"] = double(rssFirst) / (1 << 20);
        state.counters["rss_end_MB"] = double(ResidentBytes()) / (1 << 20);
        state.counters["rss_ratio"] = double(ResidentBytes()) / double(rssFirst);
        state.counters["heap_ratio"] = double(HeapBytes()) / double(heapFirst);
        state.counters["pictures_first_KB"] = double(picturesFirst) / 1024;
        state.counters["pictures_end_KB"] = double(PictureBytes(g.Grid)) / 1024;
    }
}
BENCHMARK(BM_ScrollMemory)->Arg(0)->Arg(1)->ArgName("VirtualAdd")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
