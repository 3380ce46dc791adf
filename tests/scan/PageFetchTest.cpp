// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/PageFetch.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QUrl>

#include "support/TestHttpServer.h"
#include "support/TestStreamServer.h"

using namespace Qt::Literals::StringLiterals;
using TServer = TTestHttpServer;

namespace {

constexpr char kAgent[] = "Lumigrab v1.20";

class PageFetchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Listen());
        ASSERT_TRUE(other.Listen(QHostAddress(u"127.0.0.2"_s)));
        server.Route("/page.html", TServer::Html("<html>page</html>"));
        server.RequireBasic("/secret", "user", "pass", TServer::Text("secret"));
        other.Route("/x", TServer::Text("other"));
    }

    int Fetch(QByteArray &url, const QString &user = {}, const QString &password = {}, const TProxySettings &proxy = {},
              int deadlineSeconds = 5)
    {
        QSignalSpy finished(&fetcher, &TPageFetcher::Finished);
        fetcher.Start(url, user, password, proxy, deadlineSeconds, kAgent);
        EXPECT_TRUE(finished.wait(60000));
        body = fetcher.Body();
        url = fetcher.Url();
        return fetcher.Status();
    }

    TServer server;
    TServer other;
    TPageFetcher fetcher;
    QByteArray body;
};

TEST_F(PageFetchTest, SendsAgentAndAcceptWithoutCredentials)
{
    QByteArray url = server.Url("/page.html");
    EXPECT_EQ(Fetch(url), 200);
    EXPECT_EQ(body, "<html>page</html>");
    EXPECT_EQ(url, server.Url("/page.html"));
    ASSERT_EQ(server.Requests().size(), 1u);
    const auto &request = server.Requests()[0];
    EXPECT_EQ(request.Method, "GET");
    EXPECT_EQ(request.Header("User-Agent"), kAgent);
    EXPECT_EQ(request.Header("Accept"), "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    EXPECT_FALSE(request.HasHeader("Authorization"));
}

TEST_F(PageFetchTest, UrlWithoutSchemeGetsHttp)
{
    server.Route("/dir/", TServer::Html("dir"));
    QByteArray url = server.HostPort() + "/dir/";
    EXPECT_EQ(Fetch(url), 200);
    EXPECT_EQ(url, server.Url("/dir/"));
    EXPECT_EQ(server.Requests().at(0).Target, "/dir/");
}

// 8-bit URLs are never decoded: what QUrl cannot carry goes out percent-encoded byte for byte.
TEST_F(PageFetchTest, EightBitUrlBytesArePercentEncodedAsTheyAre)
{
    QByteArray url = server.Url("/a b\xE9.html?q=%2F");
    Fetch(url);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Target, "/a%20b%E9.html?q=%2F");
    EXPECT_EQ(url, server.Url("/a b\xE9.html?q=%2F"));
}

// Each call stands alone: credentials go out only when given, and neither a
// successful login nor a challenge leaves anything behind for the next call
// on the same kept-alive connection.
TEST_F(PageFetchTest, BasicCredentialsOnlyWhenGivenAndNeverRemembered)
{
    QByteArray url = server.Url("/secret");
    EXPECT_EQ(Fetch(url, u"user"_s, u"pass"_s), 200);
    EXPECT_EQ(body, "secret");

    url = server.Url("/secret");
    EXPECT_EQ(Fetch(url), 401);
    url = server.Url("/secret");
    EXPECT_EQ(Fetch(url, u"user"_s, u"wrong"_s), 401);
    url = server.Url("/page.html");
    EXPECT_EQ(Fetch(url), 200);
    url = server.Url("/secret");
    EXPECT_EQ(Fetch(url), 401);

    const auto &requests = server.Requests();
    ASSERT_EQ(requests.size(), 5u) << "a challenge must not be answered by a retry";
    EXPECT_EQ(requests[1].Connection, requests[0].Connection) << "the login's connection is reused";
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic " + TServer::BasicCredentials("user", "pass"));
    EXPECT_FALSE(requests[1].HasHeader("Authorization"));
    EXPECT_EQ(requests[2].Header("Authorization"), "Basic " + TServer::BasicCredentials("user", "wrong"));
    EXPECT_FALSE(requests[3].HasHeader("Authorization"));
    EXPECT_FALSE(requests[4].HasHeader("Authorization"));
}

TEST_F(PageFetchTest, UserInfoInUrlStandsInForMissingUser)
{
    QByteArray url = "http://user:pass@" + server.HostPort() + "/secret";
    EXPECT_EQ(Fetch(url), 200);
    url = server.Url("/secret");
    EXPECT_EQ(Fetch(url), 401);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_FALSE(server.Requests()[1].HasHeader("Authorization"));
}

TEST_F(PageFetchTest, RedirectsAreFollowedAndUrlReplaced)
{
    server.Redirect("/old", "/middle?x=1", 301);
    server.Redirect("/middle?x=1", other.Url("/x"));
    QByteArray url = server.Url("/old");
    EXPECT_EQ(Fetch(url), 200);
    EXPECT_EQ(body, "other");
    EXPECT_EQ(url, other.Url("/x"));
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(PageFetchTest, CredentialsStayWithTheirOrigin)
{
    server.Redirect("/to-other", other.Url("/x"));
    server.Redirect("/to-secret", "/secret");
    other.Redirect("/back", server.Url("/secret"));

    QByteArray url = server.Url("/to-other");
    EXPECT_EQ(Fetch(url, u"user"_s, u"pass"_s), 200);
    url = server.Url("/to-secret");
    EXPECT_EQ(Fetch(url, u"user"_s, u"pass"_s), 200) << "same origin keeps the credentials";
    url = other.Url("/back");
    EXPECT_EQ(Fetch(url, u"user"_s, u"pass"_s), 401) << "credentials given for another origin";

    EXPECT_FALSE(other.RequestsFor("/x").at(0).HasHeader("Authorization"));
    EXPECT_EQ(server.RequestsFor("/secret").at(0).Header("Authorization"),
              "Basic " + TServer::BasicCredentials("user", "pass"));
    EXPECT_FALSE(server.RequestsFor("/secret").at(1).HasHeader("Authorization"));
}

TEST_F(PageFetchTest, RedirectsOutOfHttpAreNotFollowed)
{
    server.Redirect("/file", "file:///etc/passwd");
    server.Redirect("/ftp", "ftp://127.0.0.1/x");
    for (const QByteArray path : {"/file", "/ftp"}) {
        QByteArray url = server.Url(path);
        EXPECT_EQ(Fetch(url), 302) << path.constData();
        EXPECT_EQ(url, server.Url(path));
    }
}

TEST(PageFetchRedirectRule, RefusesDowngradeAndOtherSchemes)
{
    const struct {
        const char *from;
        const char *to;
        bool follow;
    } cases[] = {
        {"http://a/x", "http://b/y", true},           {"http://a/x", "https://a/y", true},
        {"https://a/x", "https://b/y", true},         {"https://a/x", "http://a/y", false},
        {"HTTPS://a/x", "HTTP://a/y", false},         {"http://a/x", "ftp://a/y", false},
        {"http://a/x", "javascript:alert(1)", false}, {"http://a/x", "http:///nohost", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsFollowableRedirect(QUrl(QString::fromLatin1(c.from)), QUrl(QString::fromLatin1(c.to))), c.follow)
            << c.from << " -> " << c.to;
    }
}

TEST_F(PageFetchTest, RedirectLoopEnds)
{
    server.Redirect("/loop", "/loop");
    QByteArray url = server.Url("/loop");
    EXPECT_EQ(Fetch(url), 302);
    EXPECT_EQ(server.Requests().size(), size_t(TPageFetcher::kMaxRedirects + 1));
}

TEST_F(PageFetchTest, DeadlineAbortsWith404)
{
    TServer::TResponse silent = TServer::Text("never");
    silent.DelayMs = -1;
    server.Route("/silent", silent);
    TServer::TResponse late = TServer::Text("late");
    late.DelayMs = 3000;
    server.Route("/late", late);

    for (const QByteArray path : {"/silent", "/late"}) {
        QByteArray url = server.Url(path);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(Fetch(url, {}, {}, {}, 1), TPageFetcher::kTimedOut) << path.constData();
        EXPECT_TRUE(body.isEmpty());
        // Bounds only to show the deadline is what ended the wait; the machine is shared.
        EXPECT_GE(clock.elapsed(), 900);
        EXPECT_LT(clock.elapsed(), 2900);
    }
    // The fetcher is still usable afterwards.
    QByteArray url = server.Url("/page.html");
    EXPECT_EQ(Fetch(url), 200);
}

TEST_F(PageFetchTest, AnswersAndFailures)
{
    TServer::TResponse closeDelimited = TServer::Text("until close");
    closeDelimited.Framing = TServer::TFraming::Close;
    TServer::TResponse chunked = TServer::Text(QByteArray(2500, 'c'));
    chunked.Framing = TServer::TFraming::Chunked;
    TServer::TResponse cut = TServer::Text("0123456789");
    cut.CutAfter = 4;
    server.Route("/close", closeDelimited);
    server.Route("/chunked", chunked);
    server.Route("/cut", cut);
    server.Route("/error", TServer::Html("broken", 500, "Internal Server Error"));

    const struct {
        QByteArray path;
        int status;
        QByteArray body;
    } cases[] = {
        {"/close", 200, "until close"},
        {"/chunked", 200, QByteArray(2500, 'c')},
        {"/missing", 404, "<html><body>not found</body></html>"},
        {"/error", 500, "broken"},
        {"/cut", TPageFetcher::kNoResponse, {}}, // a truncated page is not a page
    };
    for (const auto &c : cases) {
        QByteArray url = server.Url(c.path);
        EXPECT_EQ(Fetch(url), c.status) << c.path.constData();
        if (c.status != TPageFetcher::kNoResponse) {
            EXPECT_EQ(body, c.body) << c.path.constData();
        }
    }
}

TEST_F(PageFetchTest, RefusedConnectionGivesNoResponse)
{
    QByteArray url;
    {
        TServer gone;
        ASSERT_TRUE(gone.Listen());
        url = gone.Url("/page.html");
    }
    EXPECT_EQ(Fetch(url), TPageFetcher::kNoResponse);
    EXPECT_TRUE(body.isEmpty());
}

TEST_F(PageFetchTest, KeepsConnectionButNoCookies)
{
    TServer::TResponse cookie = TServer::Html("cookie");
    cookie.AddHeader("Set-Cookie", "session=abc; Path=/");
    server.Route("/login", cookie);

    QByteArray url = server.Url("/login");
    EXPECT_EQ(Fetch(url), 200);
    url = server.Url("/page.html");
    EXPECT_EQ(Fetch(url), 200);

    EXPECT_EQ(server.ConnectionCount(), 1);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_FALSE(server.Requests()[1].HasHeader("Cookie"));
}

TEST_F(PageFetchTest, ProxyGetsAbsoluteTargetsAndItsCredentials)
{
    TServer proxy;
    ASSERT_TRUE(proxy.Listen());
    const QByteArray expected = "Basic " + TServer::BasicCredentials("puser", "ppass");
    proxy.SetFallback([expected](const TServer::TRequest &request) {
        if (request.Header("Proxy-Authorization") != expected) {
            return TServer::Text("who?", 407, "Proxy Authentication Required")
                .AddHeader("Proxy-Authenticate", "Basic realm=\"proxy\"");
        }
        return TServer::Html("via proxy: " + request.Target);
    });

    const TProxySettings settings{u"127.0.0.1"_s, QString::number(proxy.Port()), u"puser"_s, u"ppass"_s};
    QByteArray url = "http://far.invalid/page.html";
    EXPECT_EQ(Fetch(url, {}, {}, settings), 200);
    EXPECT_EQ(body, "via proxy: http://far.invalid/page.html");
    ASSERT_FALSE(proxy.Requests().empty());
    EXPECT_EQ(proxy.Requests().back().Header("User-Agent"), kAgent);

    // Wrong proxy credentials end in the proxy's refusal, without a retry loop.
    proxy.ClearRequests();
    url = "http://far.invalid/page.html";
    EXPECT_EQ(Fetch(url, {}, {}, {settings.Server, settings.Port, u"puser"_s, u"bad"_s}), 407);
    EXPECT_LE(proxy.Requests().size(), 2u);

    // An empty server means a direct connection again.
    url = server.Url("/page.html");
    EXPECT_EQ(Fetch(url), 200);
    EXPECT_EQ(server.Requests().size(), 1u);
}

// A page that never ends: the deadline holds while data keeps coming, and at
// full speed the size cap ends the fetch long before it.
TEST_F(PageFetchTest, EndlessPagesEndAtTheDeadlineOrTheCap)
{
    TTestStreamServer steady("text/html", QByteArray(8 * 1024, 'a'), 5);
    ASSERT_TRUE(steady.Listening());
    QByteArray url = steady.Url("/steady.html");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Fetch(url, {}, {}, {}, 1), TPageFetcher::kTimedOut);
    EXPECT_LT(clock.elapsed(), 2900);
    EXPECT_TRUE(fetcher.LastError().startsWith(u"timed out"_s)) << fetcher.LastError().toStdString();

    TTestStreamServer flood("text/html", "<a href=\"/x.html\">x</a>");
    ASSERT_TRUE(flood.Listening());
    url = flood.Url("/flood.html");
    EXPECT_EQ(Fetch(url, {}, {}, {}, 30), TPageFetcher::kNoResponse);
    EXPECT_EQ(fetcher.LastError(), u"page larger than 32 MB"_s);
    EXPECT_TRUE(body.isEmpty());
    EXPECT_LT(flood.BytesSent(), 4 * TPageFetcher::kMaxPageBytes);
}

TEST_F(PageFetchTest, CompressedPagesAreDecodedWithinTheCap)
{
    server.Route("/bomb.html", TServer::Html(GzipOfZeros(40 * 1024 * 1024)).AddHeader("Content-Encoding", "gzip"));
    server.Route("/broken.html", TServer::Html("\x1f\x8b not gzip at all").AddHeader("Content-Encoding", "gzip"));
    const QByteArray page = "<html>" + QByteArray(5000, 'p') + "</html>";
    server.Route("/small.html", [page](const TServer::TRequest &request) {
        EXPECT_TRUE(request.Header("Accept-Encoding").contains("gzip"));
        return TServer::Html(Gzip(page)).AddHeader("Content-Encoding", "gzip");
    });

    QByteArray url = server.Url("/small.html");
    EXPECT_EQ(Fetch(url), 200);
    EXPECT_EQ(body, page);

    url = server.Url("/bomb.html");
    EXPECT_EQ(Fetch(url), TPageFetcher::kNoResponse);
    EXPECT_EQ(fetcher.LastError(), u"page larger than 32 MB"_s);
    EXPECT_TRUE(body.isEmpty());

    url = server.Url("/broken.html");
    EXPECT_EQ(Fetch(url), TPageFetcher::kNoResponse);
    EXPECT_EQ(fetcher.LastError(), u"decompression failed"_s);
}

TEST_F(PageFetchTest, FailuresSayWhy)
{
    QByteArray refused;
    {
        TServer gone;
        ASSERT_TRUE(gone.Listen());
        refused = gone.Url("/page.html");
    }
    TServer::TResponse silent;
    silent.DelayMs = -1;
    server.Route("/silent", silent);
    const struct {
        QByteArray url;
        int status;
        QString reason;
    } cases[] = {
        {refused, TPageFetcher::kNoResponse, u"connection refused"_s},
        {server.Url("/silent"), TPageFetcher::kTimedOut, u"timed out after 1 s"_s},
        {server.Url("/missing"), 404, u"404 Not Found"_s},
        {"ftp://127.0.0.1/x", TPageFetcher::kNoResponse, u"only http and https addresses can be fetched"_s},
        {"http://", TPageFetcher::kNoResponse, u"the address has no host"_s},
        {server.Url("/page.html"), 200, QString()},
    };
    for (const auto &c : cases) {
        QByteArray url = c.url;
        EXPECT_EQ(Fetch(url, {}, {}, {}, 1), c.status) << c.url.constData();
        EXPECT_EQ(fetcher.LastError(), c.reason) << c.url.constData();
    }
    EXPECT_EQ(server.Requests().size(), 3u) << "other schemes are never fetched";
}

TEST(ProxySettings, CurlProxyAddress)
{
    EXPECT_EQ(CurlProxyAddress({}), "");
    EXPECT_EQ(CurlProxyAddress({u"  "_s, u"8080"_s, {}, {}}), "");
    EXPECT_EQ(CurlProxyAddress({u"proxy.lan"_s, u" 3128 "_s, u"u"_s, u"p"_s}), "http://proxy.lan:3128");
    EXPECT_EQ(CurlProxyAddress({u"proxy.lan"_s, u"x"_s, {}, {}}), "http://proxy.lan:80");
    EXPECT_EQ(CurlProxyAddress({u"proxy.lan"_s, {}, {}, {}}), "http://proxy.lan:80");
    EXPECT_EQ(CurlProxyAddress({u"::1"_s, u"8080"_s, {}, {}}), "http://[::1]:8080");
}

} // namespace
