// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "support/TestHttpServer.h"
#include "support/TestStreamServer.h"
#include "util/EventWait.h"
#include "support/TestPictures.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the tool while this thread's event loop keeps serving the test site.
class GrabCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Listen());
        ASSERT_TRUE(dir.isValid());
        out = dir.filePath(u"out"_s);
        ASSERT_TRUE(QDir().mkpath(out));
        report = dir.filePath(u"report.json"_s);
        // Keeps the user's settings (proxy) out of the run.
        env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));

        server.Route("/index.html", TTestHttpServer::Html("<title>Start</title><a href=\"/a.html\">a</a>"
                                                          "<img src=\"/big.png\"><img src=\"/small.png\">"
                                                          "<a href=\"/song.mp3\">song</a>"));
        server.Route("/a.html", TTestHttpServer::Html("<title>Seite A</title><a href=\"/b.html\">b</a>"
                                                      "<img src=\"/big.png\"><img src=\"/gone.jpg\">"));
        server.Route("/b.html", TTestHttpServer::Html("<title>B</title>"));
        server.Route("/big.png", TTestHttpServer::Text(Png(200, 150)));
        server.Route("/small.png", TTestHttpServer::Text(Png(20, 20)));
    }

    int Run(const QStringList &args)
    {
        process.setProcessEnvironment(env);
        process.start(QString::fromUtf8(LUMIGRAB_CLI), QStringList{u"grab"_s} + args);
        if (!process.waitForStarted(10000))
            return -1;
        if (!EventWait::ForSignal(&process, &QProcess::finished, 60000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        stdErr = process.readAllStandardError();
        stdOut = process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QJsonObject Report() const
    {
        QFile file(report);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // Files left in the download folder, hidden ones included; the folder's
    // download archive is no download.
    QStringList OutFiles() const
    {
        QStringList files = QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        files.removeIf([](const QString &name) { return name.startsWith(u".lumigrab-archive.sqlite"_s); });
        return files;
    }

    TTestHttpServer server;
    QTemporaryDir dir;
    QString out;
    QString report;
    QProcessEnvironment env;
    QProcess process;
    QByteArray stdErr;
    QByteArray stdOut;
};

// One picture in two sizes: the larger one, or both with --all-sizes.
TEST_F(GrabCommandTest, LargestSizeOfAPictureUnlessAllSizes)
{
    server.Route("/pic.html", TTestHttpServer::Html("<title>P</title><img src=\"/small.png\" srcset=\"/big.png 2x\">"));
    for (const bool allSizes : {false, true}) {
        QStringList args{QString::fromLatin1(server.Url("/pic.html")), u"--out"_s, out, u"--report"_s, report,
                         u"--depth"_s, u"0"_s};
        if (allSizes)
            args << u"--all-sizes"_s;
        ASSERT_EQ(Run(args), 0) << stdErr.constData();
        QStringList urls;
        for (const QJsonValue &file : Report()[u"files"_s].toArray())
            urls << file[u"url"_s].toString();
        const QString small = QString::fromLatin1(server.Url("/small.png"));
        const QString big = QString::fromLatin1(server.Url("/big.png"));
        EXPECT_EQ(urls, (allSizes ? QStringList{small, big} : QStringList{big}));
    }
}

TEST_F(GrabCommandTest, HarvestsASiteAndReportsPagesAndFiles)
{
    ASSERT_EQ(Run({QString::fromLatin1(server.Url("/index.html")), u"--out"_s, out, u"--report"_s, report}), 0)
        << stdErr.constData();
    EXPECT_EQ(OutFiles(), QStringList{u"big.png"_s});
    EXPECT_TRUE(stdOut.isEmpty());

    const QJsonObject json = Report();
    const QJsonArray pages = json[u"pages"_s].toArray();
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0][u"url"_s].toString(), QString::fromLatin1(server.Url("/a.html")));
    EXPECT_EQ(pages[0][u"title"_s].toString(), u"Seite A"_s);
    EXPECT_EQ(pages[0][u"level"_s].toInt(), 1);
    EXPECT_TRUE(pages[0][u"done"_s].toBool());
    EXPECT_TRUE(pages[0][u"parent"_s].isNull());
    EXPECT_EQ(pages[1][u"parent"_s].toString(), QString::fromLatin1(server.Url("/a.html")));
    EXPECT_EQ(pages[1][u"level"_s].toInt(), 3);

    struct TExpect {
        const char *Path;
        const char *State;
        bool Saved;
        bool Error;
    };
    const TExpect expected[] = {{"/big.png", "loadOK", true, false},
                                {"/small.png", "loadFail", false, true},
                                {"/song.mp3", "listed", false, false},
                                {"/gone.jpg", "loadFail", false, true}};
    const QJsonArray files = json[u"files"_s].toArray();
    ASSERT_EQ(files.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QJsonValue file = files[i];
        EXPECT_EQ(file[u"url"_s].toString(), QString::fromLatin1(server.Url(expected[i].Path)));
        EXPECT_EQ(file[u"state"_s].toString(), QString::fromLatin1(expected[i].State)) << expected[i].Path;
        EXPECT_EQ(file[u"savedAs"_s].isString(), expected[i].Saved) << expected[i].Path;
        EXPECT_EQ(file[u"error"_s].isString(), expected[i].Error) << expected[i].Path;
    }
    EXPECT_EQ(files[0][u"savedAs"_s].toString(), QDir(out).filePath(u"big.png"_s));
    EXPECT_EQ(files[0][u"srcTitle"_s].toString(), u"Start"_s);
    EXPECT_EQ(files[3][u"src"_s].toString(), QString::fromLatin1(server.Url("/a.html")));
    const QJsonObject counters = json[u"counters"_s].toObject();
    EXPECT_EQ(counters[u"links"_s].toInt(), 2);
    EXPECT_EQ(counters[u"loaded"_s].toInt(), 1);
    EXPECT_EQ(counters[u"dropped"_s].toInt(), 2);
}

TEST_F(GrabCommandTest, OptionsReachTheRun)
{
    // Depth 0 (/a.html is fetched, not its links), nothing measured, mp3 fetched too,
    // /b.html excluded (not even listed as a page).
    server.Route("/index.html", TTestHttpServer::Html("<title>Start</title><a href=\"/a.html\">a</a>"
                                                      "<a href=\"/b.html\">b</a><img src=\"/small.png\">"
                                                      "<a href=\"/song.mp3\">song</a>"));
    server.Route("/song.mp3", TTestHttpServer::Text("ID3"));
    ASSERT_EQ(Run({QString::fromLatin1(server.Url("/index.html")), u"--out"_s, out, u"--depth"_s, u"0"_s,
                   u"--min-width"_s, u"0"_s, u"--auto"_s, u"png,mp3"_s, u"--exclude"_s, u"/b."_s}),
              0)
        << stdErr.constData();
    EXPECT_EQ(OutFiles(), (QStringList{u"big.png"_s, u"small.png"_s, u"song.mp3"_s}));
    const QJsonObject json = QJsonDocument::fromJson(stdOut).object();
    EXPECT_EQ(json[u"pages"_s].toArray().size(), 1);
    EXPECT_TRUE(server.RequestsFor("/b.html").empty());
    EXPECT_EQ(server.RequestsFor("/a.html").size(), 1u);
    EXPECT_EQ(server.RequestsFor("/a.html")[0].Header("User-Agent"), "Lumigrab v1.20");
}

TEST_F(GrabCommandTest, ListFileRunsABatch)
{
    const QString list = dir.filePath(u"list.txt"_s);
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(server.Url("/a.html") + "\r\n" + server.Url("/b.html") + "\r\n");
    file.close();
    ASSERT_EQ(Run({u"--list"_s, list, u"--out"_s, out, u"--depth"_s, u"0"_s, u"--report"_s, report}), 0)
        << stdErr.constData();
    const QJsonObject json = Report();
    // /a.html's pages, then none for /b.html; the files of every address in one queue.
    ASSERT_EQ(json[u"pages"_s].toArray().size(), 1);
    EXPECT_EQ(json[u"pages"_s].toArray()[0][u"url"_s].toString(), QString::fromLatin1(server.Url("/b.html")));
    EXPECT_EQ(server.RequestsFor("/b.html").size(), 2u);
    EXPECT_EQ(json[u"files"_s].toArray().size(), 2);
}

TEST_F(GrabCommandTest, BadInputIsRefusedBeforeAnythingIsWritten)
{
    const QString url = QString::fromLatin1(server.Url("/index.html"));
    struct TCase {
        QStringList Args;
        int Exit;
    };
    const TCase cases[] = {
        {{u"--out"_s, out}, 2},
        {{url}, 2},
        {{url, u"--out"_s, out, u"--depth"_s, u"two"_s}, 2},
        {{url, u"--out"_s, out, u"--min-width"_s, u"-5"_s}, 2},
        {{url, u"--out"_s, out, u"--no-such-option"_s}, 2},
        {{url, url, u"--out"_s, out}, 2},
        {{url, u"--out"_s, dir.filePath(u"missing"_s)}, 1},
        {{u"--list"_s, dir.filePath(u"missing.txt"_s), u"--out"_s, out}, 1},
        {{url, u"--out"_s, out, u"--report"_s, dir.filePath(u"missing/report.json"_s)}, 1},
        {{url, u"--out"_s, out, u"--header"_s, u"X-A: b\r\nX-Smuggled: c"_s}, 2},
        {{url, u"--out"_s, out, u"--header"_s, u"no colon"_s}, 2},
        {{url, u"--out"_s, out, u"--per-host"_s, u"0"_s}, 2},
        {{url, u"--out"_s, out, u"--wait"_s, u"soon"_s}, 2},
        {{url, u"--out"_s, out, u"--cookies"_s, dir.filePath(u"missing-cookies.txt"_s)}, 1},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(Run(c.Args + QStringList{u"--report"_s, report}.mid(c.Args.contains(u"--report"_s) ? 2 : 0)),
                  c.Exit)
            << c.Args.join(u' ').toStdString();
        EXPECT_FALSE(stdErr.isEmpty());
        EXPECT_FALSE(QFile::exists(report));
    }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(OutFiles().isEmpty());
}

// robots.txt, the cookies file, the User-Agent and extra headers reach every
// request of a run; disallowed pages and files are reported as skipped.
TEST_F(GrabCommandTest, RobotsCookiesAndHeadersReachTheRun)
{
    server.Route("/robots.txt", TTestHttpServer::Text("User-agent: *\nDisallow: /a.html\nDisallow: /small\n"));
    const QString cookies = dir.filePath(u"cookies.txt"_s);
    {
        QFile file(cookies);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("127.0.0.1\tFALSE\t/\tFALSE\t0\tlogin\ttopsecret\n"
                   "127.0.0.2\tFALSE\t/\tFALSE\t0\tother\tnot-for-you\n"
                   "a broken line\n");
    }
    ASSERT_EQ(Run({QString::fromLatin1(server.Url("/index.html")), u"--out"_s, out, u"--report"_s, report,
                   u"--cookies"_s, cookies, u"--user-agent"_s, u"Tester/1"_s, u"--header"_s, u"X-Run: 7"_s}),
              0)
        << stdErr.constData();
    EXPECT_TRUE(stdErr.contains("1 broken lines skipped")) << stdErr.constData();
    EXPECT_EQ(server.RequestsFor("/robots.txt").size(), 1u);
    EXPECT_TRUE(server.RequestsFor("/a.html").empty());
    EXPECT_TRUE(server.RequestsFor("/small.png").empty());
    for (const auto &request : server.Requests()) {
        SCOPED_TRACE(request.Path.constData());
        EXPECT_EQ(request.Header("User-Agent"), "Tester/1");
        EXPECT_EQ(request.Header("X-Run"), "7");
        EXPECT_EQ(request.Header("Cookie"), "login=topsecret");
    }
    EXPECT_FALSE(stdErr.contains("topsecret") || stdOut.contains("topsecret"));

    const QJsonObject result = Report();
    QStringList skipped;
    for (const QJsonValue page : result[u"pages"_s].toArray()) {
        if (!page[u"skipped"_s].isNull())
            skipped << page[u"url"_s].toString() + u' ' + page[u"skipped"_s].toString();
    }
    for (const QJsonValue file : result[u"files"_s].toArray()) {
        if (file[u"state"_s].toString() == u"skipped"_s)
            skipped << file[u"url"_s].toString() + u' ' + file[u"error"_s].toString();
    }
    const QString robots = u" disallowed by robots.txt"_s;
    EXPECT_EQ(skipped, (QStringList{QString::fromLatin1(server.Url("/a.html")) + robots,
                                    QString::fromLatin1(server.Url("/small.png")) + robots}));
    EXPECT_FALSE(QFile::exists(QDir(out).filePath(u"small.png"_s)));
}

TEST_F(GrabCommandTest, FailedStartPageIsReported)
{
    ASSERT_EQ(Run({QString::fromLatin1(server.Url("/nothing.html")), u"--out"_s, out}), 8);
    EXPECT_TRUE(stdErr.contains("Error 404 Not Found")) << stdErr.constData();
    EXPECT_EQ(QJsonDocument::fromJson(stdOut)[u"pages"_s].toArray().size(), 0);
}

TEST_F(GrabCommandTest, CtrlCKeepsWhatWasSavedAndReports)
{
    // /slow.png never finishes; the interrupt must not leave its temporary file.
    server.Route("/index.html", TTestHttpServer::Html("<title>Start</title><img src=\"/big.png\">"
                                                      "<img src=\"/slow.png\"><a href=\"/a.html\">a</a>"));
    server.Route("/slow.png", [&](const TTestHttpServer::TRequest &) {
        QTimer::singleShot(300, &process, [&] { ::kill(pid_t(process.processId()), SIGINT); });
        TTestHttpServer::TResponse never = TTestHttpServer::Text(Png(300, 300));
        never.DelayMs = -1;
        return never;
    });
    ASSERT_EQ(Run({QString::fromLatin1(server.Url("/index.html")), u"--out"_s, out, u"--report"_s, report}), 130)
        << stdErr.constData();
    EXPECT_EQ(OutFiles(), QStringList{u"big.png"_s});
    const QJsonArray files = Report()[u"files"_s].toArray();
    ASSERT_GE(files.size(), 2);
    EXPECT_EQ(files[0][u"state"_s].toString(), u"loadOK"_s);
    EXPECT_EQ(files[1][u"url"_s].toString(), QString::fromLatin1(server.Url("/slow.png")));
    EXPECT_EQ(files[1][u"state"_s].toString(), u"loadFail"_s);
}

// What the exit status and stderr say about a run that did not go well.
TEST_F(GrabCommandTest, ExitStatusesAndReasons)
{
    QByteArray refused;
    {
        TTestHttpServer gone;
        ASSERT_TRUE(gone.Listen());
        refused = gone.Url("/index.html");
    }
    server.Route("/bomb.html",
                 TTestHttpServer::Html(GzipOfZeros(40 * 1024 * 1024)).AddHeader("Content-Encoding", "gzip"));
    server.Route("/nofiles.html", TTestHttpServer::Html("<img src=\"/gone1.png\"><img src=\"/gone2.png\">"));
    const QByteArray withPassword = "http://user:secret@" + server.HostPort() + "/nothing.html";
    struct TCase {
        QByteArray Url;
        int Exit;
        QByteArray Says;
    };
    const TCase cases[] = {
        {server.Url("/index.html"), 0, {}},
        {refused, 4, "connection refused"},
        {server.Url("/bomb.html"), 4, "page larger than 32 MB"},
        {server.Url("/nofiles.html"), 8, {}},
        {withPassword, 8, "Error 404 Not Found"},
        {"ftp://" + server.HostPort() + "/", 2, "only http and https"},
        {"http://", 2, "no host"},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(Run({QString::fromLatin1(c.Url), u"--out"_s, out, u"--quiet"_s}), c.Exit) << c.Url.constData();
        EXPECT_TRUE(stdErr.contains(c.Says)) << c.Url.constData() << ": " << stdErr.constData();
        EXPECT_FALSE(stdErr.contains("secret")) << stdErr.constData();
    }
}

TEST_F(GrabCommandTest, DepthIsClampedNotOverflowed)
{
    ASSERT_EQ(Run({QString::fromLatin1(server.Url("/index.html")), u"--out"_s, out, u"--depth"_s, u"2147483647"_s,
                   u"--report"_s, report}),
              0)
        << stdErr.constData();
    EXPECT_EQ(server.RequestsFor("/a.html").size(), 1u);
    EXPECT_EQ(server.RequestsFor("/b.html").size(), 1u);
}

// Servers that accept a connection and never answer fail their files after
// --timeout, and the rest of their files at once; the run goes on and ends.
TEST_F(GrabCommandTest, SilentServersDoNotHoldTheRun)
{
    QByteArray page = "<title>Start</title><img src=\"/big.png\">";
    for (int i = 0; i < 11; ++i)
        page += "<img src=\"/silent" + QByteArray::number(i) + ".png\">";
    server.Route("/index.html", TTestHttpServer::Html(page));
    TTestHttpServer::TResponse silent;
    silent.DelayMs = -1;
    server.SetFallback([silent](const TTestHttpServer::TRequest &) { return silent; });
    ASSERT_EQ(Run({QString::fromLatin1(server.Url("/index.html")), u"--out"_s, out, u"--depth"_s, u"0"_s,
                   u"--timeout"_s, u"1"_s, u"--report"_s, report, u"--per-host"_s, u"10"_s, u"--no-robots"_s}),
              0)
        << stdErr.constData();
    EXPECT_EQ(OutFiles(), QStringList{u"big.png"_s});
    const QJsonArray files = Report()[u"files"_s].toArray();
    ASSERT_EQ(files.size(), 12);
    // The eleventh waits for a slot; by then its host has let ten time out.
    for (int i = 1; i < 11; ++i)
        EXPECT_TRUE(files[i][u"error"_s].toString().contains(u"timed out"_s)) << i;
    EXPECT_EQ(files[11][u"error"_s].toString(), u"host not answering"_s);
}

// SIGTERM and SIGHUP end a run as Ctrl+C does; a killed run leaves no files
// behind, not even hidden ones.
TEST_F(GrabCommandTest, SignalsStopTheRunAndNothingIsLeftBehind)
{
    TTestStreamServer trickle("image/png", QByteArray(4096, 't'), 10);
    ASSERT_TRUE(trickle.Listening());
    server.Route("/index.html", TTestHttpServer::Html("<title>Start</title><img src=\"/big.png\"><img src=\"" +
                                                      trickle.Url("/endless.png") + "\">"));
    for (const int signal : {SIGTERM, SIGHUP, SIGKILL}) {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        QFile::remove(report);
        QTimer poll;
        const qint64 sentBefore = trickle.BytesSent();
        QObject::connect(&poll, &QTimer::timeout, &process, [&] {
            if (trickle.BytesSent() > sentBefore + 64 * 1024 && process.state() == QProcess::Running) {
                ::kill(pid_t(process.processId()), signal);
                poll.stop();
            }
        });
        poll.start(20);
        // Without robots.txt: the trickling server would send an endless one.
        const int exit = Run({QString::fromLatin1(server.Url("/index.html")), u"--out"_s, out, u"--report"_s, report,
                              u"--no-robots"_s});
        if (signal == SIGKILL) {
            EXPECT_EQ(exit, -1);
            EXPECT_EQ(OutFiles(), QStringList{u"big.png"_s}) << "killed";
            continue;
        }
        EXPECT_EQ(exit, 130) << signal << stdErr.constData();
        EXPECT_EQ(OutFiles(), QStringList{u"big.png"_s}) << signal;
        const QJsonArray files = Report()[u"files"_s].toArray();
        ASSERT_EQ(files.size(), 2) << signal;
        EXPECT_EQ(files[1][u"state"_s].toString(), u"loadFail"_s);
    }
}

// SIGTERM keeps what an unfinished download received; the next run asks for
// the rest only, and the run after that finds everything there.
TEST_F(GrabCommandTest, InterruptedDownloadResumesAndIsThenAlreadyThere)
{
    QByteArray body(250'000, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 7 + i / 1000);
    constexpr qint64 kCut = 100'000;
    qint64 sent = 0;
    int served = 0;
    server.Route("/resume.html", TTestHttpServer::Html("<title>R</title><a href=\"/movie.bin\">m</a>"));
    server.Route("/movie.bin", [&](const TTestHttpServer::TRequest &request) {
        ++served;
        const QByteArray range = request.Header("Range");
        const qint64 from = range.startsWith("bytes=") && request.Header("If-Range") == "\"m1\""
                                ? range.mid(6, range.indexOf('-') - 6).toLongLong()
                                : 0;
        TTestHttpServer::TResponse r =
            TTestHttpServer::Text(body.mid(from), from ? 206 : 200, from ? "Partial Content" : "OK");
        r.AddHeader("ETag", "\"m1\"");
        if (from) {
            r.AddHeader("Content-Range", "bytes " + QByteArray::number(from) + '-' +
                                             QByteArray::number(body.size() - 1) + '/' +
                                             QByteArray::number(body.size()));
        }
        if (served == 1) {
            r.CutAfter = kCut;
            r.StallAfterCut = true;
            QTimer::singleShot(300, &process, [&] { ::kill(pid_t(process.processId()), SIGTERM); });
        }
        sent += r.CutAfter >= 0 ? r.CutAfter : r.Body.size();
        return r;
    });
    const QStringList args{QString::fromLatin1(server.Url("/resume.html")), u"--out"_s, out, u"--depth"_s, u"0"_s,
                           u"--accept"_s, u"bin"_s, u"--auto"_s, u"bin"_s, u"--report"_s, report};

    ASSERT_EQ(Run(args), 130) << stdErr.constData();
    EXPECT_EQ(OutFiles().filter(u".lumigrab-part"_s).size(), 2) << OutFiles().join(u' ').toStdString();
    sent = 0;
    ASSERT_EQ(Run(args), 0) << stdErr.constData();
    EXPECT_EQ(sent, body.size() - kCut);
    EXPECT_EQ(OutFiles(), QStringList{u"movie.bin"_s});
    QFile saved(QDir(out).filePath(u"movie.bin"_s));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll() == body);

    ASSERT_EQ(Run(args), 0) << stdErr.constData();
    EXPECT_EQ(served, 2);
    EXPECT_EQ(Report()[u"files"_s].toArray()[0][u"state"_s].toString(), u"already"_s);
}

} // namespace

// The password in a start address opens the site and stays out of every
// address the run prints or writes, also for addresses from --list.
TEST_F(GrabCommandTest, PasswordInTheStartAddressIsNeverPrinted)
{
    const auto guarded = [&](const QByteArray &path, const TTestHttpServer::TResponse &response) {
        server.RequireBasic(path, "alice", "S3cretPw", response);
    };
    guarded("/private.html", TTestHttpServer::Html("<title>P</title><img src=\"/big.png\"><a href=\"/p2.html\">2</a>"));
    guarded("/p2.html", TTestHttpServer::Html("<title>P2</title>"));
    guarded("/big.png", TTestHttpServer::Text(Png(200, 150)));
    QByteArray start = server.Url("/private.html");
    start.insert(start.indexOf("//") + 2, "alice:S3cretPw@");
    const QString list = dir.filePath(u"list.txt"_s);
    {
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(start + '\n');
    }
    const QStringList runs[] = {{QString::fromLatin1(start)}, {u"--list"_s, list}};
    for (const QStringList &how : runs) {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        ASSERT_EQ(Run(how + QStringList{u"--out"_s, out, u"--report"_s, report}), 0) << stdErr.constData();
        EXPECT_EQ(OutFiles(), QStringList{u"big.png"_s}); // the password still reaches the files
        QFile file(report);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        EXPECT_FALSE(text.contains("S3cretPw")) << text.constData();
        EXPECT_FALSE(text.contains("alice")) << text.constData();
        EXPECT_TRUE(text.contains(server.Url("/private.html"))) << text.constData();
        EXPECT_FALSE(stdErr.contains("S3cretPw"));
        EXPECT_FALSE(stdOut.contains("S3cretPw"));
    }
}

// The terminal prompt for a password names the host, never the address with
// the user information it was typed with.
TEST_F(GrabCommandTest, PasswordPromptNamesTheHostOnly)
{
    server.RequireBasic("/index.html", "alice", "right", TTestHttpServer::Html("<title>P</title>"));
    QByteArray start = server.Url("/index.html");
    start.insert(start.indexOf("//") + 2, "alice:Wr0ngPw@");
    int master = -1, terminal = -1;
    ASSERT_EQ(::openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    int errPipe[2];
    ASSERT_EQ(::pipe(errPipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, terminal, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    const QByteArray program = LUMIGRAB_CLI;
    const QByteArray outArg = QFile::encodeName(out);
    char *argv[] = {const_cast<char *>(program.constData()), const_cast<char *>("grab"),
                    const_cast<char *>("--ask-passwords"), const_cast<char *>("--quiet"),
                    const_cast<char *>("--out"), const_cast<char *>(outArg.constData()),
                    const_cast<char *>(start.constData()), nullptr};
    QList<QByteArray> envText;
    for (const QString &entry : env.toStringList())
        envText << entry.toLocal8Bit();
    std::vector<char *> envp;
    for (QByteArray &entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, program.constData(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(terminal);
    ::close(errPipe[1]);
    // No answer: the input ends, which the prompt takes as cancel.
    ::write(master, "\x04", 1);
    int status = 0;
    bool ended = false;
    EventWait::Until(
        [&] {
            ended = ended || ::waitpid(pid, &status, WNOHANG) == pid;
            return ended;
        },
        30000);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(master);
    QByteArray err;
    char buffer[4096];
    for (ssize_t n; (n = ::read(errPipe[0], buffer, sizeof buffer)) > 0;)
        err.append(buffer, n);
    ::close(errPipe[0]);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(err.contains(QByteArray("\n" + server.HostPort() + " asks for a password.\n"))) << err.constData();
    EXPECT_FALSE(err.contains("Wr0ngPw")) << err.constData();
    EXPECT_FALSE(err.contains("alice")) << err.constData();
}
