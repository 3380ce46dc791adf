// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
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

} // namespace
