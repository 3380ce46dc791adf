// SPDX-License-Identifier: GPL-3.0-or-later
// lumigrab-cli grab: one harvest run as the main window does it, without windows.
#include <csignal>
#include <cstdio>
#include <iterator>
#include <limits>
#include <sys/socket.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTemporaryFile>
#include <QTimer>

#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "cli/CliCommand.h"
#include "cli/TerminalPrompter.h"
#include "download/DownloadQueue.h"
#include "download/RunControl.h"
#include "scan/CookieJar.h"
#include "scan/HostGate.h"
#include "scan/Politeness.h"
#include "scan/HttpTransfer.h"
#include "scan/UrlScan.h"
#include "util/Cp1252.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kName = u"grab"_s;
// Exit statuses beyond Cli's 0 (success), 1 (a local error) and 2 (usage).
constexpr int kExitNetwork = 4; // the start page could not be reached
constexpr int kExitServer = 8;  // the server answered with an error for the start page or every file
constexpr int kExitInterrupted = 130;
// Signals that end a run as Ctrl+C does: stop, drop unfinished downloads, report.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Written by the signal handler, read on the event loop.
int gSignalPipe[2] = {-1, -1};

void OnStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}

// "500000", "64k", "10M", "2G" (powers of 1024); -1 when not a size.
qint64 ParseSize(const QString &text)
{
    QString digits = text.trimmed();
    qint64 unit = 1;
    if (!digits.isEmpty()) {
        switch (digits.back().toUpper().unicode()) {
        case u'K':
            unit = qint64(1) << 10;
            break;
        case u'M':
            unit = qint64(1) << 20;
            break;
        case u'G':
            unit = qint64(1) << 30;
            break;
        default:
            break;
        }
        if (unit > 1)
            digits.chop(1);
    }
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    if (!ok || value < 0 || value > std::numeric_limits<qint64>::max() / unit)
        return -1;
    return value * unit;
}

// The exit status of a finished run (not interrupted, the folder was usable).
int RunExitStatus(int addresses, int startPagesFetched, bool anyUnreachable, const TDownloadQueue &queue)
{
    bool anyServerFailure = false;
    bool anyNetworkFailure = false;
    bool anyFetched = false;
    for (int i = 0; i < queue.Count(); ++i) {
        const TFileListRec &rec = queue.Record(i);
        if (rec.Failure == TFailure::Local)
            return Cli::kExitRuntime;
        anyServerFailure = anyServerFailure || rec.Failure == TFailure::Server;
        anyNetworkFailure = anyNetworkFailure || rec.Failure == TFailure::Network;
        anyFetched = anyFetched || rec.State == dsLoadOK || rec.State == dsAlready || rec.Failure == TFailure::NotKept;
    }
    if (addresses > 0 && startPagesFetched == 0)
        return anyUnreachable ? kExitNetwork : kExitServer;
    if (!anyFetched && (anyServerFailure || anyNetworkFailure))
        return anyNetworkFailure ? kExitNetwork : kExitServer;
    return Cli::kExitOk;
}

// Accepts ";jpg;png;" as well as "jpg,png" or "jpg png"; gives the framed,
// lower-case form. An empty text is the empty list.
QByteArray ExtensionList(const QString &text)
{
    QByteArray list;
    const QStringList parts = text.toLower().split(QRegularExpression(u"[;,\\s]+"_s), Qt::SkipEmptyParts);
    for (QString part : parts) {
        if (part.startsWith(u'.'))
            part.remove(0, 1);
        if (!part.isEmpty())
            list += ';' + part.toUtf8();
    }
    return list.isEmpty() ? list : list + ';';
}

bool ParseCount(const QCommandLineParser &parser, const QCommandLineOption &option, int &value)
{
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    const int parsed = parser.value(option).toInt(&ok);
    if (!ok || parsed < 0) {
        Cli::UsageError(kName, u"--%1 needs a whole number of 0 or more, not '%2'"_s.arg(option.names().constFirst(),
                                                                                       parser.value(option)));
        return false;
    }
    value = parsed;
    return true;
}

QJsonValue Text(const QByteArray &bytes)
{
    return DecodeUtf8OrCp1252(bytes);
}

QJsonValue TextOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// The crawler's pages of one address, with the page each was first found on.
void AppendPages(TFrUrlScan &scan, QJsonArray &pages)
{
    const TPageTreeModel &tree = scan.PageTree();
    for (const TLinkRec &link : scan.PageLinks()) {
        const TLinkRec *parent = tree.Link(tree.ParentOf(link.Node));
        pages.append(QJsonObject{{u"url"_s, Text(link.Url)},
                                 {u"title"_s, Text(link.Title)},
                                 {u"level"_s, link.Level},
                                 {u"done"_s, link.Done},
                                 {u"skipped"_s, link.RobotsSkipped ? QJsonValue(QString::fromLatin1(
                                                                         THostGate::kDisallowedReason))
                                                                   : QJsonValue()},
                                 {u"parent"_s, parent ? Text(parent->Url) : QJsonValue()}});
    }
}

QJsonArray Files(const TDownloadQueue &queue)
{
    QJsonArray files;
    for (int i = 0; i < queue.Count(); ++i) {
        const TFileListRec &rec = queue.Record(i);
        files.append(QJsonObject{{u"url"_s, Text(rec.URL)},
                                 {u"src"_s, Text(rec.Src)},
                                 {u"srcTitle"_s, Text(rec.SrcTitle)},
                                 {u"fileName"_s, Text(rec.FileName)},
                                 // Reports name a skipped picture as before: not loaded.
                                 {u"state"_s, QString::fromLatin1(DownloadStateName(
                                                  rec.State == dsSkipped && rec.Failure != TFailure::Robots
                                                      ? dsLoadFail
                                                      : rec.State))},
                                 {u"attempts"_s, rec.Attempts},
                                 {u"savedAs"_s, TextOrNull(rec.SavedAs)},
                                 {u"error"_s, TextOrNull(rec.ErrorText)}});
    }
    return files;
}

// Fails when no file can be created in dir (the test file is removed again).
bool DirectoryWritable(const QString &dir)
{
    QTemporaryFile probe(QDir(dir).filePath(u".lumigrab-probe-XXXXXX"_s));
    return probe.open();
}

int Run(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Harvests the pictures and media files of a web site into DIR: crawls from URL (or every address of a "
        "list file) up to the given depth and downloads every linked file whose type is on the automatic list. "
        "Prints a JSON report of the pages and files when done.\n\n"
        "Exit status: 0 success; 1 a local error (DIR, the list or the report cannot be used, a file cannot be "
        "written); 2 usage; 4 network failure (no start page could be reached, or every file failed so); "
        "8 the server answered with an error for the start page or for every file; 130 interrupted "
        "(Ctrl+C, SIGTERM, SIGHUP)."_s);
    parser.addPositionalArgument(u"URL"_s, u"Start address. Without it, the addresses of --list are used."_s,
                                 u"[URL]"_s);
    const QCommandLineOption listOption(u"list"_s, u"Text file with one start address per line."_s, u"FILE"_s);
    const QCommandLineOption outOption(u"out"_s, u"Download folder (must exist)."_s, u"DIR"_s);
    const QCommandLineOption depthOption(u"depth"_s,
                                         u"Link levels to follow from the start page, 0 to 100 (default 3)."_s, u"N"_s);
    const QCommandLineOption recursiveOption(u"recursive"_s, u"Follow links depth-first, not level by level."_s);
    const QCommandLineOption noOthersOption(u"no-others"_s, u"Stay on the start page's host."_s);
    const QCommandLineOption minWidthOption(u"min-width"_s,
                                            u"Delete downloaded pictures narrower than W pixels (default 150; 0: "
                                            "keep all)."_s,
                                            u"W"_s);
    const QCommandLineOption minHeightOption(u"min-height"_s,
                                             u"Delete downloaded pictures lower than H pixels (default 150; 0: keep "
                                             "all)."_s,
                                             u"H"_s);
    const QCommandLineOption ignoreDblOption(u"ignore-dbl"_s,
                                             u"Skip a file whose name exists in DIR (default: number it)."_s);
    const QCommandLineOption acceptOption(u"accept"_s,
                                          u"File types that are listed, e.g. \"jpg,png,mp3\" (default: the "
                                          "settings' list)."_s,
                                          u"LIST"_s);
    const QCommandLineOption autoOption(u"auto"_s,
                                        u"File types that are downloaded (default: the picture types)."_s, u"LIST"_s);
    const QCommandLineOption excludeOption(u"exclude"_s,
                                           u"Do not follow page links containing TEXT (repeatable)."_s, u"TEXT"_s);
    const QCommandLineOption askOption(u"ask-passwords"_s,
                                       u"Ask for user name and password when a page needs them (terminal only)."_s);
    const QCommandLineOption reportOption(u"report"_s, u"Write the JSON report to FILE instead of stdout."_s,
                                          u"FILE"_s);
    const QCommandLineOption quietOption(u"quiet"_s, u"No progress on stderr."_s);
    const QCommandLineOption timeoutOption(
        u"timeout"_s,
        u"A download that receives nothing for SECONDS fails (default: the settings' value, 30; 0: never)."_s,
        u"SECONDS"_s);
    const QCommandLineOption maxSizeOption(
        u"max-file-size"_s, u"Abort downloads larger than SIZE bytes; k, M, G suffixes allowed (default: no limit)."_s,
        u"SIZE"_s);
    const QCommandLineOption caFileOption(
        u"ca-file"_s, u"Also trust the certificate authority in FILE (PEM) for https, besides the system's."_s,
        u"FILE"_s);
    const QCommandLineOption http11Option(u"http1.1"_s, u"Never use HTTP/2 (for comparisons)."_s);
    const QCommandLineOption allSizesOption(
        u"all-sizes"_s, u"Download every size of a picture (srcset candidates, src, lazy-loading attributes, the "
                        "sources of a picture element), not only the largest."_s);
    const QCommandLineOption refreshOption(
        u"refresh"_s, u"Ask the server whether files DIR received before have changed (If-None-Match, "
                      "If-Modified-Since) instead of skipping them."_s);
    const QCommandLineOption noArchiveOption(
        u"no-archive"_s, u"Neither read nor write DIR's download archive (.lumigrab-archive.sqlite)."_s);
    const QCommandLineOption noRobotsOption(u"no-robots"_s,
                                            u"Ignore robots.txt (default: honour it, with its Crawl-delay)."_s);
    const QCommandLineOption waitOption(
        u"wait"_s, u"Wait SECONDS (fractions allowed) between two requests to one host (default 0)."_s,
        u"SECONDS"_s);
    const QCommandLineOption randomWaitOption(u"random-wait"_s,
                                              u"Make each wait 0.5 to 1.5 times the --wait time."_s);
    const QCommandLineOption perHostOption(
        u"per-host"_s, u"At most N connections to one host at a time, 1 to 10 (default 4)."_s, u"N"_s);
    const QCommandLineOption retriesOption(
        u"retries"_s, u"Try a file or page again up to N times after a transient failure (default 3)."_s, u"N"_s);
    const QCommandLineOption cookiesOption(
        u"cookies"_s, u"Send the cookies of FILE (Netscape cookies.txt) where their domain and path allow."_s,
        u"FILE"_s);
    const QCommandLineOption userAgentOption(u"user-agent"_s, u"Send TEXT as the User-Agent."_s, u"TEXT"_s);
    const QCommandLineOption headerOption(
        u"header"_s, u"Send the header \"Name: value\" with every request (repeatable)."_s, u"HEADER"_s);
    parser.addOptions({listOption, outOption, depthOption, recursiveOption, noOthersOption, minWidthOption,
                       minHeightOption, ignoreDblOption, acceptOption, autoOption, excludeOption, askOption,
                       reportOption, quietOption, timeoutOption, maxSizeOption, caFileOption, http11Option,
                       allSizesOption, noRobotsOption, waitOption, randomWaitOption, perHostOption, retriesOption,
                       cookiesOption, userAgentOption, headerOption, refreshOption,
                       noArchiveOption});

    if (const auto done = Cli::Parse(parser, kName, args))
        return *done;

    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return Cli::UsageError(kName, u"only one URL can be given"_s);
    const QString url = positional.value(0);
    if (url.trimmed().isEmpty() && !parser.isSet(listOption))
        return Cli::UsageError(kName, u"give a URL or --list FILE"_s);
    if (!url.trimmed().isEmpty()) {
        QByteArray address = url.trimmed().toUtf8();
        QString why;
        if (!NormalizeHttpAddress(address, &why))
            return Cli::UsageError(kName, u"cannot harvest %1: %2"_s.arg(DisplayAddress(url.trimmed().toUtf8()), why));
    }
    if (!parser.isSet(outOption) || parser.value(outOption).isEmpty())
        return Cli::UsageError(kName, u"--out DIR is required"_s);

    TAppSettings settings; // the defaults; only the proxy and the transfer limits come from the store
    if (!ParseCount(parser, depthOption, settings.ScanDepth) || !ParseCount(parser, minWidthOption, settings.ImgMinWidth)
        || !ParseCount(parser, minHeightOption, settings.ImgMinHeight))
        return Cli::kExitUsage;
    settings.RecursiveScan = parser.isSet(recursiveOption);
    settings.AllowLinksToOthers = !parser.isSet(noOthersOption);
    settings.IgnoreDblFilenames = parser.isSet(ignoreDblOption);
    settings.AskForPasswords = parser.isSet(askOption);
    settings.AllSizes = parser.isSet(allSizesOption);
    if (parser.isSet(acceptOption))
        settings.AcceptFileExts = QString::fromUtf8(ExtensionList(parser.value(acceptOption)));
    if (parser.isSet(autoOption))
        settings.FastExts = QString::fromUtf8(ExtensionList(parser.value(autoOption)));
    const TAppSettings stored = ReadSettings(TSettingsStore());
    settings.Proxy = stored.Proxy;
    settings.TransferTimeout = stored.TransferTimeout;
    settings.MaxFileSize = stored.MaxFileSize;
    settings.Network = stored.Network;
    TNetworkOptions &net = settings.Network;
    net.UseArchive = net.UseArchive && !parser.isSet(noArchiveOption);
    net.Refresh = net.Refresh || parser.isSet(refreshOption);
    if (parser.isSet(noRobotsOption))
        net.Robots = false;
    if (parser.isSet(waitOption)) {
        bool ok = false;
        net.WaitSeconds = parser.value(waitOption).toDouble(&ok);
        if (!ok || net.WaitSeconds < 0 || net.WaitSeconds > TDownloadLimits::kMaxWaitSeconds)
            return Cli::UsageError(kName, u"--wait needs seconds from 0 to %1, not '%2'"_s.arg(
                                              TDownloadLimits::kMaxWaitSeconds).arg(parser.value(waitOption)));
    }
    if (parser.isSet(randomWaitOption))
        net.RandomWait = true;
    if (!ParseCount(parser, perHostOption, net.PerHost) || !ParseCount(parser, retriesOption, net.Retries))
        return Cli::kExitUsage;
    if (net.PerHost < 1 || net.PerHost > TDownloadLimits::kMaxPerHost)
        return Cli::UsageError(kName, u"--per-host needs a number from 1 to %1"_s.arg(TDownloadLimits::kMaxPerHost));
    net.Retries = qMin(net.Retries, TDownloadLimits::kMaxRetries);
    if (parser.isSet(userAgentOption)) {
        net.UserAgent = parser.value(userAgentOption);
        if (net.UserAgent.contains(u'\r') || net.UserAgent.contains(u'\n'))
            return Cli::UsageError(kName, u"--user-agent must not contain line breaks"_s);
    }
    for (const QString &line : parser.values(headerOption)) {
        QString why;
        const std::optional<QByteArray> header = CheckHeaderLine(line, &why);
        if (!header)
            return Cli::UsageError(kName, u"--header: "_s + why);
        settings.ExtraHeaders.append(*header);
    }
    if (parser.isSet(cookiesOption))
        net.CookieFile = QFileInfo(parser.value(cookiesOption)).absoluteFilePath();
    if (!net.CookieFile.isEmpty()) {
        // Checked before the run, so that a broken file is told here and not in the middle of it.
        const TCookieJar::TLoad load = TCookieJar::Load(net.CookieFile);
        if (!load.Jar) {
            Cli::PrintError(load.Error);
            return Cli::kExitRuntime;
        }
        if (!load.Warning.isEmpty())
            Cli::PrintError(load.Warning);
    }
    if (!ParseCount(parser, timeoutOption, settings.TransferTimeout))
        return Cli::kExitUsage;
    if (parser.isSet(maxSizeOption)) {
        settings.MaxFileSize = ParseSize(parser.value(maxSizeOption));
        if (settings.MaxFileSize < 0)
            return Cli::UsageError(kName, u"--max-file-size needs a size such as 500000, 64k or 10M, not '%1'"_s.arg(
                                              parser.value(maxSizeOption)));
    }
    settings.Http2 = !parser.isSet(http11Option);
    if (parser.isSet(caFileOption)) {
        const QFileInfo ca(parser.value(caFileOption));
        if (!ca.isFile() || !ca.isReadable()) {
            Cli::PrintError(u"cannot read the certificate file %1"_s.arg(parser.value(caFileOption)));
            return Cli::kExitRuntime;
        }
        settings.CaFile = ca.absoluteFilePath();
    }

    const QFileInfo outInfo(parser.value(outOption));
    if (!outInfo.isDir()) {
        Cli::PrintError(u"%1 is not a folder"_s.arg(parser.value(outOption)));
        return Cli::kExitRuntime;
    }
    const QString outDir = outInfo.absoluteFilePath();
    if (!DirectoryWritable(outDir)) {
        Cli::PrintError(u"cannot write into %1"_s.arg(outDir));
        return Cli::kExitRuntime;
    }
    const QString reportPath = parser.value(reportOption);
    if (!reportPath.isEmpty() && !DirectoryWritable(QFileInfo(reportPath).absolutePath())) {
        Cli::PrintError(u"cannot write the report into %1"_s.arg(QFileInfo(reportPath).absolutePath()));
        return Cli::kExitRuntime;
    }
    const QString listPath = parser.value(listOption);
    if (!listPath.isEmpty()) {
        QFile list(listPath);
        if (!list.open(QIODevice::ReadOnly) || QFileInfo(listPath).isDir()) {
            Cli::PrintError(u"cannot read the address list %1: %2"_s.arg(listPath, list.errorString()));
            return Cli::kExitRuntime;
        }
    }

    TTerminalPrompter prompter(settings.AskForPasswords);
    settings.DownloadDir = outDir;
    TSettings values(settings); // never written: the command line leaves the stored settings alone
    TFrUrlScan scan;
    scan.SetScanListOnly(true);
    scan.SetAgent("Lumigrab v1.20");
    scan.SetAutoLoadFiles(false);
    TDownloadQueue queue;
    QObject::connect(&queue, &TDownloadQueue::Notice, &queue, [](const QString &english, const QString &) { Cli::PrintError(english); });
    TRunControl run(&scan, &queue, &prompter);
    run.SetSettings(&values);
    run.SetExcludedList(parser.values(excludeOption));
    if (!url.trimmed().isEmpty())
        run.SetUrlText(url);
    else if (!run.NavItemBatchClick(listPath))
        return Cli::kExitRuntime;

    QJsonArray pages;
    int linksToGo = 0;
    int addresses = 0;
    int startPagesFetched = 0;
    bool anyUnreachable = false;
    QObject::connect(&run, &TRunControl::AddressScanned, &run, [&](const QString &address) {
        ++addresses;
        if (scan.StartStatus() == 200) {
            ++startPagesFetched;
        } else {
            anyUnreachable = anyUnreachable || !scan.StartAnswered();
            // The window draws "Error 500" over its tree; here the reason is told in words.
            const QString reason = scan.StartAnswered() ? u"Error "_s + scan.StartError() : scan.StartError();
            Cli::PrintError(DisplayAddress(address.toUtf8()) + u": "_s + reason);
        }
        AppendPages(scan, pages);
        linksToGo += scan.LinksToGo();
    });

    // Ctrl+C: stop as the Stop buttons do, end unfinished transfers (keeping
    // what they received for the next run), report.
    bool interrupted = false;
    std::unique_ptr<QSocketNotifier> sigintNotifier;
    struct sigaction previous[std::size(kStopSignals)] = {};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) == 0) {
        sigintNotifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(sigintNotifier.get(), &QSocketNotifier::activated, &run, [&] {
            char byte = 0;
            [[maybe_unused]] const ssize_t n = ::read(gSignalPipe[0], &byte, 1);
            if (interrupted)
                return;
            interrupted = true;
            prompter.SetInterrupted(true);
            scan.AbortFetch();
            run.BtnStopClick();
            run.BtnStopAutoClick();
            for (int i = 0; i < queue.Count(); ++i) {
                if (queue.Record(i).State == dsLoading)
                    queue.VTListDblClick(i); // aborts the transfer; a part that can be resumed stays
            }
        });
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND; // a second Ctrl+C ends the program at once
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
            sigaction(kStopSignals[i], &action, &previous[i]);
    }

    QTimer progress;
    const bool showProgress = !parser.isSet(quietOption) && Cli::StderrIsTerminal();
    const auto printProgress = [&] {
        int done = 0;
        for (const TLinkRec &link : scan.PageLinks())
            done += link.Done ? 1 : 0;
        std::fprintf(stderr, "\r\033[Kpages %d done, %d to go | files %d loaded, %d failed | %d running", done,
                     scan.LinksToGo(), queue.LoadedCount(), queue.DroppedCount(), queue.RunningCount());
        std::fflush(stderr);
    };
    if (showProgress) {
        QObject::connect(&progress, &QTimer::timeout, &run, printProgress);
        progress.start(250);
    }

    // The run ends when the crawl has ended and the downloader is off with
    // nothing running. A tick's end rule switches it off once nothing runs;
    // there is no need to wait a second for it.
    const auto checkEnd = [&] {
        if (run.RunActive())
            return;
        if (run.AutoDownloading() && queue.RunningCount() == 0)
            queue.TimerTimer();
        if (!run.AutoDownloading() && queue.RunningCount() == 0)
            QCoreApplication::quit();
    };
    // Rows change with every chunk received: one check waits at a time.
    bool checkPending = false;
    const auto checkSoon = [&] {
        if (checkPending)
            return;
        checkPending = true;
        QMetaObject::invokeMethod(
            &run,
            [&] {
                checkPending = false;
                checkEnd();
            },
            Qt::QueuedConnection);
    };
    QObject::connect(&run, &TRunControl::RunEnded, &run, checkSoon);
    QObject::connect(&run, &TRunControl::ControlsChanged, &run, checkSoon);
    QObject::connect(&queue, &TDownloadQueue::RowChanged, &run, checkSoon);
    run.BtnStartClick();
    checkSoon();
    QCoreApplication::exec();

    if (showProgress) {
        progress.stop();
        printProgress();
        std::fputs("\n", stderr);
    }
    if (sigintNotifier) {
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
            sigaction(kStopSignals[i], &previous[i], nullptr);
        sigintNotifier.reset();
        ::close(gSignalPipe[0]);
        ::close(gSignalPipe[1]);
    }

    const QJsonObject counters{{u"links"_s, pages.size()},
                               {u"linksToGo"_s, linksToGo},
                               {u"loaded"_s, queue.LoadedCount()},
                               {u"dropped"_s, queue.DroppedCount()}};
    const QJsonDocument report(QJsonObject{{u"pages"_s, pages}, {u"files"_s, Files(queue)}, {u"counters"_s, counters}});
    if (!Cli::WriteJson(report, reportPath))
        return Cli::kExitRuntime;
    if (interrupted)
        return kExitInterrupted;
    return RunExitStatus(addresses, startPagesFetched, anyUnreachable, queue);
}

const Cli::TCommandRegistrar kRegistrar({kName, u"harvest pictures and media of a web site into a folder"_s, Run});

} // namespace
