// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "download/DownloadQueue.h"
#include "scan/PageFetch.h"
#include "support/TestNginx.h"
#include "support/TestPictures.h"
#include "util/EventWait.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Pages and files over TLS from a local nginx that offers HTTP/2.
class TlsTransferTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!TTestNginx::Available())
            GTEST_SKIP() << "nginx with TLS and HTTP/2 is not installed (scripts/install-deps brings it)";
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(FNginx.Start()) << FNginx.Error().toStdString();
        Write(u"page.html"_s, "<html><a href=\"a.html\">a</a></html>");
        for (int i = 0; i < 10; ++i)
            Write(u"f%1.png"_s.arg(i), Png(160 + i, 160));
    }

    void Write(const QString &name, const QByteArray &bytes)
    {
        QFile file(FNginx.Root() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Protocol and connection of every logged request for `suffix`.
    QList<QList<QByteArray>> Logged(const QByteArray &suffix) const
    {
        QList<QList<QByteArray>> lines;
        for (const QByteArray &line : FNginx.Log()) {
            if (line.endsWith(suffix))
                lines.append(line.split(' '));
        }
        return lines;
    }

    // One page fetch to its end: the status, the body in `body`.
    static int Fetch(TPageFetcher &fetcher, const QByteArray &url, QByteArray &body)
    {
        QSignalSpy finished(&fetcher, &TPageFetcher::Finished);
        fetcher.Start(url, {}, {}, {}, 5, "agent");
        EXPECT_TRUE(finished.wait(30000));
        body = fetcher.Body();
        return fetcher.Status();
    }

    TTestNginx FNginx{QStringLiteral(LUMIGRAB_TLS_DIR)};
    QTemporaryDir FDir;
};

TEST_F(TlsTransferTest, CertificatesAreCheckedAndAPrivateAuthorityCanBeAdded)
{
    TPageFetcher fetcher;
    QByteArray body;
    QByteArray url = FNginx.Url("/page.html");
    EXPECT_EQ(Fetch(fetcher, url, body), TPageFetcher::kNoResponse);
    EXPECT_TRUE(fetcher.LastError().startsWith(u"TLS failed"_s)) << fetcher.LastError().toStdString();

    TTransferOptions options;
    options.CaFile = FNginx.CaFile();
    fetcher.SetOptions(options);
    for (int i = 0; i < 2; ++i) {
        url = FNginx.Url("/page.html");
        EXPECT_EQ(Fetch(fetcher, url, body), 200) << fetcher.LastError().toStdString();
        EXPECT_TRUE(body.contains("a.html"));
    }
    // nginx logs a request a moment after its answer went out.
    EventWait::Until([&] { return Logged("/page.html").size() >= 2; }, 5000);
    const auto pages = Logged("/page.html");
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0][0], "HTTP/2.0");
    EXPECT_EQ(pages[1][1], pages[0][1]) << "the connection is kept between pages";
}

// Ten downloads from one host share one HTTP/2 connection; forced to
// HTTP/1.1 each has its own.
TEST_F(TlsTransferTest, DownloadsShareOneHttp2Connection)
{
    for (const bool http2 : {true, false}) {
        SCOPED_TRACE(http2 ? "HTTP/2" : "HTTP/1.1");
        const QString folder = FDir.filePath(http2 ? u"h2"_s : u"h1"_s);
        ASSERT_TRUE(QDir().mkpath(folder));
        TDownloadQueue queue;
        TTransferOptions options;
        options.CaFile = FNginx.CaFile();
        options.Http2 = http2;
        queue.SetTransferOptions(options);
        queue.SetDirectory(folder);
        const qsizetype logged = FNginx.Log().size();
        for (int i = 0; i < 10; ++i)
            queue.FrUrlScanNewImageLink(FNginx.Url("/f" + QByteArray::number(i) + ".png"), "", "");
        queue.TimerTimer();
        ASSERT_TRUE(EventWait::Until([&] { return queue.RunningCount() == 0; }, 10000));
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(queue.Record(i).State, dsLoadOK) << queue.Record(i).ErrorText.toStdString();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 10);

        QSet<QByteArray> connections;
        EventWait::Until([&] { return FNginx.Log().size() >= logged + 10; }, 5000);
        const QList<QByteArray> log = FNginx.Log().mid(logged);
        for (const QByteArray &line : log) {
            const QList<QByteArray> fields = line.split(' ');
            EXPECT_EQ(fields[0], http2 ? "HTTP/2.0" : "HTTP/1.1");
            connections.insert(fields[1]);
        }
        EXPECT_EQ(log.size(), 10);
        if (http2)
            EXPECT_EQ(connections.size(), 1);
        else
            EXPECT_GT(connections.size(), 1);
    }
}

// A transfer stopped midway is finished by a range request to a real server,
// over HTTP/2 and HTTP/1.1; a file changed on the server meanwhile fails the
// If-Range check and comes whole.
TEST_F(TlsTransferTest, StoppedDownloadIsResumedWithARangeRequest)
{
    QByteArray body(400'000, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char &c : body)
        c = char(random.bounded(256));
    ASSERT_TRUE(QDir().mkpath(FNginx.Root() + u"/slow"_s));
    const struct {
        const char *name;
        bool http2;
        bool changeOnServer;
    } cases[] = {{"HTTP/2", true, false}, {"HTTP/1.1", false, false}, {"changed on the server", true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Write(u"slow/big.bin"_s, body);
        const QString folder = FDir.filePath(QString::fromLatin1(c.name).remove(u'/'));
        ASSERT_TRUE(QDir().mkpath(folder));
        const auto run = [&] {
            auto queue = std::make_unique<TDownloadQueue>();
            TTransferOptions options;
            options.CaFile = FNginx.CaFile();
            options.Http2 = c.http2;
            queue->SetTransferOptions(options);
            queue->SetDirectory(folder);
            queue->SetFastExts(";bin;");
            queue->SetArchiveEnabled(false);
            queue->FrUrlScanNewImageLink(FNginx.Url("/slow/big.bin"), "", "");
            queue->TimerTimer();
            return queue;
        };
        const auto parts = [&] {
            return QDir(folder).entryList({u"*.lumigrab-part*"_s}, QDir::Files | QDir::Hidden);
        };

        const qsizetype logged = FNginx.Log().size();
        std::unique_ptr<TDownloadQueue> queue = run();
        // Past the fast first half, the server sends 100 kB/s: stop there.
        ASSERT_TRUE(EventWait::Until([&] { return queue->Record(0).Progress >= 51; }, 20000));
        queue->AbortTransfers();
        ASSERT_TRUE(EventWait::Until([&] { return queue->RunningCount() == 0; }, 5000));
        queue.reset();
        ASSERT_EQ(parts().size(), 2) << parts().join(u' ').toStdString();
        EXPECT_FALSE(QFile::exists(folder + u"/big.bin"_s));
        qint64 kept = 0;
        for (const QString &name : parts())
            kept = std::max(kept, QFileInfo(folder + u'/' + name).size());
        ASSERT_GE(kept, 200'000);

        QByteArray expected = body;
        if (c.changeOnServer) {
            expected.replace(0, 4, "NEW!");
            expected.append("longer");
            Write(u"slow/big.bin"_s, expected); // a new size gives a new ETag
        }
        queue = run();
        ASSERT_TRUE(EventWait::Until([&] { return queue->RunningCount() == 0; }, 20000));
        EXPECT_EQ(queue->Record(0).State, dsLoadOK) << queue->Record(0).ErrorText.toStdString();
        QFile saved(folder + u"/big.bin"_s);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_TRUE(saved.readAll() == expected);
        EXPECT_TRUE(parts().isEmpty());

        // nginx logs the stopped request when it notices, maybe after the second.
        const auto requests = [&] {
            QList<QList<QByteArray>> lines; // protocol connection status range bytes uri
            for (const QByteArray &line : FNginx.Log().mid(logged))
                lines.append(line.split(' '));
            return lines;
        };
        EventWait::Until([&] { return requests().size() >= 2; }, 5000);
        const QList<QList<QByteArray>> log = requests();
        ASSERT_EQ(log.size(), 2);
        const QList<QByteArray> fields = log[0][3] == "-" ? log[1] : log[0];
        ASSERT_EQ(fields.size(), 6);
        EXPECT_EQ(fields[0], c.http2 ? "HTTP/2.0" : "HTTP/1.1");
        EXPECT_EQ(fields[3], "bytes=" + QByteArray::number(kept) + '-');
        if (c.changeOnServer) {
            EXPECT_EQ(fields[2], "200");
            EXPECT_EQ(fields[4].toLongLong(), expected.size());
        } else {
            EXPECT_EQ(fields[2], "206");
            EXPECT_EQ(fields[4].toLongLong(), body.size() - kept);
        }
    }
}

} // namespace
