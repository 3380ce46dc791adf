// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "download/DownloadArchive.h"
#include "download/DownloadQueue.h"
#include "download/PartFile.h"
#include "download/Sha256.h"
#include "support/TestHttpServer.h"
#include "util/EventWait.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using TResponse = TTestHttpServer::TResponse;
using TRequest = TTestHttpServer::TRequest;

// Fills the array from a generator seeded with `seed`, so the same seed gives the same bytes in
// every run and two seeds give two different bodies of one size, as the changed-file case needs.
QByteArray Noise(qsizetype size, quint32 seed)
{
    // Left uninitialised because the loop below overwrites every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// One file on the test server, served the way the case asks, that counts the
// body bytes it puts on the wire.
struct TServedFile {
    // The whole content; a range answer is cut from it, and a test may swap it between runs to act
    // as a changed file.
    QByteArray Body;
    // Cleared by a case to send no ETag at all; `Answer` then also never matches it against
    // If-Range.
    QByteArray ETag = "\"v1\"";
    // Compared as a plain string, both for If-Modified-Since and for If-Range; no date arithmetic
    // is done.
    QByteArray LastModified = "Sat, 01 Jan 2022 00:00:00 GMT";
    bool Ranges = true;          // false: every range request gets the whole file (200)
    QByteArray LyingRange;       // sent as Content-Range of a 206 instead of the true one
    // One-shot: the answer that uses it sets it back to -1, so a case must set it again before
    // each run that should be cut.
    qint64 CutAfter = -1;        // the next answer stops after this many body bytes
    bool Stall = false;          // ... and keeps the connection open
    // Copied onto every answer; used to make one file arrive after another.
    int DelayMs = 0;
    // Counts what the answers put on the wire: the cut length for a cut answer, the body length
    // otherwise. Tests reset it to 0 so it measures one run only.
    qint64 Sent = 0;

    // Conditional headers come first, then the range. Example: Range "bytes=120000-" with If-Range
    // "\"v1\"" matching the ETag: the number is the text between the 6-character prefix and '-',
    // so 120000; the body is bytes 120000 to the end, 80000 bytes, with Content-Range "bytes
    // 120000-199999/200000".
    TResponse Answer(const TRequest &request)
    {
        const QByteArray inm = request.Header("If-None-Match");
        const QByteArray ims = request.Header("If-Modified-Since");
        // If-Modified-Since only counts when no If-None-Match was sent; either match gives a 304
        // with an empty body.
        if ((!inm.isEmpty() && inm == ETag) || (inm.isEmpty() && !ims.isEmpty() && ims == LastModified))
            return TTestHttpServer::Text({}, 304, "Not Modified");
        const QByteArray range = request.Header("Range");
        const QByteArray ifRange = request.Header("If-Range");
        // A range is honoured only when ranges are on and If-Range is absent or equals one of the
        // two validators; any other request gets the whole file with 200 from offset 0.
        const bool partial = Ranges && range.startsWith("bytes=") &&
                             (ifRange.isEmpty() || ifRange == ETag || ifRange == LastModified);
        // The start is read up to '-', so an open-ended range always runs to the end of the body.
        const qint64 from = partial ? range.mid(6, range.indexOf('-') - 6).toLongLong() : 0;
        TResponse r = TTestHttpServer::Text(Body.mid(from), partial ? 206 : 200, partial ? "Partial Content" : "OK");
        // Cleared validators are left out of the answer, so the client has nothing to resume with.
        if (!ETag.isEmpty())
            r.AddHeader("ETag", ETag);
        if (!LastModified.isEmpty())
            r.AddHeader("Last-Modified", LastModified);
        if (partial) {
            // A lying header replaces only Content-Range; the body still starts at `from`, so
            // header and bytes disagree.
            r.AddHeader("Content-Range", LyingRange.isEmpty() ? "bytes " + QByteArray::number(from) + '-' +
                                                                    QByteArray::number(Body.size() - 1) + '/' +
                                                                    QByteArray::number(Body.size())
                                                              : LyingRange);
        }
        r.DelayMs = DelayMs;
        if (CutAfter >= 0) {
            r.CutAfter = CutAfter;
            r.StallAfterCut = Stall;
            // Sent grows by the cut length even though the stall keeps the connection open.
            Sent += CutAfter;
            CutAfter = -1;
        } else {
            Sent += r.Body.size();
        }
        return r;
    }
};

// Each test gets a fresh temporary target folder and a local HTTP server; notices of every queue
// made by `NewRun` are gathered in `FNotices`.
class ResumeArchiveTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // An assertion in SetUp stops the test before any run if the folder or the listener is
        // missing.
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(FServer.Listen());
    }

    void Serve(const QByteArray &path, TServedFile &file)
    {
        // The route captures the file by reference, so changes made between runs (body,
        // validators, cut) reach the next answers; the file must outlive the server's use of the
        // route.
        FServer.Route(path, [&file](const TRequest &request) { return file.Answer(request); });
    }

    // A queue as a run of its own sets it up: target folder, types, archive.
    std::unique_ptr<TDownloadQueue> NewRun(bool archive = true, bool refresh = false)
    {
        auto queue = std::make_unique<TDownloadQueue>();
        queue->SetDirectory(FDir.path());
        // Semicolon-delimited list; with .bin and .png in it both test file types are taken by the
        // queue. The stale-part test narrows it to make .bin unwanted.
        queue->SetFastExts(";bin;png;");
        queue->SetArchiveEnabled(archive);
        queue->SetIgnoreDblFilenames(false);
        queue->SetRefresh(refresh);
        // The queue is the context object, so the connection ends with the queue; only the English
        // text is kept, the second argument is dropped.
        QObject::connect(queue.get(), &TDownloadQueue::Notice, queue.get(),
                         [this](const QString &english, const QString &) { FNotices << english; });
        return queue;
    }

    // One run over the files at `paths`; the states they end in.
    std::vector<TDownloadState> Run(const std::vector<QByteArray> &paths, bool archive = true, bool refresh = false)
    {
        std::unique_ptr<TDownloadQueue> queue = NewRun(archive, refresh);
        for (const QByteArray &path : paths)
            queue->FrUrlScanNewImageLink(FServer.Url(path), FServer.Url("/"), "Index");
        // Called by hand so transfers start now instead of on the queue's timer.
        queue->TimerTimer();
        // EXPECT rather than ASSERT: gtest's ASSERT macros only work in functions returning void,
        // and this one returns the states.
        EXPECT_TRUE(EventWait::Until([&] { return queue->RunningCount() == 0; }, 10000));
        std::vector<TDownloadState> states;
        // States are read in queue order; the tests compare them with `paths` in the order given.
        for (int i = 0; i < queue->Count(); ++i)
            states.push_back(queue->Record(i).State);
        return states;
    }

    QStringList Files() const
    {
        // Hidden and System are included so dot-named part files and the archive are listed;
        // sorted by name so lists compare exactly.
        return QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    // Hidden files of unfinished downloads.
    QStringList Parts() const
    {
        // The trailing '*' also matches the info file beside each part, which is why one
        // interrupted download shows as two entries.
        return QDir(FDir.path()).entryList({u"*.lumigrab-part*"_s}, QDir::Files | QDir::Hidden, QDir::Name);
    }

    QByteArray Content(const QString &name) const
    {
        QFile file(QDir(FDir.path()).filePath(name));
        // A missing file yields a marker that equals no expected body and reads plainly in a
        // failure message.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir FDir;
    TTestHttpServer FServer;
    QStringList FNotices;
};

} // namespace

TEST(PartFileTest, ContentRangeAndNames)
{
    // Each row: the header text, whether it parses, and the three numbers expected when it does; a
    // total of "*" comes back as -1.
    const struct {
        const char *value;
        bool ok;
        qint64 first, last, total;
    } ranges[] = {
        {"bytes 100-199/200", true, 100, 199, 200},
        {"bytes 0-0/*", true, 0, 0, -1},
        {"bytes 5-4/10", false, 0, 0, 0},   // backwards
        {"bytes 5-10/10", false, 0, 0, 0},  // past the end
        {"bytes */200", false, 0, 0, 0},    // the form of a 416
        {"items 0-1/2", false, 0, 0, 0},
        {"bytes -1-5/10", false, 0, 0, 0},
    };
    for (const auto &c : ranges) {
        const std::optional<TContentRange> range = ParseContentRange(c.value);
        // ASSERT so a row that parses unexpectedly does not go on to compare its fields.
        ASSERT_EQ(range.has_value(), c.ok) << c.value;
        if (range) {
            EXPECT_EQ(range->First, c.first) << c.value;
            EXPECT_EQ(range->Last, c.last) << c.value;
            EXPECT_EQ(range->Total, c.total) << c.value;
        }
    }

    const QString a = PartFileName(u"photo.jpg"_s, "http://a/photo.jpg");
    EXPECT_TRUE(a.startsWith(u".photo.jpg."_s)) << a.toStdString();
    EXPECT_TRUE(a.endsWith(u".lumigrab-part"_s));
    // The name depends on the URL as well, so two hosts serving one file name get two parts.
    EXPECT_NE(a, PartFileName(u"photo.jpg"_s, "http://b/photo.jpg"));
    // 300 'ä' take 600 bytes in UTF-8; the part name must still fit 255 bytes.
    EXPECT_LE(PartFileName(QString(300, u'ä'), "http://a/x").toUtf8().size(), 255);

    // A strong ETag is chosen; a weak one gives way to the date, and with no date there is no
    // validator, so no resume.
    EXPECT_EQ(ResumeValidator("\"x\"", "date"), "\"x\"");
    EXPECT_EQ(ResumeValidator("W/\"x\"", "date"), "date"); // If-Range needs a strong validator
    EXPECT_EQ(ResumeValidator("W/\"x\"", {}), QByteArray());
}

// The running hash gives its digest midway (a part being kept) and goes on.
TEST(Sha256Test, DigestMidwayAndAtTheEnd)
{
    // Result is taken after "ab" and again after "c"; the second must be the digest of all three
    // bytes, so taking a digest does not end the hash. After Reset the digest is that of no input.
    TSha256 hash;
    hash.AddData("ab");
    EXPECT_EQ(hash.Result().toHex(), "fb8e20fc2e4c3f248c60c39bd652f3c1347298bb977b8b4d5903b85055620603");
    hash.AddData("c");
    EXPECT_EQ(hash.Result().toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    hash.Reset();
    EXPECT_EQ(hash.Result().toHex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// A transfer cut off midway keeps its part; the next run asks for the rest and
// ends with the same bytes, however the server answers the range request.
TEST_F(ResumeArchiveTest, CutTransferIsResumedOrStartedOver)
{
    // Two bodies of the same size from two seeds; with the cut at 120000 a resume asks
    // "bytes=120000-" and the rest is 80000 bytes.
    const QByteArray body = Noise(200'000, 1);
    const QByteArray changed = Noise(200'000, 2);
    constexpr qint64 kCut = 120'000;
    enum class TExpect { Rest, Whole };
    // `between` acts on the server file or the part after the failed run; `ifRange` empty means
    // the resumed request must carry no Range at all.
    const struct TCase {
        const char *name;
        std::function<void(TServedFile &, const QString &part)> between; // after the cut, before the next run
        TExpect expect;
        QByteArray ifRange; // sent with the resumed request
        bool changedBody = false;
    } cases[] = {
        {"ranges honoured", [](TServedFile &, const QString &) {}, TExpect::Rest, "\"v1\""},
        {"only Last-Modified", [](TServedFile &f, const QString &) { f.ETag.clear(); }, TExpect::Rest,
         "Sat, 01 Jan 2022 00:00:00 GMT"},
        {"no ranges", [](TServedFile &f, const QString &) { f.Ranges = false; }, TExpect::Whole, "\"v1\""},
        {"lying Content-Range", [](TServedFile &f, const QString &) { f.LyingRange = "bytes 0-79999/200000"; },
         TExpect::Whole, "\"v1\""},
        {"file changed on the server",
         [&](TServedFile &f, const QString &) {
             f.Body = changed;
             f.ETag = "\"v2\"";
         },
         TExpect::Whole, "\"v1\"", true},
        {"part changed on disk",
         [](TServedFile &, const QString &part) {
             QFile file(part);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(10);
             file.write("tampered");
         },
         TExpect::Whole, {}},
        {"part grew on disk",
         [](TServedFile &, const QString &part) {
             QFile file(part);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("more");
         },
         TExpect::Rest, "\"v1\""}, // cut back to what its info vouches for
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder and an empty request log so parts of earlier cases
        // do not count.
        QDir(FDir.path()).removeRecursively();
        QDir().mkpath(FDir.path());
        FServer.ClearRequests();
        TServedFile file;
        file.Body = body;
        file.CutAfter = kCut;
        // This case clears the ETag before the first run too, so the part is kept with a date as
        // its only validator; `between` clears it again.
        if (std::string_view(c.name) == "only Last-Modified")
            file.ETag.clear();
        Serve("/data.bin", file);

        // The archive is off so only the part decides what the second run fetches.
        EXPECT_EQ(Run({"/data.bin"}, false), std::vector{dsLoadFail});
        const QStringList parts = Parts();
        // One part and its info file.
        ASSERT_EQ(parts.size(), 2) << parts.join(u' ').toStdString();
        EXPECT_FALSE(QFile::exists(QDir(FDir.path()).filePath(u"data.bin"_s))); // nothing partial under the name
        const QString part = QDir(FDir.path()).filePath(parts.at(0));
        // The part holds exactly the bytes received before the cut.
        EXPECT_EQ(QFileInfo(part).size(), kCut);

        c.between(file, part);
        // Sent and the request log are reset only now, so they count the second run alone.
        file.Sent = 0;
        FServer.ClearRequests();
        EXPECT_EQ(Run({"/data.bin"}, false), std::vector{dsLoadOK});
        EXPECT_EQ(Content(u"data.bin"_s), c.changedBody ? changed : body);
        // After success only the final file remains: part and info are gone.
        EXPECT_EQ(Files(), QStringList{u"data.bin"_s});
        const auto requests = FServer.RequestsFor("/data.bin");
        ASSERT_FALSE(requests.empty());
        if (c.ifRange.isEmpty()) {
            // A part that no longer matches its info is dropped, so the first request asks for the
            // whole file.
            EXPECT_FALSE(requests.front().HasHeader("Range"));
        } else {
            EXPECT_EQ(requests.front().Header("Range"), "bytes=" + QByteArray::number(kCut) + '-');
            EXPECT_EQ(requests.front().Header("If-Range"), c.ifRange);
        }
        // Rest means exactly 200000 − 120000 = 80000 bytes. For the lying Content-Range the first
        // 206 already carries 80000 bytes, so at least 280000 are sent once the whole file comes
        // again.
        if (c.expect == TExpect::Rest)
            EXPECT_EQ(file.Sent, body.size() - kCut);
        else
            EXPECT_GE(file.Sent, body.size()); // the whole file came again
    }
}

// Stop, closing the window and Ctrl+C end a transfer that is still receiving;
// what came is kept for the next run. A file without a validator cannot be
// resumed safely: nothing of it stays.
TEST_F(ResumeArchiveTest, StoppedTransferKeepsItsPart)
{
    // A file whose answer stops at 40000 bytes and keeps the connection open, so the transfer is
    // still running when stopped.
    const QByteArray body = Noise(100'000, 3);
    const struct {
        const char *name;
        std::function<void(std::unique_ptr<TDownloadQueue> &)> stop;
        bool validators;
    } cases[] = {
        {"stop", [](auto &queue) { queue->AbortTransfers(); }, true},
        {"new run", [](auto &queue) { queue->ClearFileList(); }, true},
        {"window closed", [](auto &queue) { queue.reset(); }, true},
        {"no validator", [](auto &queue) { queue->AbortTransfers(); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(FDir.path()).removeRecursively();
        QDir().mkpath(FDir.path());
        TServedFile file;
        file.Body = body;
        if (!c.validators) {
            file.ETag.clear();
            file.LastModified.clear();
        }
        file.CutAfter = 40'000;
        file.Stall = true;
        Serve("/stalled.bin", file);

        std::unique_ptr<TDownloadQueue> queue = NewRun(false);
        queue->FrUrlScanNewImageLink(FServer.Url("/stalled.bin"), FServer.Url("/"), "Index");
        queue->TimerTimer();
        // Waits for progress 40 before stopping, so the stop comes after data has arrived.
        ASSERT_TRUE(EventWait::Until([&] { return queue->Record(0).Progress >= 40; }, 5000));
        c.stop(queue);
        if (!c.validators) {
            // Without ETag or Last-Modified nothing may remain, not even a part, and no resume
            // follows.
            ASSERT_TRUE(EventWait::Until([&] { return queue->RunningCount() == 0; }, 5000));
            EXPECT_TRUE(Files().isEmpty()) << Files().join(u' ').toStdString();
            continue;
        }
        // Part and info exist right after the stop, before the queue is destroyed.
        ASSERT_EQ(Parts().size(), 2);
        // The old queue goes before the next run starts its own.
        queue.reset();
        file.Sent = 0;
        EXPECT_EQ(Run({"/stalled.bin"}, false), std::vector{dsLoadOK});
        EXPECT_EQ(Content(u"stalled.bin"_s), body);
        // The resumed run fetched only what was missing after 40000 bytes.
        EXPECT_EQ(file.Sent, body.size() - 40'000);
        EXPECT_TRUE(Parts().isEmpty());
    }
}

// Parts too old, or of files no longer downloaded, go when a run starts; a
// part without its info file is garbage.
TEST_F(ResumeArchiveTest, StalePartsAreSweptAtTheStartOfARun)
{
    // A first run cut at 20000 bytes leaves a part and its info file.
    TServedFile file;
    file.Body = Noise(50'000, 4);
    file.CutAfter = 20'000;
    Serve("/a.bin", file);
    Run({"/a.bin"}, false);
    ASSERT_EQ(Parts().size(), 2);
    const QString part = QDir(FDir.path()).filePath(Parts().at(0));

    // A part-named empty file with no info file beside it.
    QFile orphan(QDir(FDir.path()).filePath(u".x.bin.00000000.lumigrab-part"_s));
    ASSERT_TRUE(orphan.open(QIODevice::WriteOnly));
    orphan.close();
    {
        std::unique_ptr<TDownloadQueue> queue = NewRun(false);
        // .bin is no longer wanted, so the kept part belongs to a file this run does not download;
        // after the block both it and the orphan are gone.
        queue->SetFastExts(";png;"); // .bin no longer wanted
        queue->FrUrlScanNewImageLink(FServer.Url("/b.png"), FServer.Url("/"), "Index");
    }
    EXPECT_TRUE(Parts().isEmpty()) << Parts().join(u' ').toStdString();

    // Set again because the cut is one-shot.
    file.CutAfter = 20'000;
    Run({"/a.bin"}, false);
    ASSERT_EQ(Parts().size(), 2);
    {
        QFile aged(part);
        ASSERT_TRUE(aged.open(QIODevice::ReadWrite));
        // Only the part's modification time is set back 3 days; a 7-day limit keeps it, a 2-day
        // limit removes part and info.
        ASSERT_TRUE(aged.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    }
    {
        std::unique_ptr<TDownloadQueue> queue = NewRun(false);
        queue->SetPartMaxAgeDays(7);
        queue->FrUrlScanNewImageLink(FServer.Url("/b.png"), FServer.Url("/"), "Index");
    }
    EXPECT_EQ(Parts().size(), 2); // young enough
    {
        std::unique_ptr<TDownloadQueue> queue = NewRun(false);
        queue->SetPartMaxAgeDays(2);
        queue->FrUrlScanNewImageLink(FServer.Url("/b.png"), FServer.Url("/"), "Index");
    }
    EXPECT_TRUE(Parts().isEmpty());
}

// The archive across runs: a second run asks for nothing, identical content
// under another URL is kept once, --refresh revalidates (304 keeps the file,
// new content is saved).
TEST_F(ResumeArchiveTest, ArchiveSkipsWhatTheFolderHas)
{
    // `copyOfA` has a's bytes under another URL; its 300 ms delay lets a.bin finish first, so the
    // copy is the duplicate.
    TServedFile a, b, copyOfA;
    a.Body = Noise(30'000, 5);
    b.Body = Noise(30'000, 6);
    // With no ETag, b can only be revalidated with If-Modified-Since.
    b.ETag.clear(); // revalidated by date
    copyOfA.Body = a.Body;
    copyOfA.DelayMs = 300; // after a.bin is in
    Serve("/a.bin", a);
    Serve("/b.bin", b);
    Serve("/copy/a2.bin", copyOfA);

    const std::vector<QByteArray> paths{"/a.bin", "/b.bin", "/copy/a2.bin"};
    EXPECT_EQ(Run(paths), (std::vector{dsLoadOK, dsLoadOK, dsAlready}));
    // The copy is not saved; the archive file sits beside the two downloads.
    EXPECT_EQ(Files(), (QStringList{TDownloadArchive::kFileName, u"a.bin"_s, u"b.bin"_s}));

    FServer.ClearRequests();
    EXPECT_EQ(Run(paths), (std::vector{dsAlready, dsAlready, dsAlready}));
    // The second run sends no request at all, for the copy either.
    EXPECT_TRUE(FServer.Requests().empty());

    a.Body = Noise(31'000, 7); // a changed, b did not
    a.ETag = "\"v2\"";
    // With refresh, a answers 200 with new content, while b's date and the copy's ETag still match
    // and get 304.
    EXPECT_EQ(Run(paths, true, true), (std::vector{dsLoadOK, dsAlready, dsAlready}));
    // The conditional requests carry the validators stored by the first run.
    EXPECT_EQ(FServer.RequestsFor("/a.bin").front().Header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(FServer.RequestsFor("/b.bin").front().Header("If-Modified-Since"), b.LastModified);
    // The new content goes under a numbered name beside the old file.
    EXPECT_EQ(Content(u"a(1).bin"_s), a.Body); // the old one is never replaced
    EXPECT_TRUE(FNotices.isEmpty()) << FNotices.join(u'\n').toStdString();

    // Without the archive everything is fetched again.
    FServer.ClearRequests();
    Run(paths, false);
    // With the archive off each of the three paths is requested again.
    EXPECT_EQ(FServer.Requests().size(), 3u);
}

// A file's hash is worked out from the folder when a second file of its size
// comes: one changed on disk meanwhile no longer stands for what came.
TEST_F(ResumeArchiveTest, ContentIsComparedWithTheFileAsItIsNow)
{
    TServedFile a, copyOfA;
    // Only a.bin is fetched first; its copy comes in the second run.
    a.Body = Noise(20'000, 8);
    copyOfA.Body = a.Body;
    Serve("/a.bin", a);
    Serve("/copy/a2.bin", copyOfA);
    EXPECT_EQ(Run({"/a.bin"}), std::vector{dsLoadOK});
    {
        QFile file(QDir(FDir.path()).filePath(u"a.bin"_s));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Overwrites the first six bytes in place, so the size stays 20000 and only a hash tells
        // the files apart.
        file.write("edited"); // same size, other bytes
    }
    // a.bin is still known by its URL; the copy has a.bin's size, but the file on disk now hashes
    // differently, so the copy is saved.
    EXPECT_EQ(Run({"/a.bin", "/copy/a2.bin"}), (std::vector{dsAlready, dsLoadOK}));
    EXPECT_EQ(Content(u"a2.bin"_s), a.Body);
}

// A damaged archive is set aside with a message and a new one started.
TEST_F(ResumeArchiveTest, DamagedArchiveIsSetAside)
{
    const QString path = QDir(FDir.path()).filePath(TDownloadArchive::kFileName);
    {
        TArchiveMessage message;
        auto archive = TDownloadArchive::Open(FDir.path(), &message);
        ASSERT_TRUE(archive);
        // 500 entries make the database large enough that half of it is a real truncation.
        for (int i = 0; i < 500; ++i)
            ASSERT_TRUE(archive->Add("http://h/" + QByteArray::number(i), {u"f"_s, i, "e", "m", Noise(32, i)}));
    }
    const QByteArray whole = Content(TDownloadArchive::kFileName);
    // Over 16 KiB, so even the truncated case keeps more than the first page or two.
    ASSERT_GT(whole.size(), 16 * 1024);
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"truncated", whole.left(whole.size() / 2)},
        {"not a database", Noise(8192, 9)},
        {"header only", whole.left(100)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set-aside copies of the previous case are removed so exactly one is counted.
        for (const QString &name : QDir(FDir.path()).entryList({u"*.damaged-*"_s}, QDir::Files | QDir::Hidden))
            QFile::remove(QDir(FDir.path()).filePath(name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();

        TArchiveMessage message;
        auto archive = TDownloadArchive::Open(FDir.path(), &message);
        ASSERT_TRUE(archive);
        EXPECT_TRUE(message.English.contains(u"damaged"_s) && message.English.contains(u"set aside"_s))
            << message.English.toStdString();
        // `Text` holds the window's wording, here the German one.
        EXPECT_TRUE(message.Text.contains(u"beiseitegelegt"_s)) << "the window's words";
        const QStringList aside =
            QDir(FDir.path()).entryList({TDownloadArchive::kFileName + u".damaged-*"_s}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(aside.size(), 1);
        // The set-aside file keeps exactly the damaged bytes.
        EXPECT_EQ(Content(aside.at(0)), c.bytes);
        // The new archive has none of the old entries but takes new ones.
        EXPECT_FALSE(archive->Find("http://h/1"));
        EXPECT_TRUE(archive->Add("http://h/new", {u"n"_s, 1, {}, {}, {}}));
        EXPECT_TRUE(archive->Find("http://h/new"));
    }
}

// Another run holding the archive's write lock: this run waits a moment, says
// so and goes on without it.
TEST_F(ResumeArchiveTest, LockedArchiveIsPassedOver)
{
    { ASSERT_TRUE(TDownloadArchive::Open(FDir.path(), nullptr)); }
    // Opening once creates the archive file; its scope ends so the file is closed before a raw
    // SQLite connection takes the write lock with BEGIN IMMEDIATE and holds it through the run.
    sqlite3 *other = nullptr;
    const QByteArray path = QFile::encodeName(QDir(FDir.path()).filePath(TDownloadArchive::kFileName));
    ASSERT_EQ(sqlite3_open(path.constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    TServedFile file;
    file.Body = Noise(10'000, 10);
    Serve("/a.bin", file);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Run({"/a.bin"}), std::vector{dsLoadOK});
    // The wait for the lock is bounded well under 5 s and the download still succeeds.
    EXPECT_LT(clock.elapsed(), 5000);
    ASSERT_EQ(FNotices.size(), 1);
    EXPECT_TRUE(FNotices.at(0).contains(u"in use by another run"_s)) << FNotices.at(0).toStdString();
    EXPECT_EQ(Content(u"a.bin"_s), file.Body);

    // The lock is released and the connection closed so the temporary folder can be removed.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

// A process killed while it writes leaves an archive that opens whole.
TEST_F(ResumeArchiveTest, ArchiveSurvivesAKill)
{
    // The child writes entries until it is killed; SIGKILL after 300 ms leaves no chance to close
    // the database.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto archive = TDownloadArchive::Open(FDir.path(), nullptr);
        // The loop stops early if the archive did not open in the child.
        for (int i = 0; archive && i < 1'000'000; ++i)
            archive->Add("http://h/" + QByteArray::number(i), {u"f"_s, i, "e", "m", QByteArray(32, char(i))});
        ::_exit(0);
    }
    ::usleep(300 * 1000);
    ::kill(child, SIGKILL);
    // waitpid reaps the child so the archive is no longer written when it is reopened.
    int status = 0;
    ::waitpid(child, &status, 0);

    TArchiveMessage message;
    auto archive = TDownloadArchive::Open(FDir.path(), &message);
    ASSERT_TRUE(archive);
    // No damage message: the killed writer left a database that opens as is, and an early entry is
    // still there.
    EXPECT_TRUE(message.IsEmpty()) << message.English.toStdString();
    EXPECT_TRUE(archive->Find("http://h/0"));
}
