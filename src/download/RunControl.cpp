// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/RunControl.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "app/Prompter.h"
#include "app/Settings.h"
#include "lang/Babylon.h"
#include "scan/CookieJar.h"
#include "scan/HostGate.h"
#include "scan/UrlScan.h"
#include "scan/UrlUtils.h"
#include "util/Cp1252.h"
#include "util/TextUtils.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// True for empty text and for text made only of spaces (U+0020); a tab or line break counts as
// content, so "\t" would still be scanned as an address.
bool IsBlank(const QString &text)
{
    for (const QChar c : text) {
        if (c != u' ')
            return false;
    }
    return true;
}

// One address per line, each read as UTF-8, else Windows-1252.
QStringList AddressLines(const QByteArray &bytes)
{
    QStringList lines;
    // Each line is decoded on its own, so one list may mix UTF-8 and Windows-1252 lines; every
    // line SplitLines yields becomes an entry, and blank ones are not filtered here.
    for (const QByteArray &line : SplitLines(bytes))
        lines.append(DecodeUtf8OrCp1252(line));
    return lines;
}

} // namespace

// The queue gets this object as owner and the scan's host gate, so crawl and downloads share one
// politeness state; password requests go to FPrompter and count as refused when there is none.
TRunControl::TRunControl(TFrUrlScan *scan, TDownloadQueue *queue, IPrompter *prompter, QObject *parent)
    : QObject(parent), FScan(scan), FQueue(queue), FPrompter(prompter)
{
    FQueue->SetOwner(this);
    FQueue->SetHostGate(&FScan->HostGate());
    FScan->SetPasswordAsker([this](const QString &url, QString &user, QString &password) {
        return FPrompter && FPrompter->AskPassword(url, user, password);
    });
    // Kept as a handle because the destructor disconnects it by hand: the receiver is FQueue, not
    // this, so the connection would not end when this object is destroyed.
    FNewImageLink = connect(FScan, &TFrUrlScan::OnNewImageLink, FQueue, &TDownloadQueue::FrUrlScanNewImageLink);
    connect(FScan, &TFrUrlScan::ScanFinished, this, &TRunControl::ScanFinished);
    connect(FScan, &TFrUrlScan::OnNewExLink, this, &TRunControl::FrUrlScanNewExLink);
    connect(FScan, &TFrUrlScan::StartCredentials, FQueue, &TDownloadQueue::SetCredentials);
    // A file found while a slot is free starts right away instead of at the
    // next tick; the tick (and its rules) runs a moment early.
    connect(FQueue, &TDownloadQueue::RowAdded, this, [this](int index) {
        const TDownloadState state = FQueue->Record(index).State;
        // FTickPending folds a burst of added rows into one queued tick: a page that yields 50
        // links schedules a single tick. Rows that are not waiting, or a queue already running
        // kSlotCount transfers, need no early tick.
        if (FTickPending || !autoDownloading || closing || (state != dsWaiting && state != dsImmediate) ||
            FQueue->RunningCount() >= TDownloadQueue::kSlotCount)
            return;
        FTickPending = true;
        QTimer::singleShot(0, this, [this] {
            FTickPending = false;
            // Checked again because Stop, Auto-Stop or closing may come between the row being
            // added and this queued call.
            if (autoDownloading && !closing && FQueue->TimerEnabled())
                FQueue->TimerTimer();
        });
    });
}

TRunControl::~TRunControl()
{
    // Only a run in progress has a crawl and page fetch to end; afterwards the queue's owner and
    // the scan's password asker, whose lambda captures this, are cleared.
    if (FRunActive) {
        FScan->StopScan();
        FScan->AbortFetch();
    }
    disconnect(FNewImageLink);
    disconnect(FSettingsChanged);
    FQueue->SetOwner(nullptr);
    FScan->SetPasswordAsker({});
}

// A cookie file that fails to load stops the start (false, after a message); a warning is kept and
// announced but the start goes on. With no cookie file the jar stays null, replacing any jar from
// an earlier run.
bool TRunControl::LoadCookies()
{
    FCookieWarning.clear();
    std::shared_ptr<TCookieJar> jar;
    if (!FCookieFile.isEmpty()) {
        TCookieJar::TLoad load = TCookieJar::Load(FCookieFile);
        if (!load.Jar) {
            if (FPrompter)
                FPrompter->Message(GetText(u"Error"_s, u"Fehler"_s), load.Error, IPrompter::Icon::Error,
                                   IPrompter::Buttons::Ok);
            return false;
        }
        FCookieWarning = load.Warning;
        if (!load.Warning.isEmpty())
            Q_EMIT Notice(load.Warning, load.WarningText);
        jar = std::move(load.Jar);
    }
    FScan->SetRequestExtras(jar, FExtraHeaders);
    FQueue->SetRequestExtras(jar, FExtraHeaders);
    // The robots.txt request template is built once, here, from the current agent, proxy and
    // transfer options; later changes to these reach it only at the next start.
    FScan->HostGate().SetRequestTemplate([&] {
        THttpRequest robots;
        robots.Agent = FScan->Agent();
        robots.Proxy = FProxy;
        robots.Options = FQueue->TransferOptions();
        robots.Cookies = jar;
        robots.ExtraHeaders = FExtraHeaders;
        return robots;
    }());
    return true;
}

bool TRunControl::CheckTarget(const QString &target)
{
    const QFileInfo info(target);
    // Only a non-empty, existing, writable folder passes; every other case shows a message and
    // returns false.
    if (!target.isEmpty() && info.isDir() && info.isWritable())
        return true;
    const QString text =
        target.isEmpty()
            ? GetText(u"NoTargetDir"_s,
                      u"Es ist kein Download-Ziel gewählt.\\nBitte wählen Sie unter \"Download-Ziel\" einen Ordner."_s)
            : GetText(
                  u"TargetDirError"_s,
                  u"Das Download-Ziel \"%s\" ist kein beschreibbarer Ordner.\\nBitte wählen Sie unter \"Download-Ziel\" einen vorhandenen Ordner."_s)
                  .replace(u"%s"_s, target);
    if (FPrompter)
        FPrompter->Message(GetText(u"Error"_s, u"Fehler"_s), text, IPrompter::Icon::Error, IPrompter::Buttons::Ok);
    return false;
}

void TRunControl::SetUrlText(const QString &text)
{
    // Emits only when the text differs, so setting the same text again sends no signal.
    if (FUrlText == text)
        return;
    FUrlText = text;
    Q_EMIT UrlTextChanged(FUrlText);
}

void TRunControl::SetMRUList(const QStringList &list)
{
    FMRUList.SetItems(list);
    Q_EMIT MRUListChanged(FMRUList.Items());
}

void TRunControl::SetBatchProgressText(const QString &text)
{
    FBatchProgressText = text;
    Q_EMIT BatchProgressChanged(text);
}

void TRunControl::AddToHistory(const QString &url)
{
    FMRUList.Add(url);
    Q_EMIT MRUListChanged(FMRUList.Items());
    // Without a settings object the history lives only in FMRUList for this session.
    if (FSettings)
        FSettings->Change([this](TAppSettings &values) { values.MRUList = FMRUList.Items(); });
}

void TRunControl::SetSettings(TSettings *settings)
{
    // Disconnected first so that only one settings object drives ApplySettings; a null pointer
    // just detaches and keeps the values already applied.
    disconnect(FSettingsChanged);
    FSettings = settings;
    if (!FSettings)
        return;
    FSettingsChanged = connect(FSettings, &TSettings::Changed, this, &TRunControl::ApplySettings);
    ApplySettings();
}

void TRunControl::ApplySettings()
{
    const TAppSettings &s = FSettings->Values();
    FScan->SetOptions(ScanOptionsOf(s));
    FScan->SetAcceptFileExts(s.AcceptFileExts.toUtf8());
    FScan->SetAllSizes(s.AllSizes);
    FQueue->SetFastExts(s.FastExts.toUtf8());
    TTransferOptions transfer;
    transfer.StallSeconds = s.TransferTimeout;
    transfer.MaxFileSize = s.MaxFileSize;
    transfer.CaFile = s.CaFile;
    transfer.Http2 = s.Http2;
    FScan->SetTransferOptions(transfer);
    FQueue->SetTransferOptions(transfer);
    FQueue->SetPartMaxAgeDays(s.Network.PartMaxAgeDays);
    FQueue->SetArchiveEnabled(s.Network.UseArchive);
    FQueue->SetRefresh(s.Network.Refresh);
    const TNetworkOptions &net = s.Network;
    TPolitenessOptions polite = FScan->HostGate().Options();
    polite.Robots = net.Robots;
    polite.PerHost = net.PerHost;
    // Rounded to the nearest millisecond: 1.2345 s gives 1234.5 + 0.5, so 1235 ms. The caps are
    // whole seconds times 1000.
    polite.WaitMs = int(net.WaitSeconds * 1000.0 + 0.5);
    polite.RandomWait = net.RandomWait;
    polite.Retries = net.Retries;
    polite.RetryAfterCapMs = net.RetryAfterCap * 1000;
    polite.CrawlDelayCapMs = net.CrawlDelayCap * 1000;
    FScan->HostGate().SetOptions(polite);
    FScan->SetRetries(net.Retries);
    // An empty agent leaves the scan's current agent in place, while the queue is given the value
    // even when empty.
    if (!net.UserAgent.isEmpty())
        FScan->SetAgent(net.UserAgent.toUtf8());
    FQueue->SetAgent(net.UserAgent.toUtf8());
    // Cookie file, headers and proxy are only stored here; they take effect at the next start
    // through LoadCookies and BtnStartClick.
    FCookieFile = net.CookieFile;
    FExtraHeaders = s.ExtraHeaders;
    FProxy = s.Proxy;
    FDownloadDir = s.DownloadDir;
    // Compared first, so settings that already hold this list, as after AddToHistory stores it, do
    // not emit MRUListChanged again.
    if (FMRUList.Items() != s.MRUList)
        SetMRUList(s.MRUList);
}

void TRunControl::BtnStartClick()
{
    // FDownloadDir wins; only when it is empty is the gallery folder callback asked. Both checks
    // run before FRunActive is set, so a refused start changes nothing.
    if (FRunActive || closing)
        return;
    const QString galleryFolder = FDownloadDir.isEmpty() && FGalleryFolder ? FGalleryFolder() : QString();
    const QString target = FDownloadDir.isEmpty() ? galleryFolder : FDownloadDir;
    if (!CheckTarget(target) || !LoadCookies())
        return;
    FRunActive = true;
    FScan->SetDirectory(target);

    FUrlBoxEnabled = false;
    FStartEnabled = false;
    Changed();

    // The downloads of the previous run end here; ClearFileList aborts the running ones.
    if (autoDownloading)
        BtnStopAutoClick();

    FQueue->ClearFileList();
    FQueue->ResetCounters();
    FQueue->SetDirectory(FScan->Directory());
    FQueue->SetIgnoreDblFilenames(FScan->IgnoreDblFilenames());
    FQueue->SetImgMinWidth(FScan->ImgMinWidth());
    FQueue->SetImgMinHeight(FScan->ImgMinHeight());
    FQueue->SetProxy(FProxy);

    // robots.txt and host pauses are learnt afresh in each run.
    FScan->HostGate().Clear();

    FScan->SetExcludedLinks(FExcludedList);
    FScan->SetCheckExcludedLinks(true);
    FScan->SetProxy(FProxy);

    FAddress = FUrlText;
    batchRunning = false;
    FBatch = false;
    FStopEnabled = true;
    FStopAutoVisible = false;
    Changed();

    // An address of spaces only, with a loaded list, starts a batch at index 0; with neither, the
    // run ends at once.
    if (!IsBlank(FAddress)) {
        SetBatchProgressText(QString());
        AddToHistory(FAddress);
        autoDownloading = true;
        StartScan();
    } else if (!FUrlList.isEmpty()) {
        batchRunning = true;
        FBatch = true;
        FBatchIndex = 0;
        NextBatchAddress();
    } else {
        EndRun();
    }
}

void TRunControl::NextBatchAddress()
{
    // The progress counts from one: index 0 of a 3-line list shows as the first of 3. An index
    // past the end scans an empty address.
    const qsizetype count = FUrlList.size();
    SetBatchProgressText(
        FormatCounts(GetText(u"UrlBatchProgress"_s, u"URL %d von %d"_s), int(FBatchIndex + 1), int(count)));
    // Entries are read by position: the list cannot change while a batch runs.
    FAddress = FBatchIndex < FUrlList.size() ? FUrlList.at(FBatchIndex) : QString();
    // StartScan scans FUrlText, so the text must be set before it is called.
    SetUrlText(FAddress);
    autoDownloading = !closing;
    StartScan();
}

void TRunControl::ScanFinished()
{
    // Ignored once EndRun has cleared FRunActive, for a scan that finishes late.
    if (!FRunActive)
        return;
    Q_EMIT AddressScanned(FAddress);
    if (FBatch) {
        // Clearing batchRunning (Stop answered Yes) makes the current address the last one.
        if (batchRunning && ++FBatchIndex < FUrlList.size()) {
            NextBatchAddress();
            return;
        }
        SetUrlText(QString());
        batchRunning = false;
    }
    EndRun();
}

// autoDownloading is left as it is, so queued downloads go on after the crawl ends.
void TRunControl::EndRun()
{
    scanning = false;
    FRunActive = false;
    // The texts excluded during the run are in FExcludedList already (and
    // edits made in the dialog meanwhile stay).
    if (!closing) {
        FUrlBoxEnabled = true;
        FStartEnabled = true;
        // Downloads go on after the crawl; Stop and "Auto-Downloads beenden" end them.
        FStopEnabled = autoDownloading;
        FStopAutoVisible = autoDownloading;
        Changed();
    }
    // From the event loop, so that a handler may close the window that holds the crawler.
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT RunEnded(); }, Qt::QueuedConnection);
}

void TRunControl::StartScan()
{
    // The queue's timer starts with the crawl, so found files begin downloading while it runs,
    // unless the window is closing.
    FQueue->SetTimerEnabled(!closing);
    scanning = true;
    FScan->ScanUrl(FUrlText.toUtf8());
}

void TRunControl::BtnStopClick()
{
    if (!scanning) {
        // The crawl is over: Stop ends the downloads that run on, at once.
        if (!autoDownloading)
            return;
        BtnStopAutoClick();
        FQueue->AbortTransfers();
        FStopEnabled = false;
        Changed();
        return;
    }
    if (batchRunning) {
        // With no prompter the answer is No: only the current address stops, and ScanFinished
        // moves on to the next one.
        const IPrompter::Answer answer =
            FPrompter ? FPrompter->Message(GetText(u"Abort"_s, u"Abbrechen"_s),
                                           GetText(u"AbortBatchScan"_s,
                                                   u"Es läuft ein Batch-Scan. Soll dieser komplett beendet werden?"_s),
                                           IPrompter::Icon::Question, IPrompter::Buttons::YesNo)
                      : IPrompter::Answer::No;
        if (answer == IPrompter::Answer::Yes) {
            batchRunning = false;
            FStopEnabled = false;
        }
        FScan->StopScan();
    } else {
        FScan->StopScan();
        FStopEnabled = false;
    }
    if (autoDownloading)
        FStopAutoVisible = true;
    Changed();
}

void TRunControl::BtnStopAutoClick()
{
    // Stops starting new downloads; running transfers are not aborted here, and BtnStopClick
    // aborts them after calling this. Stop stays enabled while the crawl runs.
    FQueue->SetTimerEnabled(false);
    autoDownloading = false;
    FStopAutoVisible = false;
    if (!scanning)
        FStopEnabled = false;
    Changed();
}

bool TRunControl::NavItemBatchClick(const QString &fileName)
{
    // Refused while a batch runs, since batch entries are read by position.
    if (batchRunning)
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (FPrompter)
            FPrompter->Message(GetText(u"Error"_s, u"Fehler"_s),
                               GetText(u"URLListError"_s, u"URL-Liste konnte nicht geladen werden."_s),
                               IPrompter::Icon::Error, IPrompter::Buttons::Ok);
        return false;
    }
    // The whole list is replaced and the address text cleared, so the next start takes the batch
    // branch.
    FUrlList = AddressLines(file.readAll());
    SetUrlText(QString());
    return true;
}

void TRunControl::FrUrlScanNewExLink(const QString &url)
{
    // Appended without a check for duplicates.
    FExcludedList.append(url);
}

void TRunControl::MenPopExcludeLinkClick(int node)
{
    const TLinkRec *link = FScan->PageTree().Link(node);
    // Offered only while exclusion checks are on and someone can be asked; the address without its
    // scheme is proposed, and is added only when the input is confirmed.
    if (!link || !FScan->CheckExcludedLinks() || !FPrompter)
        return;
    QString text = DecodeUtf8OrCp1252(StripScheme(link->Url));
    if (FPrompter->InputQuery(GetText(u"ExcludeCaption"_s, u"Ausschließen"_s),
                              GetText(u"ExcludePrompt"_s, u"Links mit folgendem Anfang künftig nicht mehr berücksichtigen:"_s),
                              text))
        FScan->AddExcludedLink(text);
}

void TRunControl::VTDblClick(int node)
{
    const TLinkRec *link = FScan->PageTree().Link(node);
    if (!link || !FPrompter)
        return;
    const QByteArray scheme = SplitUrl(link->Url).Protocol.toLower();
    // Only http and https links are opened, with the scheme compared case-insensitively.
    if (scheme == "http" || scheme == "https")
        FPrompter->OpenUrl(DecodeUtf8OrCp1252(link->Url));
}

bool TRunControl::FormCloseStop()
{
    closing = true;
    // Nothing waits here: the crawl's page fetch is ended, and RunEnded
    // follows from the event loop.
    batchRunning = false;
    FScan->StopScan();
    FScan->AbortFetch();
    FQueue->SetTimerEnabled(false);
    autoDownloading = false;
    FStopEnabled = false;
    FStopAutoVisible = false;
    Changed();
    // True when no run is active and the window may close now; false while a run still holds, its
    // end then signalled by RunEnded.
    return !FRunActive;
}

void TRunControl::SetAutoDownloading(bool on)
{
    // Sets the flag only: no timer change and no Changed signal.
    autoDownloading = on;
}

void TRunControl::ShowStopAuto()
{
    FStopAutoVisible = true;
    Changed();
}

void TRunControl::DownloadsRanOut()
{
    // The crawl is stopped first when it runs, which during a batch may ask a question, then the
    // automatic downloads.
    if (scanning)
        BtnStopClick();
    BtnStopAutoClick();
}
