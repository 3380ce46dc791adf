// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnail grid on a folder of 10,000 pictures with a complete cache,
// in a 1920 x 1080 view, at 80 pixels (the cache file's pictures) and at
// 256 (the desktop's thumbnail cache, filled beforehand by our own writer):
//   BM_PaintScreen        one screen of cells painted (pictures loaded),
//                         beside Qt's own icon list painting the same
//                         entries as its peer (BM_PeerListViewScreen);
//   BM_ScrollScreen       a page down: from the scroll to the screen painted
//                         with every picture in place, and the first paint
//                         after the scroll alone;
//   BM_FolderClick        from OpenFolder to the first screen painted (the
//                         folder scan just started behind it), and to that
//                         screen with every picture in place;
//   BM_ScrollMemory       scrolling through every row, a screen at a time
//                         (each one complete): memory at the end against
//                         memory after the first screen, VirtualAdd off (and
//                         on at 80, for contrast).
//
//   bench_thumbgrid [--benchmark_repetitions=5 --benchmark_report_aggregates_only=true]
//   LUMIGRAB_BENCH_N     number of pictures (10000)
//   LUMIGRAB_BENCH_DIR   a folder of pictures kept between runs (made
//                        when empty; its caches are made on the first run,
//                        the desktop one in the folder's sibling ".xdg")
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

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
#include <QtConcurrent>

#include "gallery/ThumbListView.h"
#include "thumbs/DesktopThumbs.h"
#include "thumbs/LargeThumbLoader.h"
#include "util/EventWait.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QSize kScreen(1920, 1080);
constexpr int kLargeBox = 256;
constexpr int kWaitMs = 60'000;

int PictureCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("LUMIGRAB_BENCH_N", &ok);
    return ok && n > 0 ? n : 10000;
}

QString FileName(int i)
{
    return u"pic%1.jpg"_s.arg(i, 5, 10, QChar(u'0'));
}

// The desktop thumbnail cache of the benchmark (XDG_CACHE_HOME points at
// its parent, so nothing reaches the user's own cache).
QString DesktopRoot()
{
    static QTemporaryDir temporary;
    static const QString root = []() -> QString {
        const QString dir = qEnvironmentVariable("LUMIGRAB_BENCH_DIR");
        const QString cache = dir.isEmpty() ? temporary.path() : QDir::cleanPath(dir) + u".xdg"_s;
        QDir().mkpath(cache);
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        return cache + u"/thumbnails"_s;
    }();
    return root;
}

TDesktopThumbStore Store()
{
    return TDesktopThumbStore(DesktopRoot(), u"lumigrab-bench"_s);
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
                QFile file(dir + u'/' + FileName(i));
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

// The folder with its 256-pixel thumbnails in the desktop cache, written
// by the road the grid itself takes for a missing one.
QString LargeFolder()
{
    static const QString folder = [] {
        const QString dir = QDir(Folder()).absolutePath();
        const TDesktopThumbStore store = Store();
        QStringList missing;
        for (int i = 0, n = PictureCount(); i < n; ++i) {
            const QString path = dir + u'/' + FileName(i);
            TDesktopThumbKey key;
            if (DesktopThumbKeyOf(path, key) && !QFile::exists(store.ThumbPath(key, kLargeBox)))
                missing << path;
        }
        QtConcurrent::blockingMap(missing, [&store](const QString &path) { MakeLargeThumb(store, path, kLargeBox); });
        return dir;
    }();
    return folder;
}

QString FolderFor(int box)
{
    return box > kThumbBox ? LargeFolder() : Folder();
}

double Ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// CPU time of this thread in milliseconds: on a loaded machine the part of
// a wall time that is our own work.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A grid as the main window sets it up, in a full-HD view.
struct TGrid {
    explicit TGrid(int box)
    {
        Grid.SetDisplayOptions(doFileName | doFileSize | doFileDate | doImageSize);
        Grid.SetSortOrder(soFileName);
        Grid.SetDesktopThumbStore(Store());
        Grid.SetThumbBox(box);
        Grid.resize(kScreen);
        Grid.show();
    }
    void Paint() { Grid.viewport()->render(&Target); }
    // Lets the grid read or make the visible cells' pictures, then paints
    // the screen they complete.
    void Complete()
    {
        while (Grid.LoadingPictures()) {
            EventWait::Until([this] { return !Grid.LoadingPictures(); }, kWaitMs, 1);
            Paint(); // a paint may ask for more (the larger pictures)
        }
    }
    void Open(int box)
    {
        Grid.OpenFolder(FolderFor(box));
        Grid.List()->FinishScan();
        Paint();
        Complete();
    }

    TThumbListView Grid;
    QImage Target{kScreen, QImage::Format_ARGB32_Premultiplied};
};

void BoxArgs(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"Box"})->Arg(kThumbBox)->Arg(kLargeBox);
}

void BM_PaintScreen(benchmark::State &state)
{
    TGrid g(int(state.range(0)));
    if (state.range(1) == 0)
        g.Grid.SetDisplayOptions({}); // frames and pictures alone
    g.Open(int(state.range(0)));
    for (auto _ : state)
        g.Paint();
    const TIndexRange visible =
        TThumbGridLayout(g.Grid.CellSize(), g.Grid.Count(), g.Grid.viewport()->size(), true).VisibleRange(0);
    state.counters["cells"] = visible.Last - visible.First + 1;
}
BENCHMARK(BM_PaintScreen)
    ->ArgNames({"Box", "Texts"})
    ->ArgsProduct({{kThumbBox, kLargeBox}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The peer: Qt's icon list with the same entries (picture and the four
// text lines), in the same view, its icons as large as the grid's.
void BM_PeerListViewScreen(benchmark::State &state)
{
    const int box = int(state.range(0));
    TGrid g(box);
    g.Open(box);
    const TDesktopThumbStore store = Store();
    QStandardItemModel model;
    const int n = g.Grid.Count();
    for (int i = 0; i < n; ++i) {
        const TThumb *t = g.Grid.ThumbAt(i);
        auto *item = new QStandardItem(
            t->FileName +
            u"\n%1 KB\n%2\n%3 x %4"_s.arg(t->FileSize / 1024).arg(t->FileDate).arg(t->PicWidth).arg(t->PicHeight));
        if (i < 200) { // more than a screen
            QImage icon = g.Grid.LoadedThumbAt(i)->Image;
            TDesktopThumbKey key;
            if (box > kThumbBox && DesktopThumbKeyOf(g.Grid.Folder() + t->FileName, key))
                icon = store.Read(key, kLargeBox);
            item->setIcon(QIcon(QPixmap::fromImage(icon)));
        }
        model.appendRow(item);
    }
    QListView view;
    view.setViewMode(QListView::IconMode);
    view.setIconSize(QSize(box, box));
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
BENCHMARK(BM_PeerListViewScreen)->Apply(BoxArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

// A page down, as the scroll bar or Page Down does it; from the last page
// back to the top.
void BM_ScrollScreen(benchmark::State &state)
{
    const int box = int(state.range(0));
    TGrid g(box);
    g.Open(box);
    QScrollBar *bar = g.Grid.verticalScrollBar();
    double firstPaint = 0, firstPaintCpu = 0;
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        const auto start = std::chrono::steady_clock::now();
        const double cpu = ThreadCpuMs();
        bar->setValue(next > bar->maximum() ? 0 : next);
        g.Paint();
        firstPaint += Ms(std::chrono::steady_clock::now() - start);
        firstPaintCpu += ThreadCpuMs() - cpu;
        g.Complete();
    }
    state.counters["first_paint_ms"] = benchmark::Counter(firstPaint, benchmark::Counter::kAvgIterations);
    state.counters["first_paint_cpu_ms"] = benchmark::Counter(firstPaintCpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScrollScreen)->Apply(BoxArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FolderClick(benchmark::State &state)
{
    const int box = int(state.range(0));
    const QString folder = FolderFor(box);
    TGrid g(box);
    double firstPaint = 0, firstPaintCpu = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = ThreadCpuMs();
        g.Grid.OpenFolder(folder);
        g.Paint();
        firstPaint += Ms(std::chrono::steady_clock::now() - start);
        firstPaintCpu += ThreadCpuMs() - cpu;
        g.Complete();
        state.PauseTiming();
        g.Grid.List()->FinishScan();
        g.Grid.CloseFolder();
        g.Grid.SetDesktopThumbStore(Store()); // its memory cache goes with it
        state.ResumeTiming();
    }
    state.counters["first_paint_ms"] = benchmark::Counter(firstPaint, benchmark::Counter::kAvgIterations);
    state.counters["first_paint_cpu_ms"] = benchmark::Counter(firstPaintCpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FolderClick)->Apply(BoxArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    const int box = int(state.range(0));
    const bool keep = state.range(1) != 0;
    for (auto _ : state) {
        TGrid g(box);
        g.Grid.SetVirtualAdd(keep);
        g.Open(box);
        QScrollBar *bar = g.Grid.verticalScrollBar();
        malloc_trim(0);
        const qint64 rssFirst = ResidentBytes();
        const qint64 heapFirst = HeapBytes();
        const qint64 picturesFirst = PictureBytes(g.Grid);
        for (int row = 0; row <= bar->maximum(); row += bar->pageStep()) {
            bar->setValue(row);
            g.Paint();
            g.Complete();
        }
        bar->setValue(bar->maximum());
        g.Paint();
        g.Complete();
        malloc_trim(0);
        state.counters["rss_first_MB"] = double(rssFirst) / (1 << 20);
        state.counters["rss_end_MB"] = double(ResidentBytes()) / (1 << 20);
        state.counters["rss_ratio"] = double(ResidentBytes()) / double(rssFirst);
        state.counters["heap_first_MB"] = double(heapFirst) / (1 << 20);
        state.counters["heap_end_MB"] = double(HeapBytes()) / (1 << 20);
        state.counters["heap_ratio"] = double(HeapBytes()) / double(heapFirst);
        state.counters["pictures_first_KB"] = double(picturesFirst) / 1024;
        state.counters["pictures_end_KB"] = double(PictureBytes(g.Grid)) / 1024;
        state.counters["rows"] = bar->maximum() + 1;
    }
}
BENCHMARK(BM_ScrollMemory)
    ->ArgNames({"Box", "VirtualAdd"})
    ->Args({kThumbBox, 0})
    ->Args({kThumbBox, 1})
    ->Args({kLargeBox, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    DesktopRoot(); // XDG_CACHE_HOME before anything reads it
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
