// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include "support/ScriptedPrompter.h"
#include "app/Settings.h"
#include "download/RunControl.h"
#include "scan/UrlScan.h"
#include "support/TestHttpServer.h"
#include "util/EventWait.h"
#include "support/TestPictures.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A local server with four pages, each linking its own picture, and a run control wired to a
// crawler, a queue and a scripted prompter; progress texts and scanned addresses are recorded for
// checks.
class RunControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ASSERT in SetUp ends the test before any run if the server or the folder is missing.
        ASSERT_TRUE(server.Listen());
        ASSERT_TRUE(dir.isValid());
        run.SetDownloadDir(dir.path());
        QObject::connect(&run, &TRunControl::BatchProgressChanged, &run,
                         [this](const QString &text) { progressTexts.push_back(text); });
        QObject::connect(&run, &TRunControl::AddressScanned, &run,
                         [this](const QString &url) { scanned.push_back(url); });
        // One page per address, each with a picture of its own.
        for (const QByteArray name : {"one", "two", "three", "typed"}) {
            server.Route("/" + name + ".html",
                         TTestHttpServer::Html("<title>" + name + "</title><img src=\"/" + name + ".png\">"));
            // Each picture route serves the body from `Png`.
            server.Route("/" + name + ".png", TTestHttpServer::Text(Png(200, 200)));
        }
    }

    // Writes or overwrites list.txt; the QFile closes when it leaves scope, so the content is on
    // disk before the caller loads the list.
    QString WriteList(const QByteArray &content)
    {
        const QString path = dir.filePath(u"list.txt"_s);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Starts a run and waits for its end, as the window's event loop would.
    static void RunToEnd(TRunControl &control)
    {
        // The spy exists before the click so an end signalled during `BtnStartClick` is not
        // missed; a run that is no longer active after the click is not waited for.
        QSignalSpy ended(&control, &TRunControl::RunEnded);
        control.BtnStartClick();
        if (control.RunActive()) {
            EXPECT_TRUE(ended.wait(30000));
        }
    }

    QByteArray Url(const char *name) const { return server.Url("/" + QByteArray(name) + ".html"); }

    int PageRequests(const char *name) const
    {
        return int(server.RequestsFor("/" + QByteArray(name) + ".html").size());
    }

    TTestHttpServer server;
    QTemporaryDir dir;
    TScriptedPrompter prompter;
    TFrUrlScan scan;
    TDownloadQueue queue;
    // Declared last among the linked objects, so it is destroyed first, before the crawler, queue
    // and prompter it points to.
    TRunControl run{&scan, &queue, &prompter};
    std::vector<QString> progressTexts;
    std::vector<QString> scanned;
};

TEST_F(RunControlTest, SingleRunDownloadsAndSwitchesItselfOff)
{
    run.SetUrlText(QString::fromLatin1(Url("typed")));
    run.SetExcludedList({u"keep.me"_s});
    bool scanningSeen = false;
    // Sampled at every new picture link, which only comes while the crawl runs.
    QObject::connect(&scan, &TFrUrlScan::OnNewImageLink, &run, [&] {
        scanningSeen = run.Scanning() && run.AutoDownloading() && !run.StartEnabled() && run.StopEnabled() &&
                       !run.UrlBoxEnabled() && queue.TimerEnabled();
    });
    RunToEnd(run);

    EXPECT_TRUE(scanningSeen);
    EXPECT_EQ(scan.Directory(), dir.path() + u'/');
    EXPECT_EQ(scan.ExcludedLinks(), QStringList{u"keep.me"_s});
    EXPECT_TRUE(scan.CheckExcludedLinks());
    EXPECT_EQ(run.MRUList(), QStringList{QString::fromLatin1(Url("typed"))});
    // A single run reports one empty progress text, not a batch counter.
    EXPECT_EQ(progressTexts, std::vector<QString>{QString()});
    // The scan is over; the downloader goes on until the queue has run out.
    EXPECT_FALSE(run.Scanning());
    EXPECT_TRUE(run.AutoDownloading());
    EXPECT_TRUE(run.StartEnabled());
    EXPECT_TRUE(run.StopEnabled()) << "downloads that run on can be stopped";
    EXPECT_TRUE(run.StopAutoVisible());
    // Auto-downloading ends once the queue has run out, and then the queue's timer stops.
    ASSERT_TRUE(EventWait::Until([&] { return !run.AutoDownloading(); }, 5000));
    EXPECT_FALSE(queue.TimerEnabled());
    EXPECT_FALSE(run.StopAutoVisible());
    EXPECT_FALSE(run.StopEnabled());
    ASSERT_EQ(queue.Count(), 1);
    EXPECT_EQ(queue.Record(0).State, dsLoadOK);
    EXPECT_TRUE(QFile::exists(dir.filePath(u"typed.png"_s)));
    // The end rule never asks anything.
    EXPECT_TRUE(prompter.Calls().empty());
}

TEST_F(RunControlTest, StartWhileTheOldQueueIsBusyDropsIt)
{
    // Twelve pictures, each answered after 3 s, keep the old queue busy.
    QByteArray page = "<title>old</title>";
    for (int i = 0; i < 12; ++i) {
        const QByteArray path = "/old" + QByteArray::number(i) + ".png";
        page += "<img src=\"" + path + "\">";
        auto slow = TTestHttpServer::Text(Png(200, 200));
        slow.DelayMs = 3000;
        server.Route(path, slow);
    }
    server.Route("/old.html", TTestHttpServer::Html(page));
    run.SetUrlText(QString::fromLatin1(server.Url("/old.html")));
    RunToEnd(run);
    // Waits until ten of the twelve transfers run at once before a new start.
    ASSERT_TRUE(EventWait::Until([&] { return queue.RunningCount() == 10; }, 3000));

    run.SetUrlText(QString::fromLatin1(Url("typed")));
    RunToEnd(run);
    // The new start replaced the old queue with the typed address's single picture.
    ASSERT_EQ(queue.Count(), 1);
    EXPECT_EQ(queue.Record(0).URL, server.Url("/typed.png"));
    EXPECT_TRUE(run.AutoDownloading());
    ASSERT_TRUE(EventWait::Until([&] { return !run.AutoDownloading(); }, 5000));
    EXPECT_EQ(queue.Record(0).State, dsLoadOK);
    EXPECT_EQ(queue.LoadedCount(), 1);
    // Nothing of the old run reached the folder, not even a temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"typed.png"_s});
}

TEST_F(RunControlTest, BatchRunsEveryAddressAndCollectsTheirFiles)
{
    queue.SetFastExts(QByteArray()); // list only: keeps the test to the batch itself
    // Lines end in CRLF, LF and a lone CR; the blank line between two and three counts as an
    // address and the final terminator adds none, giving 4 entries.
    ASSERT_TRUE(run.NavItemBatchClick(WriteList(Url("one") + "\r\n" + Url("two") + "\n\n" + Url("three") + "\r")));
    EXPECT_EQ(run.UrlList().size(), 4);
    RunToEnd(run);

    // One progress text per list entry, in the window's German wording.
    EXPECT_EQ(progressTexts,
              (std::vector<QString>{u"URL 1 von 4"_s, u"URL 2 von 4"_s, u"URL 3 von 4"_s, u"URL 4 von 4"_s}));
    // The empty line goes to the crawler as an empty address.
    EXPECT_EQ(scanned, (std::vector<QString>{QString::fromLatin1(Url("one")), QString::fromLatin1(Url("two")),
                                             QString(), QString::fromLatin1(Url("three"))}));
    // One record for each of the three pages that exist; the empty address brings none.
    EXPECT_EQ(queue.Count(), 3);
    EXPECT_TRUE(run.UrlText().isEmpty());
    EXPECT_FALSE(run.BatchRunning());
    EXPECT_TRUE(run.MRUList().isEmpty());
    // The address box is emptied and the batch adds nothing to the history.
    EXPECT_EQ(run.UrlList().size(), 4); // kept for the next batch
}

TEST_F(RunControlTest, StopDuringABatchAsksWhetherToEndIt)
{
    queue.SetFastExts(QByteArray());
    // The second page answers after 300 ms, so the Stop 100 ms after the start falls into its
    // fetch.
    auto slow = TTestHttpServer::Html("<title>two</title><a href=\"/one.html\">x</a>");
    slow.DelayMs = 300;
    server.Route("/two.html", slow);
    const QString list = WriteList(Url("two") + "\n" + Url("three") + "\n");

    // The first pass answers No (end only the current address), the second Yes (end the batch).
    for (const auto answer : {IPrompter::Answer::No, IPrompter::Answer::Yes}) {
        server.ClearRequests();
        prompter.ClearCalls();
        prompter.PushAnswer(answer);
        ASSERT_TRUE(run.NavItemBatchClick(list));
        QTimer::singleShot(100, &run, [this] { run.BtnStopClick(); });
        RunToEnd(run);

        ASSERT_EQ(prompter.Calls().size(), 1u);
        EXPECT_EQ(prompter.Calls()[0].caption, u"Abbrechen"_s);
        EXPECT_EQ(prompter.Calls()[0].text, u"Es läuft ein Batch-Scan. Soll dieser komplett beendet werden?"_s);
        EXPECT_EQ(prompter.Calls()[0].buttons, IPrompter::Buttons::YesNo);
        // The stopped address does not follow its links either way.
        EXPECT_EQ(PageRequests("one"), 0);
        // With No the batch goes on to three; with Yes three is never requested.
        EXPECT_EQ(PageRequests("three"), answer == IPrompter::Answer::No ? 1 : 0);
        EXPECT_TRUE(run.StopAutoVisible());
        EXPECT_FALSE(run.BatchRunning());
    }
}

TEST_F(RunControlTest, TypedAddressWinsOverTheLoadedList)
{
    queue.SetFastExts(QByteArray());
    // The list holds only one; the typed address below must win over it.
    ASSERT_TRUE(run.NavItemBatchClick(WriteList(Url("one") + "\n")));
    EXPECT_TRUE(run.UrlText().isEmpty()); // loading clears the address box
    run.SetUrlText(QString::fromLatin1(Url("typed")));
    RunToEnd(run);
    EXPECT_EQ(PageRequests("one"), 0);
    EXPECT_EQ(PageRequests("typed"), 1);
    EXPECT_EQ(run.MRUList(), QStringList{QString::fromLatin1(Url("typed"))});
    // The loaded list stays as it was.
    EXPECT_EQ(run.UrlList().size(), 1);

    // Blank address, no list: the old queue is dropped and nothing is scanned.
    TRunControl fresh(&scan, &queue, &prompter);
    fresh.SetDownloadDir(dir.path());
    fresh.SetUrlText(u"   "_s);
    server.ClearRequests();
    RunToEnd(fresh);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_FALSE(fresh.AutoDownloading());
}

TEST_F(RunControlTest, ListLoadingFailuresAndRefusal)
{
    ASSERT_TRUE(run.NavItemBatchClick(WriteList(Url("one") + "\n" + Url("two") + "\n")));
    run.SetUrlText(u"typed"_s);
    // A missing list file brings an error prompt and leaves both the loaded list and the address
    // box untouched.
    EXPECT_FALSE(run.NavItemBatchClick(dir.filePath(u"missing.txt"_s)));
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].caption, u"Fehler"_s);
    EXPECT_EQ(prompter.Calls()[0].text, u"URL-Liste konnte nicht geladen werden."_s);
    EXPECT_EQ(prompter.Calls()[0].icon, IPrompter::Icon::Error);
    EXPECT_EQ(run.UrlList().size(), 2);
    EXPECT_EQ(run.UrlText(), u"typed"_s);

    // A new list while a batch runs is refused; the batch reads the old one to its end.
    queue.SetFastExts(QByteArray());
    run.SetUrlText(QString());
    const QString other = WriteList(Url("three") + "\n");
    bool refused = false;
    // The list is offered again from inside the batch's first page fetch, while the batch is
    // running.
    server.Route("/one.html", [&](const TTestHttpServer::TRequest &) {
        refused = !run.NavItemBatchClick(other);
        return TTestHttpServer::Html("<title>one</title>");
    });
    RunToEnd(run);
    EXPECT_TRUE(refused);
    EXPECT_EQ(PageRequests("two"), 1);
    EXPECT_EQ(PageRequests("three"), 0);
    // Once the batch ended the same list is accepted.
    EXPECT_TRUE(run.NavItemBatchClick(other)); // allowed again afterwards
}

TEST_F(RunControlTest, ExcludedTextsOfARunAreKept)
{
    queue.SetFastExts(QByteArray());
    server.Route("/one.html", TTestHttpServer::Html("<title>one</title><a href=\"/two.html\">2</a>"));
    run.SetExcludedList({u"a"_s});
    // Excluding a row from inside the running scan, as the tree's popup does.
    server.Route("/two.html", [&](const TTestHttpServer::TRequest &) {
        // Scripts the next prompt's answer, with "b" as its text.
        prompter.Push({true, {}, u"b"_s, {}});
        // Deferred to the event loop so the popup acts during the running scan, after this handler
        // has answered.
        QTimer::singleShot(0, &run, [&] { run.MenPopExcludeLinkClick(scan.PageLinks()[0].Node); });
        return TTestHttpServer::Html("<title>two</title>");
    });
    run.SetUrlText(QString::fromLatin1(Url("one")));
    RunToEnd(run);
    // The run's exclusions are the set one plus the one entered during the scan.
    EXPECT_EQ(run.ExcludedList(), (QStringList{u"a"_s, u"b"_s}));
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(prompter.Calls()[0].caption, u"Ausschließen"_s);
    // Offered without its scheme.
    EXPECT_EQ(scan.ExcludedLinks().last(), u"b"_s);

    prompter.ClearCalls();
    // No row asks nothing; the second click asks once and, with no answer scripted, changes
    // nothing.
    run.MenPopExcludeLinkClick(-1);                       // no row
    run.MenPopExcludeLinkClick(scan.PageLinks()[0].Node); // cancelled
    EXPECT_EQ(prompter.Calls().size(), 1u);
    EXPECT_EQ(run.ExcludedList().size(), 2);
}

// Rows come from resolved page links, which are http(s); the rule still
// guards what reaches the desktop's opener.
TEST_F(RunControlTest, DoubleClickOpensOnlyWebAddresses)
{
    TLinkList links;
    // Two web addresses, one in capitals, and four others that must never reach the opener.
    for (const QByteArray url : {"http://host/a.html", "HTTPS://host/b", "ftp://host/c.html", "javascript:alert(1)",
                                 "file:///etc/passwd", "host/no-scheme"})
        scan.PageTree().AddRow(TPageTreeModel::kNoNode, *AddUniqueLink(&links, url, 0));
    for (const TLinkRec &link : links)
        run.VTDblClick(link.Node);
    // No row opens nothing.
    run.VTDblClick(-1);
    std::vector<QString> opened;
    for (const auto &call : prompter.Calls()) {
        if (call.kind == TScriptedPrompter::Call::Kind::OpenUrl)
            opened.push_back(call.text);
    }
    // The scheme check ignores case, and the address is passed as written.
    EXPECT_EQ(opened, (std::vector<QString>{u"http://host/a.html"_s, u"HTTPS://host/b"_s}));
    // Empties the tree the rows were added to.
    scan.PageTree().Clear();
}

TEST_F(RunControlTest, StartRefusesATargetThatIsNotAWritableFolder)
{
    const QString file = dir.filePath(u"plain.txt"_s);
    // Creates an empty plain file to stand as a target that is not a folder.
    QFile(file).open(QIODevice::WriteOnly);
    QString gallery;
    run.SetGalleryFolderProvider([&] { return gallery; });
    run.SetUrlText(QString::fromLatin1(Url("one")));
    // No folder at all, a folder that does not exist, and a plain file.
    const QString cases[] = {QString(), dir.filePath(u"missing"_s), file};
    for (const QString &target : cases) {
        prompter.ClearCalls();
        // With no download folder the gallery provider's value is used as the target.
        run.SetDownloadDir(QString()); // falls back to the gallery's folder
        gallery = target;
        RunToEnd(run);
        ASSERT_EQ(prompter.Calls().size(), 1u) << target.toStdString();
        EXPECT_EQ(prompter.Calls()[0].icon, IPrompter::Icon::Error);
        // The message names the target when there is one.
        if (!target.isEmpty()) {
            EXPECT_TRUE(prompter.Calls()[0].text.contains(target));
        }
        EXPECT_EQ(server.Requests().size(), 0u) << "nothing may start";
        EXPECT_TRUE(scan.Directory().isEmpty()) << "never falls back to the root";
        EXPECT_TRUE(run.StartEnabled());
    }
}

TEST_F(RunControlTest, StartInsideARunReturnsAtOnce)
{
    int nested = 0;
    server.Route("/one.html", [&](const TTestHttpServer::TRequest &) {
        // Deferred to the event loop while the first run is still active, so this Start is a
        // nested one.
        QTimer::singleShot(0, &run, [&] {
            run.SetUrlText(QString::fromLatin1(Url("two")));
            run.BtnStartClick();
            ++nested;
        });
        return TTestHttpServer::Html("<title>one</title>");
    });
    run.SetUrlText(QString::fromLatin1(Url("one")));
    RunToEnd(run);
    // The nested click ran once and returned; the second address was never fetched.
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(PageRequests("two"), 0);
}

// The window closes during a crawl whose page answers slowly: the close
// neither waits nor asks, and the run announces its end once the crawl is back.
TEST_F(RunControlTest, CloseDuringASlowCrawlStopsEverythingWithoutWaiting)
{
    // Run twice: once closing directly, once pressing the stop-auto button just before.
    for (const bool stopAutoFirst : {false, true}) {
        SCOPED_TRACE(stopAutoFirst);
        // The slow page answers after 600 ms; its link must never be followed.
        server.Route("/slow.html", [](const TTestHttpServer::TRequest &) {
            auto page = TTestHttpServer::Html("<title>slow</title><a href=\"/next.html\">n</a>");
            page.DelayMs = 600;
            return page;
        });
        // The first batch address lists the slow page and b.html.
        server.Route("/list.html", TTestHttpServer::Html("<a href=\"/slow.html\">s</a><a href=\"/b.html\">b</a>"));
        TScriptedPrompter quiet;
        TFrUrlScan closingScan;
        TDownloadQueue closingQueue;
        TRunControl closingRun(&closingScan, &closingQueue, &quiet);
        closingRun.SetDownloadDir(dir.path());
        ASSERT_TRUE(closingRun.NavItemBatchClick(WriteList(server.Url("/list.html") + "\n" + Url("one"))));
        bool ended = false;
        QObject::connect(&closingRun, &TRunControl::RunEnded, &closingRun, [&] { ended = true; });

        bool closedAtOnce = false;
        qint64 closeMs = -1;
        QElapsedTimer clock;
        // Once the crawl has both links of the list page, the close is scheduled 100 ms later,
        // into the slow page's fetch; the `closeMs` check stops scheduling after the close has
        // run.
        QObject::connect(&closingScan, &TFrUrlScan::OnProgress, &closingRun, [&] {
            if (closeMs >= 0 || closingScan.PageLinks().size() < 2)
                return;
            QTimer::singleShot(100, &closingRun, [&] {
                if (stopAutoFirst)
                    closingRun.BtnStopAutoClick();
                // The clock starts at the close, so `unwoundMs` below is the time from the close
                // to the run's end.
                clock.start();
                closedAtOnce = closingRun.FormCloseStop();
                closeMs = clock.elapsed();
            });
        });
        closingRun.BtnStartClick();
        EXPECT_TRUE(closingRun.RunActive()) << "Start returns while the run goes on";
        ASSERT_TRUE(EventWait::Until([&] { return ended; }, 10000));
        const qint64 unwoundMs = clock.elapsed();

        // FormCloseStop reports false while a run is still on the stack.
        EXPECT_FALSE(closedAtOnce) << "a run was on the stack";
        EXPECT_LT(closeMs, 200) << "the close handler must not wait";
        EXPECT_LT(unwoundMs, 2000) << "the close ends the crawl's page fetch";
        EXPECT_TRUE(quiet.Calls().empty()) << "no batch question while closing";
        EXPECT_FALSE(closingRun.Scanning());
        EXPECT_FALSE(closingRun.AutoDownloading());
        EXPECT_FALSE(closingQueue.TimerEnabled());
        EXPECT_EQ(server.RequestsFor("/next.html").size(), 0u);
        EXPECT_EQ(server.RequestsFor("/b.html").size(), 0u);
        EXPECT_EQ(PageRequests("one"), 0) << "the batch ended";
        EXPECT_FALSE(closingRun.RunActive());
        // After the close, Start does nothing.
        closingRun.BtnStartClick(); // closing: nothing starts again
        EXPECT_EQ(PageRequests("one"), 0);
        server.ClearRequests();
    }
}

// The run follows the one settings object: every crawl and transfer value
// reaches the crawler and the queue, at once and again on a change.
TEST_F(RunControlTest, SettingsReachTheCrawlerAndTheTransfers)
{
    TAppSettings values;
    values.ScanDepth = 7;
    values.RecursiveScan = true;
    values.TransferTimeout = 12;
    values.MaxFileSize = 1000;
    values.AcceptFileExts = u";png;"_s;
    values.FastExts = u";png;"_s;
    values.Proxy = {u"127.0.0.1"_s, u"1"_s, {}, {}};
    values.DownloadDir = dir.path();
    values.MRUList = {u"http://a/"_s};
    // The settings object is handed over once; every value reaches the crawler and the queue at
    // once.
    TSettings settings(values);
    run.SetSettings(&settings);
    EXPECT_EQ(scan.ScanDepth(), 7);
    EXPECT_TRUE(scan.RecursiveScan());
    EXPECT_EQ(scan.AcceptFileExts(), ";png;");
    EXPECT_EQ(queue.FastExts(), ";png;");
    // The transfer timeout becomes the stall limit in seconds.
    EXPECT_EQ(queue.TransferOptions().StallSeconds, 12);
    EXPECT_EQ(queue.TransferOptions().MaxFileSize, 1000);
    EXPECT_EQ(run.MRUList(), QStringList{u"http://a/"_s});

    // A change is pushed again to the crawler and the queue.
    settings.Change([](TAppSettings &v) {
        v.MaxFileSize = 0;
        v.Proxy = {};
        v.ScanDepth = 1;
    });
    EXPECT_EQ(queue.TransferOptions().MaxFileSize, 0);
    EXPECT_EQ(scan.ScanDepth(), 1);

    // A large picture fails as too large under the limit the settings give.
    settings.Change([](TAppSettings &v) { v.MaxFileSize = 100; });
    run.SetUrlText(QString::fromLatin1(Url("typed")));
    RunToEnd(run);
    ASSERT_TRUE(EventWait::Until([&] { return !run.AutoDownloading(); }, 5000));
    ASSERT_EQ(queue.Count(), 1);
    EXPECT_EQ(queue.Record(0).TransferError, TTransferError::TooLarge);
    EXPECT_EQ(settings.Values().MRUList.first(), QString::fromLatin1(Url("typed")))
        << "the history goes to the settings";
    // Detached before `settings`, a local, is destroyed while the control lives on.
    run.SetSettings(nullptr);
}

// Skipped lines of the cookies file are told at the start of the run, in
// English and in the window's language (German without a language file).
TEST_F(RunControlTest, BrokenCookieLinesAreToldAtTheStart)
{
    const QString cookies = dir.filePath(u"cookies.txt"_s);
    QFile file(cookies);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One valid tab-separated line of seven fields and one line that is not a cookie line.
    file.write("127.0.0.1\tFALSE\t/\tFALSE\t0\tid\t1\nnot a cookie line\n");
    file.close();
    TAppSettings values;
    values.DownloadDir = dir.path();
    values.Network.CookieFile = cookies;
    TSettings settings(values);
    run.SetSettings(&settings);
    QSignalSpy notices(&run, &TRunControl::Notice);
    run.SetUrlText(QString::fromLatin1(Url("typed")));
    RunToEnd(run);
    // One notice for the whole file, sent as the run starts.
    ASSERT_EQ(notices.size(), 1);
    // The first argument is the English text, the second the window's language.
    EXPECT_TRUE(notices[0][0].toString().contains(u"1 broken lines skipped"_s)) << notices[0][0].toString().toStdString();
    EXPECT_TRUE(notices[0][1].toString().contains(u"1 fehlerhafte Zeilen übersprungen"_s))
        << notices[0][1].toString().toStdString();
    // The broken line does not stop the run: the page is still fetched once.
    EXPECT_EQ(PageRequests("typed"), 1);
    run.SetSettings(nullptr);
}

// Once the crawl is over the downloads run on; Stop ends them at once, and a
// handler returns before anything has finished.
TEST_F(RunControlTest, StopAfterTheCrawlEndsTheDownloadsThatRunOn)
{
    QByteArray page = "<title>slow</title>";
    for (int i = 0; i < 3; ++i) {
        const QByteArray path = "/slow" + QByteArray::number(i) + ".png";
        page += "<img src=\"" + path + "\">";
        auto slow = TTestHttpServer::Text(Png(200, 200));
        // Each picture answers after 5 s, so the transfers are still running when the crawl is
        // over.
        slow.DelayMs = 5000;
        server.Route(path, slow);
    }
    server.Route("/slow.html", TTestHttpServer::Html(page));
    run.SetUrlText(QString::fromLatin1(server.Url("/slow.html")));
    run.BtnStartClick();
    EXPECT_TRUE(run.RunActive());
    EXPECT_FALSE(run.StartEnabled());
    // The crawl has ended while all three transfers still run.
    ASSERT_TRUE(EventWait::Until([&] { return !run.RunActive() && queue.RunningCount() == 3; }, 5000));
    EXPECT_TRUE(run.StopEnabled());
    EXPECT_TRUE(run.StopAutoVisible());

    QElapsedTimer clock;
    clock.start();
    run.BtnStopClick();
    // Stop returns within a second instead of waiting for the 5 s answers.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(queue.RunningCount(), 0);
    EXPECT_FALSE(run.AutoDownloading());
    EXPECT_FALSE(run.StopEnabled());
    EXPECT_FALSE(run.StopAutoVisible());
    for (int i = 0; i < queue.Count(); ++i) {
        // Every stopped transfer is a failure with the Aborted error.
        EXPECT_EQ(queue.Record(i).State, dsLoadFail) << i;
        EXPECT_EQ(queue.Record(i).TransferError, TTransferError::Aborted) << i;
    }
    // Nothing is left in the folder, not even a part.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(RunControlTest, CloseWithoutARunIsImmediateAndTheQueueOutlivesTheControl)
{
    TFrUrlScan ownScan;
    TDownloadQueue ownQueue;
    auto owned = std::make_unique<TRunControl>(&ownScan, &ownQueue, &prompter);
    // With no run on the stack the close returns true at once.
    EXPECT_TRUE(owned->FormCloseStop());
    owned.reset();
    // Neither the queue nor the crawler reaches the destroyed controller.
    ownQueue.FrUrlScanNewImageLink("http://127.0.0.1:1/x.jpg", "http://127.0.0.1:1/", "t");
    ownQueue.TimerTimer();
    EXPECT_EQ(ownQueue.Count(), 1);
    // A link from the crawler no longer reaches the queue once the control that connected them is
    // destroyed.
    Q_EMIT ownScan.OnNewImageLink("http://127.0.0.1:1/y.jpg", "http://127.0.0.1:1/", "t");
    EXPECT_EQ(ownQueue.Count(), 1) << "the controller's wiring went with it";
}

} // namespace
