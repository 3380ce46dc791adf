// SPDX-License-Identifier: GPL-3.0-or-later
// lumigrab-cli links: what a scan would harvest from one saved HTML page.
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/CliCommand.h"
#include "scan/HttpTransfer.h"
#include "scan/LinkExtract.h"
#include "scan/UrlScan.h"
#include "util/Cp1252.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kName = u"links"_s;

QJsonArray ToJson(const TLinkList &list)
{
    QJsonArray out;
    for (const TLinkRec &rec : list)
        out.append(QJsonObject{{u"url"_s, DecodeUtf8OrCp1252(rec.Url)}, {u"level"_s, rec.Level}});
    return out;
}

int RunLinks(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Prints the title, page links and file links that a scan finds in one saved HTML page, as if\n"
        "the page had been fetched from PAGE_URL (relative links are resolved against it). Output is\n"
        "JSON on stdout: {\"title\", \"pages\": [{\"url\", \"level\"}], \"files\": [{\"url\", \"level\"}]},\n"
        "links in order of first appearance. Bytes that are not UTF-8 are read as Windows-1252."_s);
    parser.addPositionalArgument(u"FILE"_s, u"The saved HTML page."_s);
    const QCommandLineOption urlOption(u"url"_s, u"Address the page was fetched from (required)."_s,
                                       u"PAGE_URL"_s);
    const QCommandLineOption extsOption(
        u"exts"_s,
        u"Accepted file types, semicolon-framed, e.g. \";jpg;png;\". An empty LIST selects the built-in "
        "list. Default: %1"_s.arg(QLatin1StringView(kDefaultAcceptedExts)),
        u"LIST"_s);
    const QCommandLineOption levelOption(
        u"level"_s, u"Crawl level of the page, 0 to 100; links get LEVEL + 1. Default: 0."_s, u"N"_s, u"0"_s);
    const QCommandLineOption allSizesOption(
        u"all-sizes"_s, u"Every size of a picture (srcset candidates, src, lazy-loading attributes, the sources of a "
                        "picture element), not only the largest."_s);
    parser.addOptions({urlOption, extsOption, levelOption, allSizesOption});

    if (const auto done = Cli::Parse(parser, kName, args))
        return *done;

    const QStringList files = parser.positionalArguments();
    if (files.isEmpty())
        return Cli::UsageError(kName, u"missing FILE"_s);
    if (files.size() > 1)
        return Cli::UsageError(kName, u"only one FILE may be given"_s);
    if (!parser.isSet(urlOption))
        return Cli::UsageError(kName, u"missing --url PAGE_URL"_s);
    QByteArray pageUrl = parser.value(urlOption).toUtf8();
    if (pageUrl.isEmpty())
        return Cli::UsageError(kName, u"--url must not be empty"_s);
    // As a fetch would have it: "http://" in front of an address without a scheme.
    QString why;
    if (!NormalizeHttpAddress(pageUrl, &why))
        return Cli::UsageError(kName, u"--url %1: %2"_s.arg(DisplayAddress(parser.value(urlOption).toUtf8()), why));
    bool levelOk = false;
    int level = parser.value(levelOption).toInt(&levelOk);
    if (!levelOk || level < 0)
        return Cli::UsageError(kName, u"--level needs a whole number of 0 or more, not '%1'"_s.arg(parser.value(levelOption)));
    level = qMin(level, TFrUrlScan::kMaxScanDepth); // a crawl never goes deeper
    const QByteArray exts =
        parser.isSet(extsOption) ? parser.value(extsOption).toUtf8() : QByteArray(kDefaultAcceptedExts);

    const QString path = files.first();
    if (QFileInfo(path).isDir()) {
        Cli::PrintError(u"%1 is a folder, not a file"_s.arg(path));
        return Cli::kExitRuntime;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Cli::PrintError(u"cannot read %1: %2"_s.arg(path, file.errorString()));
        return Cli::kExitRuntime;
    }
    const QByteArray page = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        Cli::PrintError(u"cannot read %1: %2"_s.arg(path, file.errorString()));
        return Cli::kExitRuntime;
    }

    const TExtractResult result = ExtractLinks(page, pageUrl, exts, level, {parser.isSet(allSizesOption)});
    const QJsonObject root{
        {u"title"_s, DecodeUtf8OrCp1252(result.Title)},
        {u"pages"_s, ToJson(result.PageLinks)},
        {u"files"_s, ToJson(result.FileLinks)},
    };
    return Cli::WriteJson(QJsonDocument(root), {}) ? Cli::kExitOk : Cli::kExitRuntime;
}

const Cli::TCommandRegistrar kRegistrar({kName, u"list the links a scan finds in a saved HTML page"_s, RunLinks});

} // namespace
