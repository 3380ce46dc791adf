// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include "download/DownloadQueue.h"
#include "support/TestHttpServer.h"
#include "util/EventWait.h"
#include "support/TestFileSizeLimit.h"
#include "support/TestPictures.h"
#include "support/TestStreamServer.h"

using namespace Qt::Literals::StringLiterals;

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

void PrintTo(TDownloadState state, std::ostream *os)
{
    *os << DownloadStateName(state);
}

namespace {

// The run control as far as the queue sees it.
class TFakeOwner final : public IDownloadOwner
{
public:
    explicit TFakeOwner(TDownloadQueue &queue) : FQueue(queue) {}
    bool Closing() const override { return closing; }
    bool Scanning() const override { return scanning; }
    bool AutoDownloading() const override { return autoDownloading; }
    void SetAutoDownloading(bool on) override { autoDownloading = on; }
    void ShowStopAuto() override { stopAutoVisible = true; }
    void DownloadsRanOut() override
    {
        ++ranOut;
        FQueue.SetTimerEnabled(false);
        autoDownloading = false;
        stopAutoVisible = false;
    }

    bool closing = false;
    bool scanning = false;
    bool autoDownloading = false;
    bool stopAutoVisible = false;
    int ranOut = 0;

private:
    TDownloadQueue &FQueue;
};

class DownloadQueueTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(FServer.Listen());
        FQueue.SetOwner(&FOwner);
        FQueue.SetDirectory(FDir.path() + u'/');
    }

    // Reports a file found on the page "/index.html" titled "Index".
    void Found(const QByteArray &path)
    {
        FQueue.FrUrlScanNewImageLink(FServer.Url(path), FServer.Url("/index.html"), "Index");
    }

    bool WaitIdle(int timeoutMs = 15000)
    {
        return EventWait::Until([&] { return FQueue.RunningCount() == 0; }, timeoutMs);
    }

    // Everything in the target folder, hidden files included.
    QStringList Files() const
    {
        return QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    TDownloadState State(int index) const { return FQueue.Record(index).State; }

    QTemporaryDir FDir;
    TTestHttpServer FServer;
    TDownloadQueue FQueue;
    TFakeOwner FOwner{FQueue};
};

TTestHttpServer::TResponse NeverAnswers()
{
    TTestHttpServer::TResponse r;
    r.DelayMs = -1;
    return r;
}

} // namespace

TEST_F(DownloadQueueTest, FoundFilesAreListedOnce)
{
    Found("/a/photo.JPG");
    Found("/a/PHOTO.jpg"); // the same file: URLs compare without letter case
    FQueue.FrUrlScanNewImageLink(FServer.Url("/a/photo.jpg"), "http://elsewhere/", "Other page");
    Found("/a/clip.mp3");
    Found("/a/dir/");
    Found("/a/noext");

    ASSERT_EQ(FQueue.Count(), 4);
    const TFileListRec &photo = FQueue.Record(0);
    EXPECT_EQ(photo.FileName, "photo.JPG");
    EXPECT_EQ(photo.State, dsWaiting); // jpg is on the auto-download list
    EXPECT_EQ(photo.Src, FServer.Url("/index.html"));
    EXPECT_EQ(photo.SrcTitle, "Index");          // the first page stays the origin
    EXPECT_EQ(FQueue.Record(1).State, dsListed); // mp3 only with a custom list
    EXPECT_EQ(FQueue.Record(2).FileName, "");
    EXPECT_EQ(FQueue.Record(2).State, dsListed);
    EXPECT_EQ(FQueue.Record(3).State, dsListed);

    FQueue.SetFastExts(";MP3;");
    Found("/b/song.mp3");
    EXPECT_EQ(FQueue.Record(4).State, dsWaiting);

    FOwner.closing = true;
    Found("/c/late.jpg");
    EXPECT_EQ(FQueue.Count(), 5);
    EXPECT_TRUE(FServer.Requests().empty()); // nothing starts before a tick
}

TEST_F(DownloadQueueTest, SchedulingImmediateFirstAtMostTen)
{
    FServer.SetFallback([](const TTestHttpServer::TRequest &) { return NeverAnswers(); });
    for (int i = 0; i < 15; ++i)
        Found("/f" + QByteArray::number(i) + ".jpg");

    FQueue.TimerTimer();
    EXPECT_EQ(FQueue.RunningCount(), 10);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(State(i), i < 10 ? dsLoading : dsWaiting) << i;
    // Ten transfers really run at once, also from one host.
    ASSERT_TRUE(FServer.WaitForRequests(10));
    EXPECT_EQ(FServer.ConnectionCount(), 10);

    // The bottom file is asked for; a waiting one goes back and forth.
    FQueue.VTListDblClick(14);
    EXPECT_EQ(State(14), dsImmediate);
    EXPECT_TRUE(FOwner.stopAutoVisible);
    FQueue.VTListDblClick(12);
    FQueue.VTListDblClick(12);
    EXPECT_EQ(State(12), dsWaiting);

    // Double-clicking a loading row aborts it with the client's abort text.
    FQueue.VTListDblClick(3);
    ASSERT_TRUE(EventWait::Until([&] { return State(3) == dsLoadFail; }, 5000));
    EXPECT_FALSE(FQueue.Record(3).ErrorText.isEmpty());
    EXPECT_EQ(FQueue.DroppedCount(), 1);
    EXPECT_EQ(FQueue.RunningCount(), 9);
    FQueue.VTListDblClick(3); // final states stay final
    EXPECT_EQ(State(3), dsLoadFail);

    // The freed slot goes to the immediate record, however far down it is.
    FQueue.TimerTimer();
    EXPECT_EQ(State(14), dsLoading);
    EXPECT_EQ(State(10), dsWaiting);
    EXPECT_EQ(FQueue.RunningCount(), 10);
    EXPECT_EQ(FOwner.ranOut, 0);

    FQueue.SetTimerEnabled(false);
    FQueue.ClearFileList();
    EXPECT_EQ(FQueue.RunningCount(), 0);
}

TEST_F(DownloadQueueTest, ClearingAbortsRunningTransfers)
{
    TTestHttpServer::TResponse slow = TTestHttpServer::Text(Png(200, 200));
    slow.DelayMs = 150;
    FServer.SetFallback([slow](const TTestHttpServer::TRequest &) { return slow; });
    for (int i = 0; i < 3; ++i)
        Found("/old" + QByteArray::number(i) + ".png");
    FQueue.TimerTimer();
    ASSERT_EQ(FQueue.RunningCount(), 3);
    ASSERT_TRUE(FServer.WaitForRequests(3));

    FQueue.ClearFileList();
    EXPECT_EQ(FQueue.Count(), 0);
    EXPECT_EQ(FQueue.RunningCount(), 0);
    // New records take the indexes of the old transfers; those must not reach them.
    for (int i = 0; i < 3; ++i)
        Found("/new" + QByteArray::number(i) + ".mp3");
    EventWait::Until([] { return false; }, 400);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(State(i), dsListed);
        EXPECT_EQ(FQueue.Record(i).Progress, 0);
    }
    EXPECT_EQ(FQueue.LoadedCount() + FQueue.DroppedCount(), 0);
    EXPECT_TRUE(Files().isEmpty());
}

TEST_F(DownloadQueueTest, FreedSlotStartsTheNextWithoutWaitingForATick)
{
    FServer.SetFallback([](const TTestHttpServer::TRequest &) { return NeverAnswers(); });
    FServer.Route("/f0.png", TTestHttpServer::Text(Png(200, 200)));
    for (int i = 0; i < 12; ++i)
        Found("/f" + QByteArray::number(i) + ".png");

    // A tick far away: whatever starts now starts because a slot was freed.
    FQueue.Timer()->setInterval(60 * 60 * 1000);
    FQueue.SetTimerEnabled(true);
    FQueue.TimerTimer();
    ASSERT_TRUE(EventWait::Until([&] { return State(10) == dsLoading; }, 5000));
    EXPECT_EQ(State(0), dsLoadOK);
    EXPECT_EQ(State(11), dsWaiting); // list order
    EXPECT_EQ(FQueue.RunningCount(), 10);

    // A disabled timer lets transfers run, but starts nothing new.
    FQueue.SetTimerEnabled(false);
    FQueue.VTListDblClick(1);
    ASSERT_TRUE(EventWait::Until([&] { return State(1) == dsLoadFail; }, 5000));
    EventWait::Until([] { return false; }, 100);
    EXPECT_EQ(State(11), dsWaiting);
    FQueue.ClearFileList();
}

TEST_F(DownloadQueueTest, EndRuleSwitchesTheDownloaderOff)
{
    FOwner.scanning = true;
    FQueue.TimerTimer();
    EXPECT_EQ(FOwner.ranOut, 0); // the scan may still find files

    FServer.Route("/a.png", TTestHttpServer::Text(Png(160, 160)));
    Found("/a.png");
    FOwner.scanning = false;
    FQueue.TimerTimer();
    EXPECT_EQ(FOwner.ranOut, 0); // a transfer is running
    ASSERT_TRUE(WaitIdle());
    FQueue.TimerTimer();
    EXPECT_EQ(FOwner.ranOut, 1);

    // A double-click after the end switches it on again.
    Found("/b.mp3");
    FQueue.VTListDblClick(1);
    EXPECT_TRUE(FOwner.autoDownloading);
    EXPECT_TRUE(FOwner.stopAutoVisible);
    EXPECT_TRUE(FQueue.TimerEnabled());
    FQueue.ClearFileList();
}

TEST_F(DownloadQueueTest, TransferOutcomes)
{
    const QByteArray big = Png(300, 300);
    TTestHttpServer::TResponse noLength = TTestHttpServer::Text(big);
    noLength.Framing = TTestHttpServer::TFraming::Close;
    TTestHttpServer::TResponse cut = TTestHttpServer::Text(QByteArray(64 * 1024, 'x'));
    cut.CutAfter = 1000;
    FServer.Route("/ok.png", TTestHttpServer::Text(big));
    FServer.Route("/ok.png?again", TTestHttpServer::Text(big));
    FServer.Route("/nolength.png", noLength);
    FServer.Route("/small.png", TTestHttpServer::Text(Png(20, 20)));
    FServer.Route("/missing.png", TTestHttpServer::Text("<html>gone</html>", 404, "Not Found"));
    FServer.Route("/cut.bin", cut);
    FServer.Route("/empty.txt", TTestHttpServer::Text(""));
    FServer.Redirect("/moved.gif", FServer.Url("/ok.png"));

    const struct {
        QByteArray path;
        TDownloadState state;
        QString error;   // "*": any text
        QString savedAs; // file name in the folder, empty: none
    } cases[] = {
        {"/ok.png", dsLoadOK, {}, u"ok.png"_s},
        {"/nolength.png", dsLoadOK, {}, u"nolength.png"_s},
        {"/small.png", dsSkipped, u"file not saved; image may be too small"_s, {}}, // not a failure
        {"/missing.png", dsLoadFail, u"404 Not Found"_s, {}},
        {"/cut.bin", dsLoadFail, u"*"_s, {}},
        {"/empty.txt", dsLoadOK, {}, u"empty.txt"_s},
        {"/moved.gif", dsLoadOK, {}, u"moved.gif"_s}, // named after the address asked for
        {"/ok.png?again", dsLoadOK, {}, {}},          // same name, same size: skipped
    };

    QStringList keptSignals, pictureSignals, sources;
    QObject::connect(&FQueue, &TDownloadQueue::OnLoadFile, &FQueue, [&](const QString &file, const QString &source) {
        keptSignals << QFileInfo(file).fileName();
        sources << source;
    });
    QObject::connect(&FQueue, &TDownloadQueue::PictureKept, &FQueue,
                     [&](const QString &file) { pictureSignals << QFileInfo(file).fileName(); });
    QList<qint32> noLengthProgress;
    QObject::connect(&FQueue, &TDownloadQueue::RowChanged, &FQueue, [&](int index) {
        if (FQueue.Record(index).FileName == "nolength.png" && FQueue.Record(index).State == dsLoading)
            noLengthProgress << FQueue.Record(index).Progress;
    });

    FQueue.SetFastExts(";png;gif;bin;txt;");
    for (const auto &c : cases) {
        Found(c.path);
        FQueue.TimerTimer();
        ASSERT_TRUE(WaitIdle()) << c.path.toStdString();
    }

    int loaded = 0;
    for (int i = 0; i < FQueue.Count(); ++i) {
        const auto &c = cases[i];
        const TFileListRec &rec = FQueue.Record(i);
        EXPECT_EQ(rec.State, c.state) << c.path.toStdString();
        EXPECT_EQ(rec.Progress, 0) << c.path.toStdString();
        if (c.error == u"*")
            EXPECT_FALSE(rec.ErrorText.isEmpty()) << c.path.toStdString();
        else
            EXPECT_EQ(rec.ErrorText, c.error) << c.path.toStdString();
        EXPECT_EQ(QFileInfo(rec.SavedAs).fileName(), c.savedAs) << c.path.toStdString();
        loaded += c.savedAs.isEmpty() ? 0 : 1;
    }
    EXPECT_EQ(FQueue.LoadedCount(), loaded);
    EXPECT_EQ(FQueue.DroppedCount(), FQueue.Count() - loaded);
    EXPECT_EQ(keptSignals, (QStringList{u"ok.png"_s, u"nolength.png"_s, u"empty.txt"_s, u"moved.gif"_s}));
    EXPECT_EQ(sources.value(0), u"Index"_s);
    EXPECT_EQ(pictureSignals, (QStringList{u"ok.png"_s, u"nolength.png"_s, u"moved.gif"_s}));
    for (qint32 p : noLengthProgress)
        EXPECT_LE(p, 0); // unknown length: an empty bar
    // Failed and aborted transfers leave no temporary files behind.
    EXPECT_EQ(Files(), (QStringList{u"empty.txt"_s, u"moved.gif"_s, u"nolength.png"_s, u"ok.png"_s}));
}

TEST_F(DownloadQueueTest, MissingTargetFolderFailsEveryTransfer)
{
    FServer.Route("/a.png", TTestHttpServer::Text(Png(200, 200)));
    FServer.Route("/b.txt", TTestHttpServer::Text(""));
    FQueue.SetDirectory(FDir.path() + u"/gone/"_s);
    FQueue.SetFastExts(";png;txt;");
    Found("/a.png");
    Found("/b.txt");
    FQueue.TimerTimer();
    ASSERT_TRUE(WaitIdle());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(State(i), dsLoadFail);
        EXPECT_EQ(FQueue.Record(i).ErrorText, u"general save error"_s);
    }
    EXPECT_EQ(FQueue.DroppedCount(), 2);
}

TEST_F(DownloadQueueTest, ClosingAbortsTransfersThatDeliver)
{
    TTestHttpServer::TResponse slow = TTestHttpServer::Text(Png(200, 200));
    slow.DelayMs = 200;
    FServer.Route("/a.png", slow);
    Found("/a.png");
    FQueue.TimerTimer();
    ASSERT_EQ(State(0), dsLoading);
    FOwner.closing = true;
    FQueue.TimerTimer(); // does nothing while closing
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(State(0), dsLoadFail);
    EXPECT_TRUE(Files().isEmpty());
}

// Servers that accept and never answer, or stop halfway: each transfer ends
// after the stall time with a reason that says so, and its slot goes to the next file.
TEST_F(DownloadQueueTest, SilentTransfersTimeOutAndFreeTheirSlots)
{
    TTransferOptions options;
    options.StallSeconds = 1;
    FQueue.SetTransferOptions(options);
    // On a host of their own: a host that let a file time out is not asked for more.
    TTestHttpServer silent;
    ASSERT_TRUE(silent.Listen(QHostAddress(u"127.0.0.2"_s)));
    silent.SetFallback([](const TTestHttpServer::TRequest &) { return NeverAnswers(); });
    FServer.Route("/ok.png", TTestHttpServer::Text(Png(200, 200)));
    for (int i = 0; i < 10; ++i)
        FQueue.FrUrlScanNewImageLink(silent.Url("/silent" + QByteArray::number(i) + ".png"), FServer.Url("/"), "I");
    Found("/ok.png");

    FQueue.SetTimerEnabled(true);
    FQueue.TimerTimer();
    EXPECT_EQ(State(10), dsWaiting);
    ASSERT_TRUE(EventWait::Until([&] { return State(10) == dsLoadOK && FQueue.RunningCount() == 0; }, 10000));
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(State(i), dsLoadFail) << i;
        EXPECT_TRUE(FQueue.Record(i).ErrorText.contains(u"timed out"_s)) << FQueue.Record(i).ErrorText.toStdString();
        EXPECT_EQ(FQueue.Record(i).Failure, TFailure::Network);
    }
    FQueue.SetTimerEnabled(false);
    EXPECT_EQ(Files(), QStringList{u"ok.png"_s});
}

// A disk that fills up in the last part of a file: the file fails and nothing
// half-written appears under its name.
TEST_F(DownloadQueueTest, FullDiskFailsTheFileAndLeavesNothing)
{
    FServer.Route("/big.bin", TTestHttpServer::Text(QByteArray(256 * 1024, 'b')));
    FServer.Route("/small.bin", TTestHttpServer::Text(QByteArray(1000, 's')));
    FQueue.SetFastExts(";bin;");
    Found("/big.bin");
    Found("/small.bin");
    {
        TFileSizeLimit full(240 * 1024);
        FQueue.TimerTimer();
        ASSERT_TRUE(WaitIdle());
    }
    EXPECT_EQ(State(0), dsLoadFail);
    EXPECT_EQ(FQueue.Record(0).ErrorText, u"general save error"_s);
    EXPECT_EQ(FQueue.Record(0).Failure, TFailure::Local);
    EXPECT_EQ(State(1), dsLoadOK);
    EXPECT_EQ(Files(), QStringList{u"small.bin"_s});
}

TEST_F(DownloadQueueTest, FilesOverTheSizeLimitAreAborted)
{
    TTransferOptions options;
    options.MaxFileSize = 10'000;
    FQueue.SetTransferOptions(options);
    TTestHttpServer::TResponse unannounced = TTestHttpServer::Text(QByteArray(50'000, 'u'));
    unannounced.Framing = TTestHttpServer::TFraming::Chunked;
    FServer.Route("/announced.bin", TTestHttpServer::Text(QByteArray(50'000, 'a')));
    FServer.Route("/unannounced.bin", unannounced);
    FServer.Route("/fits.bin", TTestHttpServer::Text(QByteArray(10'000, 'f')));
    FQueue.SetFastExts(";bin;");
    Found("/announced.bin");
    Found("/unannounced.bin");
    Found("/fits.bin");
    FQueue.TimerTimer();
    ASSERT_TRUE(WaitIdle());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(State(i), dsLoadFail) << i;
        EXPECT_EQ(FQueue.Record(i).ErrorText, u"larger than the limit of 10000 bytes"_s) << i;
    }
    EXPECT_EQ(State(2), dsLoadOK);
    EXPECT_EQ(Files(), QStringList{u"fits.bin"_s});
}

// Files are asked for without a content coding and kept byte for byte, also
// when a server labels them with one.
TEST_F(DownloadQueueTest, FilesAreSavedAsTheyAreSent)
{
    const QByteArray packed = Gzip("some text that was packed");
    QByteArray acceptEncoding = "unset";
    FServer.Route("/archive.gz", [&](const TTestHttpServer::TRequest &request) {
        acceptEncoding = request.Header("Accept-Encoding");
        return TTestHttpServer::Text(packed).AddHeader("Content-Encoding", "gzip");
    });
    FQueue.SetFastExts(";gz;");
    Found("/archive.gz");
    FQueue.TimerTimer();
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(State(0), dsLoadOK) << FQueue.Record(0).ErrorText.toStdString();
    EXPECT_TRUE(acceptEncoding.isEmpty()) << acceptEncoding.constData();
    QFile saved(FQueue.Record(0).SavedAs);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), packed);
}

// A chunked answer that also announces a wrong length is refused with what
// really happened, not as "incomplete: n of n bytes".
TEST_F(DownloadQueueTest, LengthThatDisagreesWithTheBodyIsNamed)
{
    TTestHttpServer::TResponse longer = TTestHttpServer::Text(QByteArray(1942, 'c'));
    longer.Framing = TTestHttpServer::TFraming::Chunked;
    longer.AddHeader("Content-Length", "100");
    FServer.Route("/longer.bin", longer);
    FQueue.SetFastExts(";bin;");
    Found("/longer.bin");
    FQueue.TimerTimer();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(State(0), dsLoadFail);
    EXPECT_EQ(FQueue.Record(0).ErrorText, u"1942 bytes received, 100 announced"_s);
    EXPECT_TRUE(Files().isEmpty());
}

TEST_F(DownloadQueueTest, SizeLimitHasADefault)
{
    EXPECT_EQ(TTransferOptions().MaxFileSize, 4LL * 1024 * 1024 * 1024);
    EXPECT_EQ(FQueue.TransferOptions().MaxFileSize, 4LL * 1024 * 1024 * 1024);
}

// The disk keeps a reserve: a file announced too large fails before it is
// started, one that grows into the reserve stops there, and nothing of either stays.
TEST_F(DownloadQueueTest, DownloadsStopBeforeTheDiskIsFull)
{
    const QString disk = FDir.path() + u"/disk"_s;
    ASSERT_TRUE(QDir().mkpath(disk));
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=8m") != 0)
        GTEST_SKIP() << "needs root and a tmpfs mount";
    FQueue.SetDirectory(disk + u'/');
    FQueue.SetDiskReserve(3 * 1024 * 1024);
    TTestHttpServer::TResponse growing = TTestHttpServer::Text(QByteArray(6 * 1024 * 1024, 'g'));
    growing.Framing = TTestHttpServer::TFraming::Chunked;
    FServer.Route("/announced.bin", TTestHttpServer::Text(QByteArray(6 * 1024 * 1024, 'a')));
    FServer.Route("/growing.bin", growing);
    FServer.Route("/fits.bin", TTestHttpServer::Text(QByteArray(1024 * 1024, 'f')));
    FQueue.SetFastExts(";bin;");
    Found("/announced.bin");
    Found("/growing.bin");
    FQueue.TimerTimer();
    ASSERT_TRUE(WaitIdle());
    Found("/fits.bin"); // once the others are gone
    FQueue.TimerTimer();
    ASSERT_TRUE(WaitIdle());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(State(i), dsLoadFail) << i;
        EXPECT_EQ(FQueue.Record(i).ErrorText, u"disk full"_s) << i;
        EXPECT_EQ(FQueue.Record(i).Failure, TFailure::Local) << i;
    }
    EXPECT_EQ(State(2), dsLoadOK);
    EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden), QStringList{u"fits.bin"_s});
    ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
}

// After one time-out of a host, its other files fail at once instead of each
// waiting for its own time-out; other hosts go on.
TEST_F(DownloadQueueTest, HostThatDoesNotAnswerFailsItsOtherFilesQuickly)
{
    TTestHttpServer silent;
    ASSERT_TRUE(silent.Listen(QHostAddress(u"127.0.0.2"_s)));
    silent.SetFallback([](const TTestHttpServer::TRequest &) { return NeverAnswers(); });
    TTransferOptions options;
    options.StallSeconds = 1;
    FQueue.SetTransferOptions(options);
    FServer.Route("/ok.png", TTestHttpServer::Text(Png(200, 200)));
    constexpr int kSilent = 30;
    for (int i = 0; i < kSilent; ++i)
        FQueue.FrUrlScanNewImageLink(silent.Url("/s" + QByteArray::number(i) + ".png"), FServer.Url("/"), "Index");
    Found("/ok.png");

    FQueue.SetTimerEnabled(true);
    FQueue.TimerTimer();
    ASSERT_TRUE(EventWait::Until(
        [&] {
            for (int i = 0; i < FQueue.Count(); ++i)
                if (State(i) != dsLoadOK && State(i) != dsLoadFail)
                    return false;
            return true;
        },
        20000));
    FQueue.SetTimerEnabled(false);
    int quick = 0;
    for (int i = 0; i < kSilent; ++i) {
        EXPECT_EQ(State(i), dsLoadFail) << i;
        EXPECT_EQ(FQueue.Record(i).Failure, TFailure::Network) << i;
        quick += FQueue.Record(i).ErrorText == u"host not answering"_s ? 1 : 0;
    }
    EXPECT_GE(quick, kSilent - TDownloadQueue::kSlotCount);
    EXPECT_LE(silent.ConnectionCount(), TDownloadQueue::kSlotCount);
    EXPECT_EQ(State(kSilent), dsLoadOK);
}
