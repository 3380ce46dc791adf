// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "download/DownloadListModel.h"
#include "download/DownloadQueue.h"
#include "scan/HostGate.h"
#include "support/TestHttpServer.h"
#include "util/EventWait.h"

using namespace Qt::Literals::StringLiterals;
using TServer = TTestHttpServer;

namespace {

// The queue with the gate of a run: small times, so that waits show in milliseconds.
class PolitenessQueueTest : public testing::Test
{
protected:
    // The two servers listen on different loopback addresses so that they count as two hosts.
    // Robots is off by default so only the robots test sees robots.txt fetches, and BackoffMs 40
    // is the base for the case with no Retry-After.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(server.Listen(QHostAddress(u"127.0.0.1"_s)));
        ASSERT_TRUE(other.Listen(QHostAddress(u"127.0.0.2"_s)));
        queue.SetDirectory(dir.path() + u'/');
        options.Robots = false;
        options.BackoffMs = 40;
        options.RetryAfterCapMs = 5000;
        Apply();
    }

    // Every test calls this after editing options, since the gate only sees options passed through
    // here.
    void Apply() { queue.HostGate().SetOptions(options); }

    void Found(const TServer &host, const QByteArray &path)
    {
        // Hands the queue a link the way a scan would, with /index.html as the page it was found
        // on.
        queue.FrUrlScanNewImageLink(host.Url(path), host.Url("/index.html"), "Index");
    }

    // Starts the downloader and runs until nothing is queued or loading.
    void Run()
    {
        queue.SetTimerEnabled(true);
        // Calling the timer handler directly starts the first pass without waiting for a timer
        // tick.
        queue.TimerTimer();
        ASSERT_TRUE(EventWait::Until(
            [&] {
                // Failed, skipped and loaded records all count as finished, and the 20000 ms limit
                // stops a stuck queue from hanging the test.
                for (int i = 0; i < queue.Count(); ++i) {
                    const TDownloadState state = queue.Record(i).State;
                    if (state == dsWaiting || state == dsImmediate || state == dsLoading)
                        return false;
                }
                return true;
            },
            20000));
    }

    static TServer::TResponse Picture(int delayMs = 0)
    {
        TServer::TResponse response = TServer::Text("picture bytes");
        // The delay holds each response open so that several requests overlap and MaxInFlight can
        // reach the limit.
        response.DelayMs = delayMs;
        return response;
    }

    // Gaps between the arrivals of the requests for these paths.
    static std::vector<qint64> Gaps(const TServer &host, const QByteArray &path = {})
    {
        std::vector<qint64> gaps;
        qint64 last = -1;
        for (const auto &request : host.Requests()) {
            // robots.txt fetches are left out, and a non-empty path keeps only that path's
            // attempts. For example, arrivals at 0, 160 and 310 give gaps of 160 and 150.
            if (request.Path == "/robots.txt" || (!path.isEmpty() && request.Path != path))
                continue;
            if (last >= 0)
                gaps.push_back(request.ArrivedMs - last);
            last = request.ArrivedMs;
        }
        return gaps;
    }

    QTemporaryDir dir;
    TServer server;
    TServer other;
    TDownloadQueue queue;
    TPolitenessOptions options = TPolitenessOptions::Unrestricted();
};

TEST_F(PolitenessQueueTest, ConnectionsPerHostAreLimitedWhileOtherHostsGoOn)
{
    // Six slow files on one host with PerHost 2 means at most two run at a time there, while the
    // other host's three files also peak at two.
    options.PerHost = 2;
    Apply();
    for (int i = 0; i < 6; ++i) {
        server.Route("/f" + QByteArray::number(i) + ".jpg", Picture(150));
        Found(server, "/f" + QByteArray::number(i) + ".jpg");
    }
    for (int i = 0; i < 3; ++i) {
        other.Route("/g" + QByteArray::number(i) + ".jpg", Picture(150));
        Found(other, "/g" + QByteArray::number(i) + ".jpg");
    }
    Run();
    for (int i = 0; i < queue.Count(); ++i)
        EXPECT_EQ(queue.Record(i).State, dsLoadOK) << i;
    EXPECT_EQ(server.MaxInFlight(), 2);
    EXPECT_EQ(other.MaxInFlight(), 2);
    // The second host did not wait behind the first one's queue.
    EXPECT_LT(other.Requests().front().ArrivedMs, server.Requests().back().ArrivedMs);
}

TEST_F(PolitenessQueueTest, WaitSpacesTheRequestsToOneHost)
{
    const struct {
        bool Random;
        qint64 MinGap;
    } cases[] = {{false, 125}, {true, 60}}; // the server sees arrivals, which a loaded machine delays unevenly
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Random ? "random" : "fixed");
        // Records and logged requests are cleared for each case so that the fixed and random gaps
        // don't mix, and the r/f suffix keeps each case's routes apart.
        queue.ClearFileList();
        server.ClearRequests();
        options.WaitMs = 150;
        options.RandomWait = c.Random;
        Apply();
        for (int i = 0; i < 3; ++i) {
            const QByteArray path = "/w" + QByteArray::number(i) + (c.Random ? "r" : "f") + ".jpg";
            server.Route(path, Picture());
            Found(server, path);
        }
        Run();
        const std::vector<qint64> gaps = Gaps(server);
        // Three requests give two gaps.
        ASSERT_EQ(gaps.size(), 2u);
        for (const qint64 gap : gaps)
            EXPECT_GE(gap, c.MinGap);
    }
}

TEST_F(PolitenessQueueTest, TransientFailuresAreRetriedPermanentOnesAreNot)
{
    // Three retries allow up to four attempts, which the always-502 case reaches.
    options.Retries = 3;
    Apply();
    const struct {
        const char *Path;
        std::vector<int> Statuses; // one per attempt; the last repeats
        int Attempts;
        TDownloadState Final;
    } cases[] = {
        {"/500-then-ok.jpg", {500, 200}, 2, dsLoadOK},
        {"/408-then-ok.jpg", {408, 200}, 2, dsLoadOK},
        {"/404.jpg", {404}, 1, dsLoadFail},
        {"/403.jpg", {403}, 1, dsLoadFail},
        {"/always-502.jpg", {502}, 4, dsLoadFail},
    };
    for (const auto &c : cases) {
        const std::vector<int> statuses = c.Statuses;
        // The mutable counter gives each route its own call count, and the index stops at the last
        // status. For example, {500, 200} answers 500 first and then 200 for every later call.
        server.Route(c.Path, [statuses, calls = 0](const TServer::TRequest &) mutable {
            const int status = statuses[std::min<std::size_t>(std::size_t(calls++), statuses.size() - 1)];
            return status == 200 ? Picture() : TServer::Text("no", status, "Error");
        });
        Found(server, c.Path);
    }
    Run();
    for (int i = 0; i < queue.Count(); ++i) {
        // The test relies on records staying in the order Found added them, so record i matches
        // cases[i].
        const auto &c = cases[i];
        const TFileListRec &rec = queue.Record(i);
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(rec.State, c.Final);
        EXPECT_EQ(rec.Attempts, c.Attempts);
        // The server's request count must equal Attempts, so the record counts real requests.
        EXPECT_EQ(int(server.RequestsFor(c.Path).size()), c.Attempts);
        if (c.Final == dsLoadOK) {
            EXPECT_TRUE(rec.ErrorText.isEmpty());
        }
    }
    // The list names the attempts of a file that failed more than once.
    EXPECT_TRUE(ReasonText(queue.Record(4)).contains(u"4"_s)) << ReasonText(queue.Record(4)).toStdString();
    // Two cases end loaded and three fail, which makes up the dropped count.
    EXPECT_EQ(queue.LoadedCount(), 2);
    EXPECT_EQ(queue.DroppedCount(), 3);
}

TEST_F(PolitenessQueueTest, TooManyRequestsPausesOnlyThatHost)
{
    // A single retry gives exactly one gap between the busy answer and the successful one.
    options.Retries = 1;
    const struct {
        int Status;
        const char *RetryAfter; // empty: none
        int CapMs;
        qint64 MinGap;
        qint64 MaxGap;
    } cases[] = {
        {429, "1", 5000, 900, 4000},        // seconds
        {503, "31536000", 400, 350, 4000},  // a year: the cap
        {429, "", 5000, 15, 4000},          // back-off from 40 ms, jitter down to half
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.RetryAfter);
        queue.ClearFileList();
        // Clearing the gate removes the previous case's pause, so it can't delay or stretch this
        // case's gap.
        queue.HostGate().Clear();
        server.ClearRequests();
        other.ClearRequests();
        options.RetryAfterCapMs = c.CapMs;
        Apply();
        const QByteArray path = "/busy" + QByteArray::number(c.Status) + c.RetryAfter + ".jpg";
        server.Route(path, [c, calls = 0](const TServer::TRequest &) mutable {
            // Only the first call answers busy, and every later call returns the picture.
            if (calls++ > 0)
                return Picture();
            TServer::TResponse busy = TServer::Text("slow down", c.Status, "Busy");
            // An empty RetryAfter sends no header, leaving the wait to the gate's own back-off.
            if (*c.RetryAfter)
                busy.AddHeader("Retry-After", c.RetryAfter);
            return busy;
        });
        Found(server, path);
        Run();
        ASSERT_EQ(queue.Record(0).State, dsLoadOK);
        const std::vector<qint64> gaps = Gaps(server, path);
        ASSERT_EQ(gaps.size(), 1u);
        EXPECT_GE(gaps[0], c.MinGap);
        // The upper bound of 4000 also shows that the one-year Retry-After was held to the cap and
        // not honoured.
        EXPECT_LE(gaps[0], c.MaxGap);
    }
}

TEST_F(PolitenessQueueTest, PausedHostDoesNotHoldUpOthers)
{
    options.Retries = 1;
    Apply();
    // Only the first request is refused, with Retry-After 1, which pauses this host for about a
    // second.
    server.Route("/busy.jpg", [calls = 0](const TServer::TRequest &) mutable {
        return calls++ > 0 ? Picture() : TServer::Text("busy", 429, "Too Many Requests").AddHeader("Retry-After", "1");
    });
    other.Route("/free.jpg", Picture());
    Found(server, "/busy.jpg");
    queue.SetTimerEnabled(true);
    queue.TimerTimer();
    // Waiting until the record is back in dsWaiting after one request means the 429 has arrived
    // and the host is paused.
    ASSERT_TRUE(EventWait::Until([&] { return server.Requests().size() == 1 && queue.Record(0).State == dsWaiting; },
                                 5000));
    // The other host's file is added only now, so it has to run while server is still paused.
    Found(other, "/free.jpg");
    queue.TimerTimer();
    ASSERT_TRUE(EventWait::Until([&] { return queue.Record(1).State == dsLoadOK; }, 5000));
    EXPECT_EQ(queue.Record(0).State, dsWaiting); // still paused
    // The reason text shows the Retry-After value.
    EXPECT_TRUE(ReasonText(queue.Record(0)).contains(u"1"_s));
    // Run waits out the pause so that the retry of record 0 can finish.
    Run();
    EXPECT_EQ(queue.Record(0).State, dsLoadOK);
}

TEST_F(PolitenessQueueTest, RobotsCasesEndToEnd)
{
    options.Robots = true;
    Apply();
    // The redirect target disallows /a/, so when the redirect case skips /a/ it shows the redirect
    // was followed.
    server.Route("/elsewhere-robots.txt", TServer::Text("User-agent: *\nDisallow: /a/\n"));
    const struct {
        const char *Name;
        TServer::TResponse Robots;
        bool Redirect;
        TDownloadState A; // /a/x.jpg
        TDownloadState B; // /b/y.jpg
    } cases[] = {
        {"rules", TServer::Text("User-agent: *\nDisallow: /a/\n"), false, dsSkipped, dsLoadOK},
        {"our group", TServer::Text("User-agent: lumigrab\nAllow: /\n\nUser-agent: *\nDisallow: /\n"), false, dsLoadOK,
         dsLoadOK},
        {"404", TServer::Text("none", 404, "Not Found"), false, dsLoadOK, dsLoadOK},
        {"503", TServer::Text("down", 503, "Service Unavailable"), false, dsSkipped, dsSkipped},
        {"redirect", {}, true, dsSkipped, dsLoadOK},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        queue.ClearFileList();
        // Clearing the gate forces robots.txt to be fetched again for each case, and the check
        // below for a single fetch shows one copy serves both files.
        queue.HostGate().Clear();
        server.ClearRequests();
        if (c.Redirect)
            server.Redirect("/robots.txt", "/elsewhere-robots.txt");
        else
            server.Route("/robots.txt", c.Robots);
        server.Route("/a/x.jpg", Picture());
        server.Route("/b/y.jpg", Picture());
        Found(server, "/a/x.jpg");
        Found(server, "/b/y.jpg");
        Run();
        // A 404 robots.txt allows everything, a 503 skips both files, and a group naming lumigrab
        // takes precedence over the * group that disallows everything.
        EXPECT_EQ(queue.Record(0).State, c.A);
        EXPECT_EQ(queue.Record(1).State, c.B);
        EXPECT_EQ(server.RequestsFor("/robots.txt").size(), 1u);
        for (int i = 0; i < 2; ++i) {
            const TFileListRec &rec = queue.Record(i);
            // Skipped files never reach the server, and loaded ones are requested exactly once.
            EXPECT_EQ(server.RequestsFor(i == 0 ? "/a/x.jpg" : "/b/y.jpg").size(), rec.State == dsLoadOK ? 1u : 0u);
            if (rec.State == dsSkipped) {
                EXPECT_TRUE(ReasonText(rec).contains(u"robots.txt"_s));
            }
        }
    }
}

} // namespace
