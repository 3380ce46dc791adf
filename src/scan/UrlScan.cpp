// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/UrlScan.h"

#include <QUrl>

#include "scan/LinkExtract.h"
#include "scan/PageFetch.h"
#include "util/AddressText.h"
#include "util/Cp1252.h"
#include "util/EventWait.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray kDefaultAgent = "LUMIGRAB URL-SCANNER"_ba;

// scheme://host:port of the address FetchPage will request, letter case folded.
QByteArray OriginOf(const QByteArray &url)
{
    QByteArray full = url;
    NormalizeHttpAddress(full);
    const QUrl parsed = RequestUrl(full);
    const QString scheme = parsed.scheme().toLower();
    const int port = parsed.port(scheme == u"https"_s ? 443 : 80);
    return (scheme + u"://"_s + parsed.host().toLower() + u':' + QString::number(port)).toUtf8();
}

} // namespace

TFrUrlScan::TFrUrlScan(QObject *parent)
    : QObject(parent), FTree(std::make_unique<TPageTreeModel>()), FFetcher(std::make_unique<TPageFetcher>())
{
    InitFrame();
}

TFrUrlScan::~TFrUrlScan() = default;

void TFrUrlScan::InitFrame()
{
    // The rows point into the link lists.
    FTree->Clear();
    FPageLinks.clear();
    FFileLinks.clear();
    FExcludedLinks.clear();
    FExcludedBytes.clear();
    FAcceptFileExts = kDefaultAcceptedExts;
    FDirectory.clear();
    FScanListOnly = false;
    FAgent = kDefaultAgent;
    FImgMinWidth = 100;
    FImgMinHeight = 100;
    FRecursiveScan = false;
    FScanDepth = 3;
    FAutoLoadFiles = true;
    FCheckExcludedLinks = false;
    FAllowLinksToOthers = true;
    FAskForPasswords = false;
    FIgnoreDblFilenames = true;
    FProxy = TProxySettings{};
}

TScanOptions TFrUrlScan::Options() const
{
    return TScanOptions{FRecursiveScan,      FScanDepth,       FImgMinWidth,       FImgMinHeight,
                        FAllowLinksToOthers, FAskForPasswords, FIgnoreDblFilenames};
}

void TFrUrlScan::SetOptions(const TScanOptions &options)
{
    SetRecursiveScan(options.RecursiveScan);
    SetScanDepth(options.ScanDepth);
    SetImgMinWidth(options.ImgMinWidth);
    SetImgMinHeight(options.ImgMinHeight);
    SetAllowLinksToOthers(options.AllowLinksToOthers);
    SetAskForPasswords(options.AskForPasswords);
    SetIgnoreDblFilenames(options.IgnoreDblFilenames);
}

void TFrUrlScan::SetDirectory(const QString &directory)
{
    if (FScanning)
        return;
    FDirectory = directory;
    if (!FDirectory.isEmpty() && !FDirectory.endsWith(u'/'))
        FDirectory += u'/';
}

void TFrUrlScan::SetExcludedLinks(const QStringList &links)
{
    FExcludedLinks = links;
    FExcludedBytes.clear();
    // Pages carry their addresses as raw bytes in either encoding.
    for (const QString &link : links) {
        if (link.isEmpty())
            continue;
        const QByteArray utf8 = link.toUtf8();
        const QByteArray cp1252 = EncodeCp1252(link);
        FExcludedBytes.push_back(utf8);
        if (cp1252 != utf8)
            FExcludedBytes.push_back(cp1252);
    }
}

void TFrUrlScan::SetCheckExcludedLinks(bool on)
{
    FCheckExcludedLinks = on;
}

void TFrUrlScan::StopScan()
{
    FStopRequested = true;
}

void TFrUrlScan::AbortFetch()
{
    FFetcher->Abort();
}

void TFrUrlScan::SetTransferOptions(const TTransferOptions &options)
{
    FFetcher->SetOptions(options);
}

void TFrUrlScan::ProcessMessages()
{
    EventWait::ProcessPending();
}

int TFrUrlScan::Fetch(QByteArray &url, const TCredentials &credentials, QByteArray &body)
{
    // Typed credentials go back only to the origin they were typed for.
    const TCredentials &given = credentials.User.isEmpty() ? FStartCredentials : credentials;
    const bool send = !given.User.isEmpty() && OriginOf(url) == given.Origin;
    if (FSilentHosts.Contains(url)) {
        body.clear();
        return TPageFetcher::kTimedOut;
    }
    const QByteArray asked = url;
    const int status = FFetcher->Fetch(url, send ? given.User : QString(), send ? given.Password : QString(), FProxy,
                                       kFetchDeadlineSeconds, FAgent, body);
    if (status == TPageFetcher::kTimedOut && !FFetcher->LastAnswered())
        FSilentHosts.Add(asked);
    return status;
}

QByteArray TFrUrlScan::TakeStartCredentials(const QByteArray &startUrl)
{
    const QByteArray url = AddressWithoutUserInfo(startUrl);
    FStartCredentials = TCredentials{};
    if (url.size() != startUrl.size()) {
        QByteArray full = startUrl;
        NormalizeHttpAddress(full);
        const QUrl parsed = RequestUrl(full);
        FStartCredentials = TCredentials{parsed.userName(QUrl::FullyDecoded), parsed.password(QUrl::FullyDecoded),
                                         OriginOf(url)};
    }
    Q_EMIT StartCredentials(FStartCredentials.User, FStartCredentials.Password, FStartCredentials.Origin);
    return url;
}

int TFrUrlScan::FetchWithPasswords(QByteArray &url, TCredentials &credentials, QByteArray &body)
{
    int status = Fetch(url, credentials, body);
    while (status == 401 && FAskForPasswords) {
        QString user;
        QString password;
        const bool confirmed = FAskPassword && FAskPassword(DecodeUtf8OrCp1252(url), user, password);
        credentials = TCredentials{user, password, OriginOf(url)};
        if (!confirmed)
            break;
        status = Fetch(url, credentials, body);
    }
    return status;
}

bool TFrUrlScan::IsExcluded(const QByteArray &url) const
{
    for (const QByteArray &text : FExcludedBytes) {
        if (url.contains(text))
            return true;
    }
    return false;
}

void TFrUrlScan::FilterPageLinks(TLinkList &list)
{
    bool any = false;
    std::vector<bool> keep(list.size(), true);
    for (std::size_t i = list.size(); i-- > 0;) {
        const QByteArray &url = list[i].Url;
        if (!FAllowLinksToOthers && UrlHost(url).toLower() != FStartHost)
            keep[i] = false;
        else if (FCheckExcludedLinks && IsExcluded(url))
            keep[i] = false;
        any = any || !keep[i];
    }
    if (!any)
        return;
    // Records cannot be taken out of a list, so the survivors move to a new one.
    TLinkList kept;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!keep[i])
            continue;
        const TLinkRec &old = list[i];
        TLinkRec *rec = AddUniqueLink(&kept, old.Url, old.Level - 1);
        rec->Done = old.Done;
        rec->Title = old.Title;
        rec->Node = old.Node;
    }
    list = std::move(kept);
}

void TFrUrlScan::UpdateCounters()
{
    int toGo = 0;
    for (const TLinkRec &link : FPageLinks) {
        if (!link.Done && link.Level <= FMaxLevel + 1)
            ++toGo;
    }
    FLinksToGo = toGo;
    int filesToGo = 0;
    for (const TLinkRec &link : FFileLinks) {
        if (!link.Done)
            ++filesToGo;
    }
    Q_EMIT OnProgress(int(FPageLinks.size()), int(FFileLinks.size()), FLinksToGo, filesToGo);
}

void TFrUrlScan::ScanUrl(const QByteArray &startUrl)
{
    Q_ASSERT(!FScanning);
    if (FScanning)
        return;
    FScanning = true;
    Q_EMIT ScanningChanged(true);

    FTree->Clear();
    FStopRequested = false;
    FPageLinks.clear();
    FFileLinks.clear();
    FCurrentLevel = 0;
    FMaxLevel = FScanDepth;
    FLinksToGo = 0;
    FStartHost.clear();
    if (!FAllowLinksToOthers)
        FStartHost = UrlHost(startUrl).toLower();
    FCredentials = TCredentials{};
    FSilentHosts.Clear();

    QByteArray url = TakeStartCredentials(startUrl);
    QByteArray body;
    int status = FetchWithPasswords(url, FCredentials, body);
    FStartStatus = status;
    FStartError = FFetcher->LastError();
    FStartAnswered = FFetcher->LastAnswered();

    if (status == 200) {
        TExtractResult page = ExtractLinks(body, url, FAcceptFileExts, 0);
        body.clear();
        FFileLinks = std::move(page.FileLinks);
        FPageLinks = std::move(page.PageLinks);
        FilterPageLinks(FPageLinks);
        for (const TLinkRec &file : FFileLinks)
            Q_EMIT OnNewImageLink(file.Url, url, page.Title);
        for (TLinkRec &link : FPageLinks)
            FTree->AddRow(TPageTreeModel::kNoNode, link);
        UpdateCounters();
        if (FRecursiveScan) {
            const std::size_t count = FPageLinks.size();
            for (std::size_t i = 0; i < count; ++i) {
                if (!FPageLinks[i].Done && FPageLinks[i].Level <= FMaxLevel)
                    ScanPageRecursive(i);
            }
        } else {
            ScanLevels();
        }
    } else if (status != 401) {
        FTree->ShowTransientText(u"Error %1"_s.arg(status));
    }

    UpdateCounters();
    FScanning = false;
    Q_EMIT ScanningChanged(false);
}

void TFrUrlScan::ScanLevels()
{
    std::size_t start = 0;
    TPageTreeModel::TNode previous = TPageTreeModel::kNoNode;
    for (;;) {
        ++FCurrentLevel;
        const std::size_t end = FPageLinks.size();
        for (std::size_t i = start; i < end; ++i) {
            ProcessMessages();
            if (FStopRequested)
                break;
            if (previous != TPageTreeModel::kNoNode)
                FTree->Collapse(previous);
            TLinkRec &entry = FPageLinks[i];
            const TPageTreeModel::TNode row = entry.Node;
            previous = row;

            QByteArray url = entry.Url;
            QByteArray body;
            const int status = FetchWithPasswords(url, FCredentials, body);
            if (status == 200) {
                TExtractResult page = ExtractLinks(body, url, FAcceptFileExts, FCurrentLevel);
                body.clear();
                FilterPageLinks(page.PageLinks);
                entry.Title = page.Title;
                for (const TLinkRec &link : page.PageLinks) {
                    if (TLinkRec *added = AddUniqueLink(&FPageLinks, link.Url, link.Level))
                        FTree->AddRow(row, *added);
                }
                FTree->Expand(row);
                FTree->RepaintRow(row);
                FTree->ScrollIntoView(row);
                for (const TLinkRec &file : page.FileLinks) {
                    AddUniqueLink(&FFileLinks, file.Url, file.Level);
                    Q_EMIT OnNewImageLink(file.Url, url, page.Title);
                }
                FTree->Select(row);
            }
            // FPageLinks may have grown; records keep their addresses.
            entry.Done = true;
            FTree->RepaintRow(row);
            UpdateCounters();
            ProcessMessages();
        }
        start = end;
        if (FCurrentLevel >= FMaxLevel || FLinksToGo == 0 || FStopRequested)
            break;
    }
}

void TFrUrlScan::ScanPageRecursive(std::size_t index)
{
    if (FStopRequested || FCurrentLevel == FMaxLevel)
        return;
    ++FCurrentLevel;

    TLinkRec &entry = FPageLinks[index];
    const TPageTreeModel::TNode row = entry.Node;
    FTree->Expand(row);
    FTree->RepaintRow(row);
    FTree->ScrollIntoView(row);
    FTree->Select(row);
    entry.Done = true;
    UpdateCounters();
    ProcessMessages();

    // Each page starts without credentials in this order.
    TCredentials credentials;
    QByteArray url = entry.Url;
    QByteArray body;
    const int status = FetchWithPasswords(url, credentials, body);
    if (status == 200) {
        TExtractResult page = ExtractLinks(body, url, FAcceptFileExts, FCurrentLevel);
        body.clear();
        FilterPageLinks(page.PageLinks);
        entry.Title = page.Title;
        for (const TLinkRec &file : page.FileLinks) {
            AddUniqueLink(&FFileLinks, file.Url, file.Level);
            Q_EMIT OnNewImageLink(file.Url, url, page.Title);
        }
        const std::size_t first = FPageLinks.size();
        for (const TLinkRec &link : page.PageLinks) {
            if (TLinkRec *added = AddUniqueLink(&FPageLinks, link.Url, link.Level))
                FTree->AddRow(row, *added);
        }
        FTree->Expand(row);
        FTree->RepaintRow(row);
        page = TExtractResult{};
        // Only the links this page added; deeper pages append their own behind them.
        const std::size_t last = FPageLinks.size();
        for (std::size_t j = first; j < last; ++j) {
            ScanPageRecursive(j);
            if (FStopRequested)
                break;
            ProcessMessages();
        }
    }
    --FCurrentLevel;
}

void TFrUrlScan::AddExcludedLink(const QString &text)
{
    QStringList links = FExcludedLinks;
    links.append(text);
    SetExcludedLinks(links);
    Q_EMIT OnNewExLink(text);
}
