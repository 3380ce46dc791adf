// SPDX-License-Identifier: GPL-3.0-or-later
// lumigrab-cli thumbs: a folder opened as the gallery opens it, scan and all.
#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/CliCommand.h"
#include "cli/ThumbJson.h"
#include "thumbs/ThumbList.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kName = u"thumbs"_s;

void DrawProgress(int percent)
{
    constexpr int kWidth = 40;
    const int filled = qBound(0, percent, 100) * kWidth / 100;
    const QByteArray bar = QByteArray(filled, '#') + QByteArray(kWidth - filled, '.');
    std::fprintf(stderr, "\r[%s] %3d%%", bar.constData(), percent);
    std::fflush(stderr);
}

int RunThumbs(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Opens DIR as the gallery does: fills its thumbnail list from DIR/Thumbs.Lib, scans the folder\n"
        "for new and changed files (making their thumbnails), closes the list (which writes and, when\n"
        "more than half of its records are deleted, packs Thumbs.Lib) and prints the entries in file\n"
        "name order as JSON: [{\"fileName\", \"fileSize\", \"kind\", \"picWidth\", \"picHeight\", \"origin\",\n"
        "\"headline\", \"caption\": [..], \"dateTaken\", \"country\", \"copyright\", \"orderIndex\",\n"
        "\"noPicture\"}]. Kinds: 1 picture, 2 sound, 3 video, 4 other."_s);
    parser.addPositionalArgument(u"DIR"_s, u"The folder."_s);
    const QCommandLineOption reportOption(u"report"_s, u"Write the JSON to FILE instead of stdout."_s, u"FILE"_s);
    const QCommandLineOption timingOption(
        u"timing"_s, u"Print to stderr how long filling from the cache, the scan and closing took."_s);
    parser.addOptions({reportOption, timingOption});

    if (const auto done = Cli::Parse(parser, kName, args))
        return *done;
    const QStringList dirs = parser.positionalArguments();
    if (dirs.size() != 1)
        return Cli::UsageError(kName, dirs.isEmpty() ? u"missing DIR"_s : u"only one DIR may be given"_s);
    const QString dir = dirs.first();
    if (!QFileInfo(dir).isDir()) {
        Cli::PrintError(u"%1 is not a folder"_s.arg(dir));
        return Cli::kExitRuntime;
    }

    QJsonArray entries;
    try {
        TThumbList list(false);
        list.FastResample = false;
        list.SetSortOrder(soFileName);
        const bool bar = Cli::StderrIsTerminal();
        if (bar)
            QObject::connect(&list, &TThumbList::OnProgress, &list, DrawProgress);
        QElapsedTimer clock;
        clock.start();
        list.OpenDirectory(QFileInfo(dir).absoluteFilePath(), true, nullptr, true);
        const qint64 openedNs = clock.nsecsElapsed();
        if (list.Scanning()) {
            // The scan hands its files over through the event loop.
            QObject::connect(&list, &TThumbList::OnScanEnded, &list, [] { QCoreApplication::quit(); });
            QCoreApplication::exec();
        }
        const qint64 scannedNs = clock.nsecsElapsed();
        if (bar)
            std::fputs("\n", stderr);
        for (int i = 0; i < list.Count(); ++i)
            entries.append(ThumbEntryJson(*list.Items(i)));
        const qint64 listedNs = clock.nsecsElapsed();
        list.Close();
        if (parser.isSet(timingOption)) {
            const qint64 closedNs = clock.nsecsElapsed();
            std::fprintf(stderr, "timing: open %.1f ms, scan %.1f ms, close %.1f ms (entries %d)\n", openedNs / 1e6,
                         (scannedNs - openedNs) / 1e6, (closedNs - listedNs) / 1e6, int(entries.size()));
        }
    } catch (const std::exception &e) {
        Cli::PrintError(u"%1: %2"_s.arg(dir, QString::fromLocal8Bit(e.what())));
        return Cli::kExitRuntime;
    }
    return Cli::WriteJson(QJsonDocument(entries), parser.value(reportOption)) ? Cli::kExitOk : Cli::kExitRuntime;
}

const Cli::TCommandRegistrar kRegistrar({kName, u"make and list the thumbnails of a folder"_s, RunThumbs});

} // namespace
