// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/UrlScan.h"

#include <limits>

#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include "lang/Babylon.h"
#include "scan/HostGate.h"
#include "scan/LinkExtract.h"
#include "scan/PageFetch.h"
#include "scan/TransferText.h"
#include "util/AddressText.h"
#include "util/Cp1252.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray kDefaultAgent = "LUMIGRAB URL-SCANNER"_ba;

// scheme://host:port of the address a fetch will request, letter case folded.
QByteArray OriginOf(const QByteArray &url)
{
    return RequestOrigin(url);
}

} // namespace

TFrUrlScan::TFrUrlScan(QObject *parent)
    : QObject(parent), FTree(std::make_unique<TPageTreeModel>()), FFetcher(std::make_unique<TPageFetcher>()),
      FGate(std::make_unique<THostGate>())
{
    connect(FFetcher.get(), &TPageFetcher::Finished, this, &TFrUrlScan::FetchFinished);
    connect(FGate.get(), &THostGate::Ready, this, &TFrUrlScan::GateReady);
    FGateTimer.setSingleShot(true);
    FGateTimer.setTimerType(Qt::PreciseTimer); // never before a host's wait is over
    connect(&FGateTimer, &QTimer::timeout, this, &TFrUrlScan::GateReady);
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
    FAllSizes = false;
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
    if (FGateWaiting) {
        // A host may have asked for minutes of quiet; the page is given up.
        FGateWaiting = false;
        FGateTimer.stop();
        QTimer::singleShot(0, this, [this, generation = FGeneration] {
            if (generation == FGeneration && FStep != TStep::Idle)
                PageDone(TPageFetcher::kNoResponse, {});
        });
    }
}

void TFrUrlScan::AbortFetch()
{
    if (FGateWaiting)
        StopScan();
    FFetcher->Abort();
}

void TFrUrlScan::SetRequestExtras(std::shared_ptr<TCookieJar> cookies, const QList<QByteArray> &headers)
{
    FFetcher->SetExtras(std::move(cookies), headers);
}

void TFrUrlScan::GateReady()
{
    if (FBackingOff && FGateTimer.isActive())
        return;
    if (FGateWaiting && FStep != TStep::Idle)
        StartFetch();
}

void TFrUrlScan::SetTransferOptions(const TTransferOptions &options)
{
    FFetcher->SetOptions(options);
}

void TFrUrlScan::StartFetch()
{
    // Typed credentials go back only to the origin they were typed for.
    const TCredentials &typed = *FCredentialsInUse;
    const TCredentials &credentials = typed.User.isEmpty() ? FStartCredentials : typed;
    const bool send = !credentials.User.isEmpty() && OriginOf(FFetchUrl) == credentials.Origin;
    const auto failSilent = [this] {
        // The host let an earlier request time out without a word: it is not
        // asked again; the page fails as timed out, from the event loop.
        QTimer::singleShot(0, this, [this, generation = FGeneration] {
            if (generation == FGeneration && FStep != TStep::Idle)
                PageDone(TPageFetcher::kTimedOut, {});
        });
    };
    if (FSilentHosts.Contains(FFetchUrl)) {
        failSilent();
        return;
    }
    FBackingOff = false;
    const QByteArray origin = OriginOf(FFetchUrl);
    const THostGate::TAnswer answer = FGate->Ask(origin, FFetchUrl, THostGate::TKind::Page);
    if (answer.Verdict == THostGate::TVerdict::Silent) {
        FGateWaiting = false;
        FGateTimer.stop();
        FSilentHosts.Add(FFetchUrl);
        failSilent();
        return;
    }
    FGateWaiting = answer.Verdict == THostGate::TVerdict::Wait;
    if (FGateWaiting) {
        if (answer.WaitMs >= 0)
            FGateTimer.start(int(qMin<qint64>(answer.WaitMs, std::numeric_limits<int>::max())));
        return;
    }
    FGateTimer.stop();
    if (answer.Verdict == THostGate::TVerdict::Disallowed) {
        QTimer::singleShot(0, this, [this, generation = FGeneration] {
            if (generation == FGeneration && FStep != TStep::Idle)
                PageDone(kRobotsDisallowed, {});
        });
        return;
    }
    FGate->Started(origin, THostGate::TKind::Page);
    FFetchOrigin = origin;
    FFetchAsked = FFetchUrl;
    FFetcher->Start(FFetchUrl, send ? credentials.User : QString(), send ? credentials.Password : QString(), FProxy,
                    kFetchDeadlineSeconds, FAgent);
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

void TFrUrlScan::FetchFinished()
{
    if (FStep == TStep::Idle)
        return;
    FGate->Finished(FFetchOrigin, THostGate::TKind::Page);
    const int status = FFetcher->Status();
    if (FFetcher->LastAnswered()) {
        if (status == 429 || status == 503)
            FGate->Throttled(FFetchOrigin, FFetcher->RetryAfter());
        else
            FGate->Answered(FFetchOrigin);
    }
    if (RetryLater(status))
        return;
    FAttempts = 0;
    FFetchUrl = FFetcher->Url();
    if (status == TPageFetcher::kTimedOut && !FFetcher->LastAnswered())
        FSilentHosts.Add(FFetchAsked);
    if (status == 401 && FAskForPasswords) {
        QString user;
        QString password;
        const bool confirmed = FAskPassword && FAskPassword(DecodeUtf8OrCp1252(FFetchUrl), user, password);
        *FCredentialsInUse = TCredentials{user, password, OriginOf(FFetchUrl)};
        if (confirmed) {
            StartFetch();
            return;
        }
    }
    PageDone(status, FFetcher->TakeBody());
}

bool TFrUrlScan::RetryLater(int status)
{
    const bool silent = status == TPageFetcher::kTimedOut && !FFetcher->LastAnswered();
    const bool transient = FFetcher->LastAnswered() ? IsTransientStatus(status)
                                                    : !silent && IsTransientError(FFetcher->Failure());
    if (!transient || FStopRequested || FAttempts >= FRetries)
        return false;
    ++FAttempts;
    // FFetchUrl is still the address asked for; a redirect is followed again.
    const TPolitenessOptions &options = FGate->Options();
    const qint64 wait = BackoffMs(FAttempts, options.BackoffMs, 0.5 + QRandomGenerator::global()->generateDouble(),
                                  options.RetryAfterCapMs);
    FGateWaiting = true;
    FBackingOff = true;
    FGateTimer.start(int(wait));
    return true;
}

void TFrUrlScan::PageDone(int status, QByteArray body)
{
    FGateWaiting = false;
    switch (FStep) {
    case TStep::StartPage:
        StartPageDone(status, std::move(body));
        break;
    case TStep::LevelPage:
        LevelPageDone(status, std::move(body));
        break;
    case TStep::DepthPage:
        DepthPageDone(status, std::move(body));
        break;
    case TStep::Idle:
        break;
    }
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
        rec->RobotsSkipped = old.RobotsSkipped;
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
    if (FScanning)
        return;
    FScanning = true;
    Q_EMIT ScanningChanged(true);

    FTree->Clear();
    FStopRequested = false;
    FPageLinks.clear();
    FFileLinks.clear();
    FFrames.clear();
    FCurrentLevel = 0;
    FMaxLevel = FScanDepth;
    FLinksToGo = 0;
    FPreviousRow = TPageTreeModel::kNoNode;
    FStartHost.clear();
    if (!FAllowLinksToOthers)
        FStartHost = UrlHost(startUrl).toLower();
    FCredentials = TCredentials{};
    FCredentialsInUse = &FCredentials;
    FSilentHosts.Clear();
    FGateWaiting = false;
    FGateTimer.stop();
    FAttempts = 0;
    ++FGeneration;

    FFetchUrl = TakeStartCredentials(startUrl);
    FGate->SetCrawling(true);
    FStep = TStep::StartPage;
    StartFetch();
}

void TFrUrlScan::StartPageDone(int status, QByteArray body)
{
    FStartStatus = status;
    FStartError = FFetcher->LastError();
    FStartAnswered = FFetcher->LastAnswered();

    if (status == 200) {
        TExtractResult page = ExtractLinks(body, FFetchUrl, FAcceptFileExts, 0, {FAllSizes});
        body.clear();
        FFileLinks = std::move(page.FileLinks);
        FPageLinks = std::move(page.PageLinks);
        FilterPageLinks(FPageLinks);
        for (const TLinkRec &file : FFileLinks)
            Q_EMIT OnNewImageLink(file.Url, FFetchUrl, page.Title);
        for (TLinkRec &link : FPageLinks)
            FTree->AddRow(TPageTreeModel::kNoNode, link);
        UpdateCounters();
        if (FRecursiveScan) {
            FFrames.push_back(TFrame{0, FPageLinks.size(), true});
            NextDepthPage();
        } else {
            ++FCurrentLevel;
            FLevelStart = 0;
            FLevelEnd = FPageLinks.size();
            FPageIndex = 0;
            NextLevelPage();
        }
        return;
    }
    if (status == kRobotsDisallowed) {
        FStartAnswered = false;
        FStartError = QString::fromLatin1(THostGate::kDisallowedReason);
        FTree->ShowTransientText(GetText(u"SkippedRobots"_s, u"übersprungen: robots.txt verbietet es"_s));
    } else if (status != 401) {
        // An answer shows its status; no answer shows why, in words.
        FTree->ShowTransientText(FStartAnswered ? u"Error %1"_s.arg(status) : TransferFailureText(FFetcher->Failure()));
    }
    Finish();
}

void TFrUrlScan::Finish()
{
    UpdateCounters();
    FStep = TStep::Idle;
    FScanning = false;
    FGate->SetCrawling(false);
    Q_EMIT ScanningChanged(false);
    Q_EMIT ScanFinished();
}

void TFrUrlScan::NextLevelPage()
{
    for (;;) {
        if (FPageIndex < FLevelEnd && !FStopRequested) {
            if (FPreviousRow != TPageTreeModel::kNoNode)
                FTree->Collapse(FPreviousRow);
            const TLinkRec &entry = FPageLinks[FPageIndex];
            FPreviousRow = entry.Node;
            FFetchUrl = entry.Url;
            FStep = TStep::LevelPage;
            StartFetch();
            return;
        }
        FLevelStart = FLevelEnd;
        if (FCurrentLevel >= FMaxLevel || FLinksToGo == 0 || FStopRequested) {
            Finish();
            return;
        }
        ++FCurrentLevel;
        FLevelEnd = FPageLinks.size();
        FPageIndex = FLevelStart;
    }
}

void TFrUrlScan::LevelPageDone(int status, QByteArray body)
{
    TLinkRec &entry = FPageLinks[FPageIndex];
    const TPageTreeModel::TNode row = entry.Node;
    if (status == 200) {
        TExtractResult page = ExtractLinks(body, FFetchUrl, FAcceptFileExts, FCurrentLevel, {FAllSizes});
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
            Q_EMIT OnNewImageLink(file.Url, FFetchUrl, page.Title);
        }
        FTree->Select(row);
    }
    // FPageLinks may have grown; records keep their addresses.
    entry.Done = true;
    entry.RobotsSkipped = status == kRobotsDisallowed;
    FTree->RepaintRow(row);
    UpdateCounters();
    ++FPageIndex;
    NextLevelPage();
}

void TFrUrlScan::NextDepthPage()
{
    while (!FFrames.empty()) {
        TFrame &frame = FFrames.back();
        if (frame.Next >= frame.End || FStopRequested) {
            // The links of a page are done, and with them the page's level.
            if (!frame.StartLinks)
                --FCurrentLevel;
            FFrames.pop_back();
            continue;
        }
        const std::size_t index = frame.Next++;
        TLinkRec &entry = FPageLinks[index];
        if (frame.StartLinks && (entry.Done || entry.Level > FMaxLevel))
            continue;
        if (FCurrentLevel == FMaxLevel)
            continue;
        ++FCurrentLevel;
        const TPageTreeModel::TNode row = entry.Node;
        FTree->Expand(row);
        FTree->RepaintRow(row);
        FTree->ScrollIntoView(row);
        FTree->Select(row);
        entry.Done = true;
        UpdateCounters();

        // Each page starts without credentials in this order.
        FPageCredentials = TCredentials{};
        FCredentialsInUse = &FPageCredentials;
        FPageIndex = index;
        FFetchUrl = entry.Url;
        FStep = TStep::DepthPage;
        StartFetch();
        return;
    }
    Finish();
}

void TFrUrlScan::DepthPageDone(int status, QByteArray body)
{
    const TPageTreeModel::TNode row = FPageLinks[FPageIndex].Node;
    if (status != 200) {
        if (status == kRobotsDisallowed) {
            FPageLinks[FPageIndex].RobotsSkipped = true;
            FTree->RepaintRow(row);
        }
        --FCurrentLevel;
        NextDepthPage();
        return;
    }
    TExtractResult page = ExtractLinks(body, FFetchUrl, FAcceptFileExts, FCurrentLevel, {FAllSizes});
    body.clear();
    FilterPageLinks(page.PageLinks);
    FPageLinks[FPageIndex].Title = page.Title;
    for (const TLinkRec &file : page.FileLinks) {
        AddUniqueLink(&FFileLinks, file.Url, file.Level);
        Q_EMIT OnNewImageLink(file.Url, FFetchUrl, page.Title);
    }
    const std::size_t first = FPageLinks.size();
    for (const TLinkRec &link : page.PageLinks) {
        if (TLinkRec *added = AddUniqueLink(&FPageLinks, link.Url, link.Level))
            FTree->AddRow(row, *added);
    }
    FTree->Expand(row);
    FTree->RepaintRow(row);
    // Only the links this page added; deeper pages append their own behind them.
    FFrames.push_back(TFrame{first, FPageLinks.size(), false});
    NextDepthPage();
}

void TFrUrlScan::AddExcludedLink(const QString &text)
{
    QStringList links = FExcludedLinks;
    links.append(text);
    SetExcludedLinks(links);
    Q_EMIT OnNewExLink(text);
}
