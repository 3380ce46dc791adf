// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/Politeness.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "scan/CookieJar.h"
#include "scan/HostGate.h"
#include "scan/PageFetch.h"
#include "scan/PageTree.h"
#include "scan/UrlScan.h"
#include "support/TestHttpServer.h"

using namespace Qt::Literals::StringLiterals;
using TServer = TTestHttpServer;

namespace {

TEST(PolitenessTest, RetryAfterValues)
{
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0, 0), Qt::UTC);
    const struct {
        const char *Value;
        std::optional<qint64> Ms;
    } cases[] = {
        {"3", 3000},
        {" 0 ", 0},
        {"31536000", 60000},                 // a year: the cap
        {"99999999999999999999999", 60000},  // no overflow
        {"Sun, 01 Mar 2026 12:00:05 GMT", 5000},
        {"Sunday, 01-Mar-26 12:00:07 GMT", 7000},
        {"Sun Mar  1 12:00:09 2026", 9000},
        {"Sun, 01 Mar 2026 11:00:00 GMT", 0}, // in the past
        {"-5", std::nullopt},
        {"soon", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RetryAfterMs(c.Value, now, 60000), c.Ms) << c.Value;
}

TEST(PolitenessTest, BackoffDoublesWithJitterUpToTheCap)
{
    EXPECT_EQ(BackoffMs(1, 100, 1.0, 10000), 100);
    EXPECT_EQ(BackoffMs(3, 100, 1.0, 10000), 400);
    EXPECT_EQ(BackoffMs(3, 100, 0.5, 10000), 200);
    EXPECT_EQ(BackoffMs(3, 100, 1.5, 10000), 600);
    EXPECT_EQ(BackoffMs(3, 100, 9.0, 10000), 600); // jitter bounded
    EXPECT_EQ(BackoffMs(200, 100, 1.0, 10000), 10000);
}

TEST(PolitenessTest, TransientAndPermanentFailures)
{
    for (const int status : {408, 429, 500, 502, 503, 504})
        EXPECT_TRUE(IsTransientStatus(status)) << status;
    for (const int status : {200, 301, 400, 401, 403, 404, 410, 501, 505})
        EXPECT_FALSE(IsTransientStatus(status)) << status;
    for (const TTransferError error : {TTransferError::TimedOut, TTransferError::Refused, TTransferError::Incomplete})
        EXPECT_TRUE(IsTransientError(error));
    for (const TTransferError error : {TTransferError::Tls, TTransferError::TooLarge, TTransferError::UnknownHost,
                                       TTransferError::BadAddress, TTransferError::Aborted, TTransferError::Write})
        EXPECT_FALSE(IsTransientError(error));
}

TEST(PolitenessTest, ExtraHeaderLines)
{
    const struct {
        QString Line;
        const char *Header; // nullptr: refused
    } cases[] = {
        {u"X-Token: abc"_s, "X-Token: abc"},
        {u"Referer:   https://example.invalid/  "_s, "Referer: https://example.invalid/"},
        {u"X-Empty:"_s, "X-Empty: "},
        {u"X-A: b\r\nX-Evil: 1"_s, nullptr},
        {u"X-A: b\nHost: evil"_s, nullptr},
        {u"no colon"_s, nullptr},
        {u": value"_s, nullptr},
        {u"Bad Name: x"_s, nullptr},
    };
    for (const auto &c : cases) {
        QString why;
        const std::optional<QByteArray> header = CheckHeaderLine(c.Line, &why);
        if (c.Header) {
            ASSERT_TRUE(header) << c.Line.toStdString();
            EXPECT_EQ(*header, c.Header);
        } else {
            EXPECT_FALSE(header) << c.Line.toStdString();
            EXPECT_FALSE(why.isEmpty());
        }
    }
}

class CookieJarTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(first.Listen(QHostAddress(u"127.0.0.1"_s)));
        ASSERT_TRUE(second.Listen(QHostAddress(u"127.0.0.2"_s)));
    }

    QString Write(const QByteArray &content)
    {
        const QString name = dir.filePath(u"cookies.txt"_s);
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return name;
    }

    void Fetch(const QByteArray &url, const std::shared_ptr<TCookieJar> &jar, const QList<QByteArray> &headers = {})
    {
        TPageFetcher fetcher;
        fetcher.SetExtras(jar, headers);
        QSignalSpy finished(&fetcher, &TPageFetcher::Finished);
        fetcher.Start(url, {}, {}, {}, 5, "test");
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_EQ(fetcher.Status(), 200);
    }

    QTemporaryDir dir;
    TServer first;
    TServer second;
};

TEST_F(CookieJarTest, CookiesGoOnlyWhereDomainAndPathAllow)
{
    first.SetFallback([](const TServer::TRequest &) { return TServer::Text("ok"); });
    second.SetFallback([](const TServer::TRequest &) { return TServer::Text("ok"); });
    const TCookieJar::TLoad load = TCookieJar::Load(
        Write("# Netscape HTTP Cookie File\n"
              "127.0.0.1\tFALSE\t/\tFALSE\t0\tfirst\tone\n"
              "#HttpOnly_127.0.0.1\tFALSE\t/members\tFALSE\t0\tsession\tsecret\n"
              "127.0.0.2\tFALSE\t/\tFALSE\t0\tsecond\ttwo\n"
              "127.0.0.1\tFALSE\t/\tFALSE\t1\texpired\tlong-ago\r\n"));
    ASSERT_TRUE(load.Jar) << load.Error.toStdString();
    EXPECT_TRUE(load.Warning.isEmpty()) << load.Warning.toStdString();

    Fetch(first.Url("/page.html"), load.Jar);
    Fetch(first.Url("/members/page.html"), load.Jar);
    Fetch(second.Url("/page.html"), load.Jar);
    ASSERT_EQ(first.Requests().size(), 2u);
    ASSERT_EQ(second.Requests().size(), 1u);
    EXPECT_EQ(first.Requests()[0].Header("Cookie"), "first=one");
    const QByteArray members = first.Requests()[1].Header("Cookie");
    EXPECT_TRUE(members.contains("session=secret") && members.contains("first=one")) << members.constData();
    EXPECT_EQ(second.Requests()[0].Header("Cookie"), "second=two");
}

TEST_F(CookieJarTest, WithoutAJarNothingIsKeptAndExtraHeadersGoOut)
{
    first.Route("/set", TServer::Text("ok").AddHeader("Set-Cookie", "tracked=1; Path=/"));
    first.SetFallback([](const TServer::TRequest &) { return TServer::Text("ok"); });
    Fetch(first.Url("/set"), nullptr);
    Fetch(first.Url("/again"), nullptr, {"X-Token: abc", "Accept: text/html"});
    ASSERT_EQ(first.Requests().size(), 2u);
    EXPECT_FALSE(first.Requests()[1].HasHeader("Cookie"));
    EXPECT_EQ(first.Requests()[1].Header("X-Token"), "abc");
    // The user's Accept replaces ours rather than going out twice.
    EXPECT_EQ(first.Requests()[1].Header("Accept"), "text/html");
}

TEST_F(CookieJarTest, BrokenAndHugeFilesAreBoundedAndTold)
{
    EXPECT_FALSE(TCookieJar::Load(dir.filePath(u"missing.txt"_s)).Jar);
    EXPECT_FALSE(TCookieJar::Load(dir.path()).Jar);

    QByteArray content;
    content.reserve(48 * 1000 * 1000);
    for (int i = 0; i < 1000000; ++i) {
        if (i % 100 == 0)
            content += "this line is broken\n";
        else
            content += "127.0.0.1\tFALSE\t/\tFALSE\t0\tc" + QByteArray::number(i) + "\tv\n";
    }
    const TCookieJar::TLoad load = TCookieJar::Load(Write(content));
    ASSERT_TRUE(load.Jar);
    EXPECT_EQ(load.Cookies, TCookieJar::kMaxCookies);
    EXPECT_TRUE(load.Warning.contains(u"10000 broken lines"_s)) << load.Warning.toStdString();
    EXPECT_TRUE(load.Warning.contains(u"first 5000"_s));
    EXPECT_TRUE(load.Warning.contains(u"left out"_s));
}

// While a crawl runs, files leave one connection of a page host to the
// crawler's pages; the total stays at the limit, and the end of the crawl
// gives the connection back. Hosts without pages keep the full limit.
TEST(HostGateTest, FilesLeaveOneConnectionToTheCrawlersPages)
{
    THostGate gate;
    TPolitenessOptions options = TPolitenessOptions::Unrestricted();
    options.PerHost = 3;
    gate.SetOptions(options);
    const QByteArray site = "http://127.0.0.1:80", cdn = "http://127.0.0.2:80";
    const auto ask = [&](const QByteArray &origin, THostGate::TKind kind) {
        return gate.Ask(origin, origin + "/x", kind).Verdict;
    };
    using enum THostGate::TVerdict;
    using enum THostGate::TKind;
    gate.SetCrawling(true);
    ASSERT_EQ(ask(site, Page), Go);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(ask(site, File), Go) << i;
        gate.Started(site, File);
    }
    EXPECT_EQ(ask(site, File), Wait);
    EXPECT_EQ(ask(site, Page), Go);
    gate.Started(site, Page);
    EXPECT_EQ(ask(site, Page), Wait); // the limit holds for pages too
    gate.Finished(site, Page);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(ask(cdn, File), Go) << i;
        gate.Started(cdn, File);
    }
    EXPECT_EQ(ask(cdn, File), Wait);
    gate.SetCrawling(false);
    EXPECT_EQ(ask(site, File), Go);
}

// The crawler asks robots.txt before a page and lists disallowed pages as skipped.
class CrawlRobotsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Listen());
        server.Route("/index.html", TServer::Html("<a href=\"/private/p.html\">p</a><a href=\"/pub.html\">q</a>"));
        server.Route("/pub.html", TServer::Html("<title>pub</title>"));
        server.Route("/private/p.html", TServer::Html("<title>private</title>"));
        TPolitenessOptions options = TPolitenessOptions::Unrestricted();
        options.Robots = true;
        scan.HostGate().SetOptions(options);
        scan.SetScanDepth(1);
    }

    void Crawl(const QByteArray &path = "/index.html")
    {
        QSignalSpy finished(&scan, &TFrUrlScan::ScanFinished);
        scan.ScanUrl(server.Url(path));
        ASSERT_TRUE(finished.wait(20000));
    }

    const TLinkRec *Page(const QByteArray &path)
    {
        for (const TLinkRec &link : scan.PageLinks())
            if (link.Url == server.Url(path))
                return &link;
        return nullptr;
    }

    TServer server;
    TFrUrlScan scan;
};

TEST_F(CrawlRobotsTest, DisallowedPageIsSkippedAndRobotsAskedOnce)
{
    server.Route("/robots.txt", TServer::Text("User-agent: lumigrab\nDisallow: /private/\n\nUser-agent: *\nDisallow: /\n"));
    Crawl();
    EXPECT_EQ(server.RequestsFor("/robots.txt").size(), 1u);
    EXPECT_TRUE(server.RequestsFor("/private/p.html").empty());
    EXPECT_EQ(server.RequestsFor("/pub.html").size(), 1u);
    const TLinkRec *skipped = Page("/private/p.html");
    ASSERT_TRUE(skipped);
    EXPECT_TRUE(skipped->RobotsSkipped);
    EXPECT_TRUE(PageTreeStatusText(*skipped).contains(u"robots.txt"_s));
    EXPECT_FALSE(Page("/pub.html")->RobotsSkipped);
}

TEST_F(CrawlRobotsTest, DisallowedStartPageEndsTheCrawlWithTheReason)
{
    server.Route("/robots.txt", TServer::Text("User-agent: *\nDisallow: /index\n"));
    Crawl();
    EXPECT_TRUE(server.RequestsFor("/index.html").empty());
    EXPECT_EQ(scan.StartError(), QString::fromLatin1(THostGate::kDisallowedReason));
    EXPECT_TRUE(scan.PageTree().TransientText().contains(u"robots.txt"_s));
}

// A robots.txt request that times out without an answer costs the host's
// one time-out, as any request's would: its pages are not asked for.
TEST_F(CrawlRobotsTest, SilentRobotsTxtMarksTheHostSilent)
{
    TServer silent;
    ASSERT_TRUE(silent.Listen(QHostAddress(u"127.0.0.2"_s)));
    silent.SetFallback([](const TServer::TRequest &) {
        TServer::TResponse never;
        never.DelayMs = -1;
        return never;
    });
    server.Route("/index.html", TServer::Html("<a href=\"" + silent.Url("/1.html") + "\">1</a><a href=\"" +
                                              silent.Url("/2.html") + "\">2</a><a href=\"/pub.html\">q</a>"));
    scan.SetAllowLinksToOthers(true);
    Crawl();
    EXPECT_EQ(silent.ConnectionCount(), 1); // robots.txt only
    EXPECT_EQ(server.RequestsFor("/pub.html").size(), 1u);
    for (const QByteArray path : {"/1.html", "/2.html"}) {
        const TLinkRec *page = nullptr;
        for (const TLinkRec &link : scan.PageLinks())
            if (link.Url == silent.Url(path))
                page = &link;
        ASSERT_TRUE(page) << path.constData();
        EXPECT_FALSE(page->RobotsSkipped); // told as the host's silence, not as a rule
    }
}

TEST_F(CrawlRobotsTest, TransientPageFailureIsRetriedAfterABackoff)
{
    TPolitenessOptions options = scan.HostGate().Options();
    options.BackoffMs = 20;
    scan.HostGate().SetOptions(options);
    scan.SetRetries(2);
    int calls = 0;
    server.Route("/pub.html", [&calls](const TServer::TRequest &) {
        return ++calls < 3 ? TServer::Text("busy", 503, "Service Unavailable") : TServer::Html("<title>pub</title>");
    });
    Crawl();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(Page("/pub.html")->Title, "pub");
}

} // namespace
