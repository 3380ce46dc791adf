// SPDX-License-Identifier: GPL-3.0-or-later
// The longest stall of the user-interface thread while the desktop's two
// heavy jobs run at once: a harvest of 1,000 pictures from a site on
// 127.0.0.1 (crawler, download queue, files joining the grid as the window
// hands them over) into the folder the grid shows, and the grid's first read
// of that folder holding 2,000 photos without a thumbnail cache.
//
// A 5 ms timer records how late it fires; a key press or click would wait
// as long. Prints the longest lateness, the 99th percentile, the count of
// stalls over 50 ms and the wall time, and the ratio of the longest stall
// to the 50 ms goal.
//
//   bench_stall
//   LUMIGRAB_BENCH_FILES   pictures harvested (1000)
//   LUMIGRAB_BENCH_LOCAL   pictures already in the folder (2000)
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "app/Settings.h"
#include "download/DownloadQueue.h"
#include "download/RunControl.h"
#include "gallery/ThumbListView.h"
#include "scan/UrlScan.h"
#include "support/ScriptedPrompter.h"
#include "support/TestHttpServer.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kTickMs = 5;
constexpr int kGoalMs = 50;
constexpr int kPagesPerSite = 10;

int EnvCount(const char *name, int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok && n > 0 ? n : fallback;
}

QByteArray Jpeg(int width, int height, int variant)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           qRgb((x + variant * 37) % 256, (y * 3 + variant * 53) % 256, (x * y / 97 + variant) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// Records how late a periodic timer fires on the user-interface thread.
class TStallMeter final
{
public:
    TStallMeter()
    {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(kTickMs);
        QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] {
            const qint64 now = FClock.nsecsElapsed();
            FLate.push_back(double(now - FLast) / 1e6 - kTickMs);
            FLast = now;
        });
    }
    void Start()
    {
        FClock.start();
        FLast = 0;
        FTimer.start();
    }
    void Stop() { FTimer.stop(); }
    void Report(double wallMs)
    {
        std::vector<double> late = FLate;
        std::sort(late.begin(), late.end());
        const double worst = late.empty() ? 0 : late.back();
        const double p99 = late.empty() ? 0 : late[size_t(double(late.size() - 1) * 0.99)];
        const auto over = std::count_if(late.begin(), late.end(), [](double ms) { return ms > kGoalMs; });
        std::printf("ticks %zu, longest stall %.1f ms, p99 %.1f ms, stalls over %d ms: %lld, wall %.0f ms\n",
                    late.size(), worst, p99, kGoalMs, static_cast<long long>(over), wallMs);
        std::printf("ratio longest stall / goal: %.2f\n", worst / kGoalMs);
    }

private:
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0;
    std::vector<double> FLate;
};

double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Times every event the user-interface thread handles, so that a stall can be
// told apart from the thread waiting for a processor: the longest handlers
// are printed with their receiver and event type.
class TTimedApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (FDepth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++FDepth;
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = ThreadCpuMs();
        const int type = event->type();
        const QByteArray name = receiver->metaObject()->className();
        const bool result = QApplication::notify(receiver, event);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        const double cpu = ThreadCpuMs() - cpuBefore;
        --FDepth;
        if (ms >= 20) {
            FSlow.push_back({ms, name + " event " + QByteArray::number(type) + ", on a processor " +
                                     QByteArray::number(cpu, 'f', 1) + " ms"});
        }
        return result;
    }
    void Report()
    {
        std::sort(FSlow.begin(), FSlow.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        std::printf("handlers over 20 ms: %zu\n", FSlow.size());
        for (size_t i = 0; i < std::min<size_t>(FSlow.size(), 8); ++i)
            std::printf("  %.1f ms %s\n", FSlow[i].first, FSlow[i].second.constData());
    }

private:
    int FDepth = 0;
    std::vector<std::pair<double, QByteArray>> FSlow;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TTimedApplication app(argc, argv);
    const int files = EnvCount("LUMIGRAB_BENCH_FILES", 1000);
    const int local = EnvCount("LUMIGRAB_BENCH_LOCAL", 2000);

    QTemporaryDir site;
    QTemporaryDir folder;
    std::fprintf(stderr, "making %d local photos and a site of %d pictures...\n", local, files);
    std::vector<QByteArray> photos;
    for (int v = 0; v < 6; ++v)
        photos.push_back(Jpeg(1600, 1200, v));
    for (int i = 0; i < local; ++i) {
        QFile file(folder.filePath(u"photo%1.jpg"_s.arg(i, 5, 10, QChar(u'0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(photos[size_t(i) % photos.size()]) < 0)
            return 1;
    }
    std::vector<QByteArray> pictures;
    for (int v = 0; v < 6; ++v)
        pictures.push_back(Jpeg(400, 300, v));
    QByteArray start = "<html><body>";
    for (int p = 0; p < kPagesPerSite; ++p) {
        start += "<a href=\"page" + QByteArray::number(p) + ".html\">page</a>\n";
        QByteArray page = "<html><body>";
        for (int i = p; i < files; i += kPagesPerSite) {
            const QByteArray name = "web" + QByteArray::number(i) + ".jpg";
            page += "<a href=\"" + name + "\"><img src=\"" + name + "\"></a>\n";
            QFile file(site.filePath(QString::fromLatin1(name)));
            if (!file.open(QIODevice::WriteOnly) || file.write(pictures[size_t(i) % pictures.size()]) < 0)
                return 1;
        }
        QFile file(site.filePath(u"page%1.html"_s.arg(p)));
        if (!file.open(QIODevice::WriteOnly) || file.write(page + "</body></html>") < 0)
            return 1;
    }
    {
        QFile file(site.filePath(u"index.html"_s));
        if (!file.open(QIODevice::WriteOnly) || file.write(start + "</body></html>") < 0)
            return 1;
    }

    // The server answers from its own thread, so its work is no stall of ours.
    QThread serverThread;
    serverThread.start();
    auto *server = new TTestHttpServer;
    server->ServeDirectory(site.path());
    server->moveToThread(&serverThread);
    bool listening = false;
    QMetaObject::invokeMethod(
        server, [&] { listening = server->Listen(); }, Qt::BlockingQueuedConnection);
    if (!listening)
        return 1;
    const QString startUrl = QString::fromLatin1(server->Url("/index.html"));

    TThumbListView grid;
    grid.resize(1280, 800);
    grid.show();
    int progress = 0;
    QObject::connect(&grid, &TThumbListView::OnProgress, &grid, [&](int percent) { progress = percent; });

    // The settings a new user starts with.
    const TAppSettings settings;
    TScriptedPrompter prompter;
    TFrUrlScan scan;
    scan.SetScanListOnly(true);
    scan.SetAutoLoadFiles(false);
    scan.SetScanDepth(settings.ScanDepth);
    scan.SetImgMinWidth(settings.ImgMinWidth);
    scan.SetImgMinHeight(settings.ImgMinHeight);
    scan.SetAcceptFileExts(settings.AcceptFileExts.toUtf8());
    TDownloadQueue queue;
    queue.SetFastExts(settings.FastExts.toUtf8());
    TRunControl run(&scan, &queue, &prompter);
    run.SetDownloadDir(folder.path());
    run.SetUrlText(startUrl);
    // As the window hands a kept file to the grid.
    QObject::connect(&queue, &TDownloadQueue::OnLoadFile, &grid,
                     [&](const QString &fileName, const QString &source) { grid.QueueFile(fileName, source); });

    TStallMeter meter;
    QElapsedTimer wall;
    bool harvestStarted = false;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &check, [&] {
        if (!harvestStarted)
            return;
        if (run.AutoDownloading() && queue.RunningCount() == 0)
            queue.TimerTimer();
        const bool harvested = !run.RunActive() && !run.AutoDownloading() && queue.RunningCount() == 0;
        const bool read = grid.List() && !grid.List()->Scanning() && grid.Count() >= local + queue.LoadedCount();
        if (harvested && read)
            app.quit();
    });
    QTimer::singleShot(0, &grid, [&] {
        meter.Start();
        wall.start();
        check.start(50);
        grid.OpenFolder(folder.path());
        harvestStarted = true;
        run.BtnStartClick(); // returns at once, or when the crawl has ended
    });
    QTimer::singleShot(600000, &app, [&] {
        std::fprintf(stderr, "timed out\n");
        app.quit();
    });
    app.exec();
    meter.Stop();
    const double wallMs = double(wall.nsecsElapsed()) / 1e6;
    std::printf("harvest: %d loaded, %d dropped; grid: %d entries (progress %d%%)\n", queue.LoadedCount(),
                queue.DroppedCount(), grid.Count(), progress);
    meter.Report(wallMs);
    app.Report();

    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
