// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include <QSignalSpy>
#include <QTimer>

#include "support/ScriptedPrompter.h"
#include "lang/Babylon.h"
#include "scan/UrlScan.h"
#include "support/TestHttpServer.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using TLinks = std::vector<QByteArray>;

// A page whose title is its path and which links every entry: "/x.html" as a
// page, anything ending in ".jpg" as a picture.
QByteArray PageHtml(const QByteArray &path, const TLinks &links)
{
    QByteArray html = "<html><head><title>" + path + "</title></head><body>\n";
    for (const QByteArray &link : links) {
        if (link.endsWith(".jpg"))
            html += "<img src=\"" + link + "\">\n";
        else
            html += "<a href=\"" + link + "\">link</a>\n";
    }
    return html + "</body></html>\n";
}

void ServeSite(TTestHttpServer &server, const std::map<QByteArray, TLinks> &site)
{
    for (const auto &[path, links] : site)
        server.Route(path, TTestHttpServer::Html(PageHtml(path, links)));
}

struct TEvent {
    QByteArray Url, Src, SrcTitle;
};

class UrlScanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Listen());
        scan.SetPasswordAsker([this](const QString &url, QString &user, QString &password) {
            return prompter.AskPassword(url, user, password);
        });
        QObject::connect(&scan, &TFrUrlScan::OnNewImageLink, &scan,
                         [this](const QByteArray &url, const QByteArray &src, const QByteArray &title) {
                             events.push_back({url, src, title});
                         });
    }

    // Runs one crawl to its end.
    void Crawl(const QByteArray &url)
    {
        QSignalSpy finished(&scan, &TFrUrlScan::ScanFinished);
        scan.ScanUrl(url);
        EXPECT_TRUE(scan.Scanning());
        EXPECT_TRUE(finished.wait(60000));
    }

    // Paths of the pages the server was asked for, in order.
    std::vector<QByteArray> Fetched() const
    {
        std::vector<QByteArray> paths;
        for (const auto &request : server.Requests())
            paths.push_back(request.Path);
        return paths;
    }

    const TLinkRec *Page(const QByteArray &path)
    {
        for (const TLinkRec &link : scan.PageLinks()) {
            if (link.Url == server.Url(path))
                return &link;
        }
        return nullptr;
    }

    TTestHttpServer server;
    TScriptedPrompter prompter;
    TFrUrlScan scan;
    std::vector<TEvent> events;
};

// x is two links away through /a2.html, four through /a1 -> /b1 -> /c1; /d1 only four.
const std::map<QByteArray, TLinks> kSite = {
    {"/index.html", {"/a1.html", "/a2.html", "/img0.jpg"}},
    {"/a1.html", {"/b1.html", "/img1.jpg"}},
    {"/a2.html", {"/b1.html", "/b2.html", "/x.html"}},
    {"/b1.html", {"/c1.html"}},
    {"/b2.html", {"/img2.jpg", "/img1.jpg"}},
    {"/c1.html", {"/d1.html", "/x.html", "/img3.jpg"}},
    {"/d1.html", {"/e1.html"}},
    {"/x.html", {}},
};

struct TOrderCase {
    bool Recursive;
    int Depth;
    std::vector<QByteArray> Fetched;
};

class UrlScanOrderTest : public UrlScanTest, public ::testing::WithParamInterface<TOrderCase>
{
};

TEST_P(UrlScanOrderTest, FetchesPagesInOrderUpToDepth)
{
    const TOrderCase &c = GetParam();
    ServeSite(server, kSite);
    scan.SetRecursiveScan(c.Recursive);
    scan.SetScanDepth(c.Depth);
    Crawl(server.Url("/index.html"));

    EXPECT_EQ(Fetched(), c.Fetched);
    EXPECT_FALSE(scan.Scanning());
    for (const TLinkRec &link : scan.PageLinks()) {
        const QByteArray path = link.Url.mid(server.Url("").size());
        const bool fetched = std::find(c.Fetched.begin(), c.Fetched.end(), path) != c.Fetched.end();
        EXPECT_EQ(link.Done, fetched) << path.constData();
        EXPECT_EQ(link.Title.isEmpty(), !fetched) << path.constData();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, UrlScanOrderTest,
    ::testing::Values(
        TOrderCase{false, 3, {"/index.html", "/a1.html", "/a2.html", "/b1.html", "/b2.html", "/x.html", "/c1.html"}},
        // /x.html is first met below /c1.html, where the depth is used up; /a2.html
        // links it later but it is known by then, so it is never fetched.
        TOrderCase{true, 3, {"/index.html", "/a1.html", "/b1.html", "/c1.html", "/a2.html", "/b2.html"}},
        TOrderCase{false, 0, {"/index.html", "/a1.html", "/a2.html"}},
        TOrderCase{true, 0, {"/index.html"}}));

TEST_F(UrlScanTest, LevelsRowsAndCountersFollowTheCrawl)
{
    ServeSite(server, kSite);
    std::vector<std::array<int, 4>> progress;
    QObject::connect(&scan, &TFrUrlScan::OnProgress, &scan,
                     [&](int links, int images, int goLinks, int goImages) {
                         progress.push_back({links, images, goLinks, goImages});
                     });
    Crawl(server.Url("/index.html"));

    // Start page links are level 1; a link found while level n is fetched gets n + 2.
    const std::map<QByteArray, int> levels = {{"/a1.html", 1}, {"/a2.html", 1}, {"/b1.html", 3}, {"/b2.html", 3},
                                              {"/x.html", 3},  {"/c1.html", 4}, {"/d1.html", 5}};
    ASSERT_EQ(scan.PageLinks().size(), levels.size());
    for (const auto &[path, level] : levels) {
        ASSERT_NE(Page(path), nullptr) << path.constData();
        EXPECT_EQ(Page(path)->Level, level) << path.constData();
    }
    // /d1.html, four links away, is a row but neither done nor to go.
    EXPECT_FALSE(Page("/d1.html")->Done);
    EXPECT_EQ(scan.LinksToGo(), 0);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), (std::array<int, 4>{7, 4, 0, 4}));

    // Rows hang under the page on which their link was first found.
    const auto parentOf = [&](const QByteArray &path) -> QByteArray {
        const TPageTreeModel &tree = scan.PageTree();
        const TLinkRec *parent = tree.Link(tree.ParentOf(Page(path)->Node));
        return parent ? parent->Url : QByteArray();
    };
    EXPECT_EQ(parentOf("/a1.html"), QByteArray());
    EXPECT_EQ(parentOf("/b1.html"), server.Url("/a1.html"));
    EXPECT_EQ(parentOf("/x.html"), server.Url("/a2.html"));
    EXPECT_EQ(parentOf("/d1.html"), server.Url("/c1.html"));
    EXPECT_EQ(scan.PageTree().NodeCount(), 7);

    // Every sighting of a picture is reported, with the page it was seen on.
    std::vector<QByteArray> img1Sources;
    for (const TEvent &e : events) {
        if (e.Url == server.Url("/img1.jpg"))
            img1Sources.push_back(e.Src);
    }
    EXPECT_EQ(img1Sources, (std::vector<QByteArray>{server.Url("/a1.html"), server.Url("/b2.html")}));
    EXPECT_EQ(scan.FileLinks().size(), 4u);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().Url, server.Url("/img0.jpg"));
    EXPECT_EQ(events.front().SrcTitle, "/index.html");
}

TEST_F(UrlScanTest, FollowsDecodedLinksAndReportsALargestOrEverySize)
{
    server.Route("/index.html",
                 TTestHttpServer::Html("<title>Start &amp; more</title><a href=\"/list.php?a=1&amp;b=2\">list</a>"
                                       "<a href=\"mailto:me\">mail</a><img src=\"/s.jpg\" "
                                       "srcset=\"/m.jpg 600w, /l.jpg 1200w\">"));
    server.Route("/list.php?a=1&b=2", TTestHttpServer::Html(PageHtml("/list.php", {})));
    for (const bool allSizes : {false, true}) {
        server.ClearRequests();
        events.clear();
        scan.SetAllSizes(allSizes);
        Crawl(server.Url("/index.html"));
        EXPECT_EQ(Fetched(), (std::vector<QByteArray>{"/index.html", "/list.php?a=1&b=2"}));
        std::vector<QByteArray> files;
        for (const TEvent &e : events) {
            files.push_back(e.Url.mid(server.Url("").size()));
            EXPECT_EQ(e.SrcTitle, "Start & more");
        }
        const std::vector<QByteArray> want =
            allSizes ? std::vector<QByteArray>{"/s.jpg", "/m.jpg", "/l.jpg"} : std::vector<QByteArray>{"/l.jpg"};
        EXPECT_EQ(files, want);
    }
}

TEST_F(UrlScanTest, FiltersOtherHostsAndExcludedTexts)
{
    TTestHttpServer other;
    ASSERT_TRUE(other.Listen(QHostAddress(u"127.0.0.2"_s)));
    other.Route("/far.html", TTestHttpServer::Html(PageHtml("/far.html", {})));
    ServeSite(server, {{"/index.html",
                        {other.Url("/far.html"), "/near.html", "/p.html?ref=ads.example", "/ADS.html",
                         other.Url("/pic.jpg")}},
                       {"/near.html", {}},
                       {"/p.html?ref=ads.example", {}},
                       {"/ADS.html", {}}});

    struct TCase {
        bool AllowOthers;
        bool CheckExcluded;
        QStringList Excluded;
        std::vector<QByteArray> Fetched;
        int FarRequests;
    };
    const TCase cases[] = {
        {true, false, {u"ads."_s}, {"/index.html", "/near.html", "/p.html?ref=ads.example", "/ADS.html"}, 1},
        // Letter case counts; an empty entry matches nothing.
        {true, true, {u"ads."_s, QString()}, {"/index.html", "/near.html", "/ADS.html"}, 1},
        {false, false, {}, {"/index.html", "/near.html", "/p.html?ref=ads.example", "/ADS.html"}, 0},
    };
    for (const TCase &c : cases) {
        server.ClearRequests();
        other.ClearRequests();
        events.clear();
        scan.SetAllowLinksToOthers(c.AllowOthers);
        scan.SetCheckExcludedLinks(c.CheckExcluded);
        scan.SetExcludedLinks(c.Excluded);
        Crawl(server.Url("/index.html"));
        EXPECT_EQ(Fetched(), c.Fetched);
        EXPECT_EQ(int(other.Requests().size()), c.FarRequests);
        // Files are reported whatever their host.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].Url, other.Url("/pic.jpg"));
        EXPECT_EQ(scan.StartHost(), c.AllowOthers ? QByteArray() : server.HostPort());
    }
}

TEST_F(UrlScanTest, StartPageRedirectedToAnotherHostEndsAtTheStartPage)
{
    TTestHttpServer other;
    ASSERT_TRUE(other.Listen(QHostAddress(u"127.0.0.2"_s)));
    server.Redirect("/", other.Url("/index.html"));
    other.Route("/index.html", TTestHttpServer::Html(PageHtml("/index.html", {"/a.html", "/pic.jpg"})));
    other.Route("/a.html", TTestHttpServer::Html(PageHtml("/a.html", {})));
    scan.SetAllowLinksToOthers(false);
    Crawl(server.Url("/"));

    ASSERT_EQ(other.Requests().size(), 1u);
    EXPECT_TRUE(scan.PageLinks().empty());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Src, other.Url("/index.html")); // the delivered address
}

TEST_F(UrlScanTest, FailedStartPageShowsErrorAndReportsNothing)
{
    server.Route("/index.html", TTestHttpServer::Html(PageHtml("/index.html", {"/a.html", "/p.jpg"}), 500,
                                                      "Internal Server Error"));
    int progressCalls = 0;
    QObject::connect(&scan, &TFrUrlScan::OnProgress, &scan, [&] { ++progressCalls; });
    Crawl(server.Url("/index.html"));
    EXPECT_EQ(scan.PageTree().TransientText(), u"Error 500"_s);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(scan.PageLinks().empty());
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_FALSE(scan.Scanning());
}

TEST_F(UrlScanTest, UnreachableStartPageSaysWhyInTheWindowsLanguage)
{
    QByteArray refused;
    {
        TTestHttpServer gone;
        ASSERT_TRUE(gone.Listen());
        refused = gone.Url("/index.html");
    }
    Crawl(refused);
    EXPECT_EQ(scan.PageTree().TransientText(), u"Verbindung abgelehnt"_s);
    EXPECT_EQ(scan.StartError(), u"connection refused"_s) << "the command line's words stay English";

    InitLanguage(QStringLiteral(LUMIGRAB_SOURCE_DIR) + u"/data"_s);
    ASSERT_TRUE(EnglishLanguage());
    Crawl(refused);
    DoneLanguage();
    EXPECT_EQ(scan.PageTree().TransientText(), u"connection refused"_s);
}

TEST_F(UrlScanTest, PasswordPromptAtTheStartPage)
{
    server.RequireBasic("/index.html", "user", "secret",
                        TTestHttpServer::Html(PageHtml("/index.html", {"/a.html", "/p.jpg"})));
    server.Route("/a.html", TTestHttpServer::Html(PageHtml("/a.html", {})));

    // Not asking: the crawl ends silently.
    Crawl(server.Url("/index.html"));
    EXPECT_TRUE(prompter.Calls().empty());
    EXPECT_TRUE(scan.PageTree().TransientText().isEmpty());
    EXPECT_TRUE(events.empty());

    // Cancelled after a wrong answer: asked twice, nothing reported.
    scan.SetAskForPasswords(true);
    prompter.Push({true, {}, u"user"_s, u"wrong"_s});
    prompter.Push({false, {}, {}, {}});
    Crawl(server.Url("/index.html"));
    EXPECT_EQ(prompter.Calls().size(), 2u);
    EXPECT_TRUE(events.empty());

    prompter.ClearCalls();
    server.ClearRequests();
    prompter.Push({true, {}, u"user"_s, u"secret"_s});
    Crawl(server.Url("/index.html"));
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].text, QString::fromLatin1(server.Url("/index.html")));
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(Fetched(), (std::vector<QByteArray>{"/index.html", "/index.html", "/a.html"}));
    // The same origin keeps getting the typed credentials.
    EXPECT_EQ(server.RequestsFor("/a.html").at(0).Header("Authorization"),
              "Basic " + TTestHttpServer::BasicCredentials("user", "secret"));
}

TEST_F(UrlScanTest, PasswordsAreKeptPerOriginInLevelOrderAndPerPageInDepthOrder)
{
    TTestHttpServer other;
    ASSERT_TRUE(other.Listen(QHostAddress(u"127.0.0.2"_s)));
    other.Route("/o.html", TTestHttpServer::Html(PageHtml("/o.html", {})));
    server.Route("/index.html", TTestHttpServer::Html(PageHtml("/index.html", {"/s1.html", other.Url("/o.html"),
                                                                               "/s2.html"})));
    for (const QByteArray path : {"/s1.html", "/s2.html"})
        server.RequireBasic(path, "u", "p", TTestHttpServer::Html(PageHtml(path, {})));
    scan.SetAskForPasswords(true);

    prompter.Push({true, {}, u"u"_s, u"p"_s});
    Crawl(server.Url("/index.html"));
    EXPECT_EQ(prompter.Calls().size(), 1u); // /s2.html reuses what was typed for /s1.html
    EXPECT_TRUE(Page("/s2.html")->Done);
    EXPECT_FALSE(Page("/s2.html")->Title.isEmpty());
    ASSERT_EQ(other.Requests().size(), 1u);
    EXPECT_FALSE(other.Requests()[0].HasHeader("Authorization"));

    prompter.ClearCalls();
    prompter.Push({true, {}, u"u"_s, u"p"_s});
    prompter.Push({true, {}, u"u"_s, u"p"_s});
    scan.SetRecursiveScan(true);
    Crawl(server.Url("/index.html"));
    EXPECT_EQ(prompter.Calls().size(), 2u);
    EXPECT_FALSE(Page("/s2.html")->Title.isEmpty());
}

TEST_F(UrlScanTest, StopDuringTheStartPageStillReportsItsFiles)
{
    auto slow = TTestHttpServer::Html(PageHtml("/index.html", {"/a.html", "/p.jpg"}));
    slow.DelayMs = 300;
    server.Route("/index.html", slow);
    server.Route("/a.html", TTestHttpServer::Html(PageHtml("/a.html", {})));
    for (const bool recursive : {false, true}) {
        server.ClearRequests();
        events.clear();
        scan.SetRecursiveScan(recursive);
        QTimer::singleShot(50, &scan, [this] { scan.StopScan(); });
        Crawl(server.Url("/index.html"));
        EXPECT_EQ(Fetched(), (std::vector<QByteArray>{"/index.html"}));
        EXPECT_EQ(events.size(), 1u);
        EXPECT_TRUE(scan.StopRequested());
        EXPECT_FALSE(Page("/a.html")->Done);
    }
}

TEST_F(UrlScanTest, StopDuringALaterPageEndsAfterThatPage)
{
    ServeSite(server, {{"/index.html", {"/a.html", "/b.html", "/c.html"}}, {"/a.html", {"/a1.html"}},
                       {"/c.html", {}}, {"/a1.html", {}}});
    auto slow = TTestHttpServer::Html(PageHtml("/b.html", {"/p.jpg"}));
    slow.DelayMs = 300;
    server.Route("/b.html", slow);
    for (const bool recursive : {false, true}) {
        server.ClearRequests();
        events.clear();
        scan.SetRecursiveScan(recursive);
        server.Route("/a.html", [this](const TTestHttpServer::TRequest &) {
            QTimer::singleShot(100, &scan, [this] { scan.StopScan(); });
            return TTestHttpServer::Html(PageHtml("/a.html", {"/a1.html"}));
        });
        // Stop arrives while /b.html is on its way; /c.html is never asked for.
        Crawl(server.Url("/index.html"));
        const std::vector<QByteArray> expected = recursive
            ? std::vector<QByteArray>{"/index.html", "/a.html", "/a1.html", "/b.html"}
            : std::vector<QByteArray>{"/index.html", "/a.html", "/b.html"};
        EXPECT_EQ(Fetched(), expected) << recursive;
    }
}

TEST(UrlScanProperties, DefaultsAndSetters)
{
    TFrUrlScan scan;
    EXPECT_EQ(scan.AcceptFileExts(), ";jpg;jpeg;png;gif;tiff;tif;bmp;mp3;mid;midi;wav;mgg;mpeg;avi;mov;webp;avif;jxl;heic;"
                                     "svg;mp4;webm;ogg;m4a;opus;");
    EXPECT_EQ(scan.Agent(), "LUMIGRAB URL-SCANNER");
    EXPECT_EQ(scan.ScanDepth(), 3);
    EXPECT_EQ(scan.ImgMinWidth(), 100);
    EXPECT_TRUE(scan.AllowLinksToOthers());
    EXPECT_TRUE(scan.IgnoreDblFilenames());
    EXPECT_TRUE(scan.AutoLoadFiles());
    EXPECT_FALSE(scan.ExcludeCommandVisible());

    scan.SetAcceptFileExts(";JPG;Png;");
    EXPECT_EQ(scan.AcceptFileExts(), ";jpg;png;");
    scan.SetDirectory(u"/tmp/x"_s);
    EXPECT_EQ(scan.Directory(), u"/tmp/x/"_s);
    scan.SetDirectory(QString());
    EXPECT_TRUE(scan.Directory().isEmpty());

    EXPECT_EQ(PageTreeUrlText("HTTPS://host/a"), u"host/a"_s);
    EXPECT_EQ(PageTreeUrlText("ftp://host/a"), u"ftp://host/a"_s);
}

} // namespace

// User information in the start address is the user's password: it goes out
// as credentials to its own origin, never into an address the crawl reports.
TEST_F(UrlScanTest, UserInfoOfTheStartAddressStaysInsideTheTransfers)
{
    const auto guarded = [&](const QByteArray &path, const TLinks &links) {
        server.RequireBasic(path, "alice", "S3cretPw", TTestHttpServer::Html(PageHtml(path, links)));
    };
    guarded("/index.html", {"/a.html", "/p.jpg"});
    guarded("/a.html", {"/b.html", "/q.jpg"});
    guarded("/b.html", {});
    QByteArray start = server.Url("/index.html");
    start.insert(start.indexOf("//") + 2, "alice:S3cretPw@");
    QByteArray user, password;
    QObject::connect(&scan, &TFrUrlScan::StartCredentials, &scan,
                     [&](const QString &u, const QString &p, const QByteArray &) {
                         user = u.toUtf8();
                         password = p.toUtf8();
                     });
    for (const bool recursive : {false, true}) {
        events.clear();
        server.ClearRequests();
        scan.SetRecursiveScan(recursive);
        scan.SetScanDepth(2);
        user.clear();
        password.clear();
        Crawl(start);
        EXPECT_EQ(Fetched(), (std::vector<QByteArray>{"/index.html", "/a.html", "/b.html"})) << recursive;
        ASSERT_EQ(events.size(), 2u) << recursive;
        for (const TEvent &e : events) {
            EXPECT_FALSE(e.Url.contains("S3cretPw")) << e.Url.constData();
            EXPECT_FALSE(e.Src.contains("alice")) << e.Src.constData();
        }
        EXPECT_EQ(events[0].Src, server.Url("/index.html"));
        for (const TLinkRec &link : scan.PageLinks())
            EXPECT_FALSE(link.Url.contains("alice")) << link.Url.constData();
        EXPECT_EQ(user, "alice");
        EXPECT_EQ(password, "S3cretPw");
    }
}

// One page of a host that does not answer costs one time-out; its other
// pages are not asked for.
TEST_F(UrlScanTest, HostThatDoesNotAnswerIsNotAskedAgain)
{
    TTestHttpServer silent;
    ASSERT_TRUE(silent.Listen(QHostAddress(u"127.0.0.2"_s)));
    silent.SetFallback([](const TTestHttpServer::TRequest &) {
        TTestHttpServer::TResponse never;
        never.DelayMs = -1;
        return never;
    });
    server.Route("/index.html",
                 TTestHttpServer::Html(PageHtml("/index.html", {silent.Url("/1.html"), silent.Url("/2.html"),
                                                                silent.Url("/3.html"), "/local.html"})));
    server.Route("/local.html", TTestHttpServer::Html(PageHtml("/local.html", {})));
    scan.SetAllowLinksToOthers(true);
    scan.SetScanDepth(1);
    Crawl(server.Url("/index.html"));
    EXPECT_EQ(silent.ConnectionCount(), 1);
    EXPECT_EQ(Fetched(), (std::vector<QByteArray>{"/index.html", "/local.html"}));
}
