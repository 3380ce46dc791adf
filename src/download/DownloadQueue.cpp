// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/DownloadQueue.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

#include "download/DownloadArchive.h"
#include "download/PartFile.h"
#include "download/ReceiveFile.h"
#include "download/SaveDownload.h"
#include "download/Sha256.h"
#include "scan/CookieJar.h"
#include "scan/CurlMulti.h"
#include "scan/HostGate.h"
#include "scan/PageFetch.h"
#include "scan/Politeness.h"
#include "scan/UrlUtils.h"
#include "util/Cp1252.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcDownload, "lumigrab.download", QtWarningMsg)

namespace {

bool IsSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// The free space is looked at again after this many bytes of a file.
constexpr qint64 kSpaceCheckBytes = 1024 * 1024;
const QString kDiskFull = u"disk full"_s;
// Files up to this size are hashed only when the archive asks (read back
// then: a few milliseconds); larger ones as they come.
constexpr qint64 kHashAsReceived = 8 * 1024 * 1024;

// SHA-256 of the file `name` in folder when it still has `size` bytes; empty
// otherwise. The name comes from the archive: only a plain name is read.
QByteArray FileSha256(const QDir &folder, const QString &name, qint64 size)
{
    if (name.isEmpty() || name.contains(u'/') || name == u"."_s || name == u".."_s)
        return {};
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::ReadOnly) || file.size() != size)
        return {};
    TSha256 hash;
    QByteArray buffer(qsizetype(std::min<qint64>(size, 1024 * 1024)) + 1, Qt::Uninitialized);
    qint64 total = 0;
    for (qint64 n; (n = file.read(buffer.data(), buffer.size())) > 0; total += n)
        hash.AddData(QByteArrayView(buffer.constData(), n));
    return total == size ? hash.Result() : QByteArray();
}

} // namespace

const char *DownloadStateName(TDownloadState state)
{
    switch (state) {
    case dsListed:
        return "listed";
    case dsLoadOK:
        return "loadOK";
    case dsLoadFail:
        return "loadFail";
    case dsImmediate:
        return "immediate";
    case dsWaiting:
        return "waiting";
    case dsLoading:
        return "loading";
    case dsSkipped:
        return "skipped";
    case dsAlready:
        return "already";
    }
    return "listed";
}

// One of the ten transfer slots. The slots share one connection cache, but
// each transfer over HTTP/1.1 has a connection of its own, so ten really run
// side by side, also from a single host; over HTTP/2 they share one.
struct TDownloadQueue::TSlot {
    std::unique_ptr<THttpTransfer> Client;
    int Tag = -1;                       // index of the record being fetched, -1 when free
    QByteArray Origin;                  // its host, as counted by the gate
    std::unique_ptr<TReceiveFile> File; // the receive stream, in Folder
    QString Folder;
    int Status = 0; // of the final answer, once its headers are in
    QByteArray Reason;
    qint64 Length = -1;     // announced length, -1 unknown
    bool SaveError = false; // the receive stream could not be created or written
    QString SaveErrorText;  // the record's reason for SaveError, empty: the general one
    QByteArray Url;
    QString PartPath;         // where an unfinished transfer is kept
    TPartInfo Part;           // of the part being resumed
    bool Resuming = false;    // asked for the rest of Part
    bool Restart = false;     // the answer did not continue Part: ask again from the first byte
    bool Conditional = false; // asked whether a file received before changed
    bool NotModified = false; // ... and it did not
    qint64 StartSize = 0;     // bytes in File before this transfer
    QByteArray ETag;          // validators of the answer
    QByteArray LastModified;

    // Everything about the answer, for a new request on the same record.
    void ResetTransfer()
    {
        File.reset();
        Status = 0;
        Reason.clear();
        Length = -1;
        SaveError = false;
        SaveErrorText.clear();
        PartPath.clear();
        Part = {};
        Resuming = false;
        Restart = false;
        Conditional = false;
        NotModified = false;
        StartSize = 0;
        ETag.clear();
        LastModified.clear();
    }
};

// A kept part opened and checked on the thread pool. One that is never taken
// is let go, not removed: it stays for a later attempt.
struct TDownloadQueue::TCheckedPart {
    QString Path;
    std::unique_ptr<TReceiveFile> File; // null: nothing worth resuming
    TPartInfo Info;

    ~TCheckedPart()
    {
        if (File)
            File->Release();
    }
};

TDownloadQueue::TDownloadQueue(QObject *parent)
    : QObject(parent), FMulti(std::make_unique<TCurlMulti>()), FOwnGate(std::make_unique<THostGate>())
{
    FTimer.setInterval(kTimerIntervalMs);
    connect(&FTimer, &QTimer::timeout, this, &TDownloadQueue::TimerTimer);
    FCommitTimer.setSingleShot(true);
    FCommitTimer.setInterval(kCommitDelayMs);
    connect(&FCommitTimer, &QTimer::timeout, this, &TDownloadQueue::CommitArchives);
    FWake.setSingleShot(true);
    // A coarse timer may fire up to 5 % early, which would break a host's wait.
    FWake.setTimerType(Qt::PreciseTimer);
    connect(&FWake, &QTimer::timeout, this, &TDownloadQueue::ScheduleStart);
    connect(FOwnGate.get(), &THostGate::Ready, this, &TDownloadQueue::ScheduleStart);
    FClock.start();
}

void TDownloadQueue::SetHostGate(THostGate *gate)
{
    if (FGate)
        disconnect(FGate, nullptr, this, nullptr);
    FGate = gate;
    if (FGate)
        connect(FGate, &THostGate::Ready, this, &TDownloadQueue::ScheduleStart);
}

void TDownloadQueue::SetRequestExtras(std::shared_ptr<TCookieJar> cookies, const QList<QByteArray> &headers)
{
    FCookies = std::move(cookies);
    FExtraHeaders = headers;
}

TDownloadQueue::~TDownloadQueue()
{
    for (auto &slot : FDownloaders)
        if (slot)
            DropTransfer(*slot);
    for (auto &slot : FDownloaders)
        slot.reset();
}

void TDownloadQueue::SetTimerEnabled(bool on)
{
    if (on && !FTimer.isActive())
        FTimer.start();
    else if (!on)
        FTimer.stop();
}

void TDownloadQueue::ResetCounters()
{
    FLoadedCount = 0;
    FDroppedCount = 0;
}

void TDownloadQueue::SetState(int index, TDownloadState state)
{
    TFileListRec &rec = FFileList[std::size_t(index)];
    const auto queued = [](TDownloadState s) { return s == dsImmediate || s == dsWaiting; };
    if (queued(rec.State) != queued(state)) {
        int &count = FQueuedPerOrigin[rec.Origin];
        count += queued(state) ? 1 : -1;
        if (count == 0)
            FQueuedPerOrigin.remove(rec.Origin);
    }
    switch (rec.State) {
    case dsImmediate:
        FImmediate.erase(index);
        break;
    case dsWaiting:
        FWaiting.erase(index);
        break;
    case dsLoading:
        --FRunning;
        break;
    default:
        break;
    }
    rec.State = state;
    switch (state) {
    case dsImmediate:
        FImmediate.insert(index);
        break;
    case dsWaiting:
        FWaiting.insert(index);
        break;
    case dsLoading:
        ++FRunning;
        break;
    default:
        break;
    }
}

void TDownloadQueue::FrUrlScanNewImageLink(const QByteArray &url, const QByteArray &src, const QByteArray &srcTitle)
{
    if (Closing())
        return;
    // The crawler reports a file again for every page that links to it; the first page stays its origin.
    const QByteArray key = url.toLower();
    if (FKnownUrls.contains(key))
        return;
    FKnownUrls.insert(key);

    const int index = Count();
    TFileListRec &rec = FFileList.emplace_back();
    rec.FileName = SplitUrl(url).Document;
    rec.URL = url;
    rec.Src = src;
    rec.SrcTitle = srcTitle;
    if (!FDirectory.isEmpty())
        PrepareFolder(FDirectory);
    rec.Origin = RequestOrigin(url);
    const qsizetype dot = rec.FileName.lastIndexOf('.');
    // The URLs of this run are known by now (FKnownUrls): only an earlier run's can be found.
    TDownloadArchive *archive = FRefresh ? nullptr : Archive(FDirectory, false);
    if (archive && archive->HadEntries() && archive->Find(url))
        MarkAlready(index);
    else if (dot >= 0 && IsAcceptedExt(rec.FileName.mid(dot), FFastExts))
        SetState(index, dsWaiting);
    Q_EMIT RowAdded(index);
}

void TDownloadQueue::TimerTimer()
{
    if (Closing() || FInTick)
        return;
    const bool wasEnabled = FTimer.isActive();
    FTimer.stop();
    FInTick = true;
    UpdateFilesPanel();
    StartCandidates();
    const int running = FRunning;
    FInTick = false;
    if (wasEnabled)
        FTimer.start();

    // Records held back for their host or a retry keep the downloader on.
    if (running == 0 && FImmediate.empty() && FWaiting.empty() && !(FOwner && FOwner->Scanning())) {
        if (FOwner)
            FOwner->DownloadsRanOut();
        else
            FTimer.stop();
    }
}

void TDownloadQueue::StartCandidates()
{
    if (FStarting)
        return;
    FStarting = true;
    THostGate &gate = HostGate();
    const qint64 now = FClock.elapsed();
    qint64 wake = -1;
    const auto wakeIn = [&wake](qint64 ms) { wake = wake < 0 ? ms : qMin(wake, ms); };
    // Hosts that take nothing more in this pass; once their records are all
    // the queue holds, the rest need not be looked at.
    QSet<QByteArray> blocked;
    qsizetype blockedRecords = 0;
    while (FRunning < kSlotCount) {
        enum class TAction { Start, Silent, Disallowed } action = TAction::Start;
        int pick = -1;
        for (std::set<int> *group : {&FImmediate, &FWaiting}) {
            for (const int index : *group) {
                if (blockedRecords >= qsizetype(FImmediate.size() + FWaiting.size()))
                    break;
                const TFileListRec &rec = FFileList[std::size_t(index)];
                if (!blocked.isEmpty() && blocked.contains(rec.Origin))
                    continue;
                if (rec.RetryAt > now) {
                    wakeIn(rec.RetryAt - now);
                    continue;
                }
                if (FSilentHosts.Contains(rec.URL)) {
                    pick = index;
                    action = TAction::Silent;
                    break;
                }
                if (!FPartChecks.empty() && FPartChecks.count(index))
                    continue;
                const THostGate::TAnswer answer = gate.Ask(rec.Origin, rec.URL);
                if (answer.Verdict == THostGate::TVerdict::Wait) {
                    blocked.insert(rec.Origin);
                    blockedRecords += FQueuedPerOrigin.value(rec.Origin);
                    if (answer.WaitMs >= 0)
                        wakeIn(answer.WaitMs);
                    continue;
                }
                pick = index;
                action = answer.Verdict == THostGate::TVerdict::Disallowed ? TAction::Disallowed
                         : answer.Verdict == THostGate::TVerdict::Silent   ? TAction::Silent
                                                                           : TAction::Start;
                if (action == TAction::Silent)
                    FSilentHosts.Add(rec.URL);
                break;
            }
            if (pick >= 0)
                break;
        }
        if (pick < 0)
            break;
        TFileListRec &rec = FFileList[std::size_t(pick)];
        if (action == TAction::Silent) {
            Fail(pick, QString::fromLatin1(TSilentHosts::kReason), TFailure::Network, TTransferError::TimedOut);
            Q_EMIT RowChanged(pick);
            continue;
        }
        if (action == TAction::Disallowed) {
            SkipDisallowed(pick);
            Q_EMIT RowChanged(pick);
            continue;
        }
        if (CheckPartFirst(pick))
            continue;
        const TDownloadState previous = rec.State;
        rec.Progress = 0;
        SetState(pick, dsLoading);
        StartDownload(rec.URL, pick);
        if (rec.State != dsLoading || !std::any_of(FDownloaders.begin(), FDownloaders.end(),
                                                   [pick](const auto &s) { return s && s->Tag == pick; })) {
            // Cannot happen while busy slots match loading records; keep the record queued if it does.
            Q_ASSERT(false);
            SetState(pick, previous);
            break;
        }
        Q_EMIT RowStarted(pick);
        Q_EMIT RowChanged(pick);
    }
    FStarting = false;
    if (wake >= 0 && !Closing())
        FWake.start(int(qMin<qint64>(wake, std::numeric_limits<int>::max())));
}

void TDownloadQueue::SkipDisallowed(int index)
{
    TFileListRec &rec = FFileList[std::size_t(index)];
    rec.Progress = 0;
    rec.ErrorText = QString::fromLatin1(THostGate::kDisallowedReason);
    rec.Failure = TFailure::Robots;
    rec.TransferError = TTransferError::None;
    rec.HttpStatus = 0;
    SetState(index, dsSkipped);
    ++FDroppedCount;
}

void TDownloadQueue::ScheduleStart()
{
    if (FStartPending)
        return;
    FStartPending = true;
    // Queued, so that the start step never runs inside a finishing transfer's handler.
    QMetaObject::invokeMethod(
        this,
        [this] {
            FStartPending = false;
            if (FTimer.isActive() && !FInTick && !Closing())
                StartCandidates();
        },
        Qt::QueuedConnection);
}

void TDownloadQueue::StartDownload(const QByteArray &url, int index)
{
    TSlot *free = nullptr;
    int slotNo = 0;
    for (; slotNo < kSlotCount; ++slotNo) {
        auto &slot = FDownloaders[std::size_t(slotNo)];
        if (!slot) {
            slot = std::make_unique<TSlot>();
            slot->Client = std::make_unique<THttpTransfer>(*FMulti);
            THttpTransfer &client = *slot->Client;
            client.OnHeaders = [this, slotNo](const THttpResult &answer) { DownloadDocBegin(slotNo, answer); };
            client.OnData = [this, slotNo](const char *data, qint64 size) {
                return DownloadDocData(slotNo, data, size);
            };
            client.OnDone = [this, slotNo](const THttpResult &) { DownloadRequestDone(slotNo); };
        }
        if (slot->Tag == -1) {
            free = slot.get();
            break;
        }
    }
    if (!free)
        return;

    free->Tag = index;
    TFileListRec &rec = FFileList[std::size_t(index)];
    if (rec.Origin.isEmpty())
        rec.Origin = RequestOrigin(url);
    free->Origin = rec.Origin;
    ++rec.Attempts;
    HostGate().Started(free->Origin);
    free->Folder = FDirectory;
    free->Url = url;
    free->ResetTransfer();
    PrepareFolder(free->Folder);
    Launch(*free, false);
}

void TDownloadQueue::Launch(TSlot &slot, bool fresh)
{
    const TFileListRec &rec = FFileList[std::size_t(slot.Tag)];
    THttpRequest request;
    request.Url = slot.Url;
    request.Accept = kPageAccept;
    request.Proxy = FProxy;
    request.StallSeconds = FOptions.StallSeconds;
    request.Options = FOptions;
    request.Agent = FAgent;
    request.Cookies = FCookies;
    request.ExtraHeaders = FExtraHeaders;
    if (!FUser.isEmpty() && RequestOrigin(slot.Url) == FCredentialOrigin) {
        request.User = FUser;
        request.Password = FPassword;
    }
    slot.PartPath = QDir(slot.Folder).filePath(PartFileName(DownloadFileName(rec.FileName), slot.Url));
    if (!fresh) {
        const auto checked = FCheckedParts.find(slot.Tag);
        if (checked != FCheckedParts.end()) {
            if (checked->second->Path == slot.PartPath) {
                slot.File = std::move(checked->second->File);
                slot.Part = checked->second->Info;
            }
            FCheckedParts.erase(checked);
        }
        if (slot.File) {
            slot.Resuming = true;
            slot.StartSize = slot.Part.Length;
            request.RangeFrom = slot.Part.Length;
            request.IfRange = ResumeValidator(slot.Part.ETag, slot.Part.LastModified);
        }
    }
    if (!slot.Resuming && FRefresh) {
        if (TDownloadArchive *archive = Archive(slot.Folder, false)) {
            if (const std::optional<TArchiveEntry> known = archive->Find(slot.Url)) {
                request.IfNoneMatch = known->ETag;
                request.IfModifiedSince = known->LastModified;
                slot.Conditional = !known->ETag.isEmpty() || !known->LastModified.isEmpty();
            }
        }
    }
    slot.Client->Start(request); // a refused address ends through DownloadRequestDone too
}

QString TDownloadQueue::PartPathOf(int index) const
{
    const TFileListRec &rec = FFileList[std::size_t(index)];
    return QDir(FDirectory).filePath(PartFileName(DownloadFileName(rec.FileName), rec.URL));
}

bool TDownloadQueue::CheckPartFirst(int index)
{
    if (FCheckedParts.count(index))
        return false; // checked: it starts now
    const QString path = PartPathOf(index);
    if (!QFileInfo::exists(path))
        return false;
    const QByteArray url = FFileList[std::size_t(index)].URL;
    auto watcher = std::make_unique<QFutureWatcher<std::shared_ptr<TCheckedPart>>>();
    connect(watcher.get(), &QFutureWatcherBase::finished, this, [this, index] { PartChecked(index); });
    // Reading and hashing a part of many megabytes would hold up every transfer.
    watcher->setFuture(QtConcurrent::run([path, url] {
        auto checked = std::make_shared<TCheckedPart>();
        checked->Path = path;
        checked->File = TReceiveFile::OpenPart(path, url, &checked->Info);
        return checked;
    }));
    FPartChecks[index] = std::move(watcher);
    return true;
}

void TDownloadQueue::PartChecked(int index)
{
    const auto it = FPartChecks.find(index);
    if (it == FPartChecks.end())
        return;
    QFutureWatcher<std::shared_ptr<TCheckedPart>> *watcher = it->second.release();
    FPartChecks.erase(it);
    watcher->deleteLater(); // its signal is being handled
    std::shared_ptr<TCheckedPart> checked =
        watcher->future().resultCount() > 0 ? watcher->result() : std::shared_ptr<TCheckedPart>();
    if (!checked) {
        checked = std::make_shared<TCheckedPart>();
        checked->Path = PartPathOf(index);
    }
    TFileListRec &rec = FFileList[std::size_t(index)];
    if (rec.State != dsWaiting && rec.State != dsImmediate)
        return; // let go at once
    FCheckedParts[index] = std::move(checked);
    // The start step chose this record already: it goes now, from the event
    // loop, unless its host or the slots say otherwise meanwhile.
    if (Closing() || FInTick || FStarting || FRunning >= kSlotCount) {
        ScheduleStart();
        return;
    }
    const THostGate::TAnswer answer = HostGate().Ask(rec.Origin, rec.URL);
    if (answer.Verdict != THostGate::TVerdict::Go) {
        ScheduleStart();
        return;
    }
    rec.Progress = 0;
    SetState(index, dsLoading);
    StartDownload(rec.URL, index);
    Q_EMIT RowStarted(index);
    Q_EMIT RowChanged(index);
}

bool TDownloadQueue::RangeFits(const TSlot &slot, const THttpResult &answer) const
{
    const std::optional<TContentRange> range = ParseContentRange(answer.ContentRange);
    if (!range || !slot.File || range->First != slot.File->Size())
        return false;
    // We asked for everything from First on, of the file the part belongs to.
    if (slot.Part.Total >= 0 && (range->Total != slot.Part.Total || range->Last + 1 != range->Total))
        return false;
    if (answer.ContentLength >= 0 && answer.ContentLength != range->Last - range->First + 1)
        return false;
    if (!answer.ETag.isEmpty() && !slot.Part.ETag.isEmpty() && answer.ETag != slot.Part.ETag)
        return false;
    return answer.LastModified.isEmpty() || slot.Part.LastModified.isEmpty() ||
           answer.LastModified == slot.Part.LastModified;
}

void TDownloadQueue::DownloadDocBegin(int slotNo, const THttpResult &answer)
{
    TSlot &slot = *FDownloaders[std::size_t(slotNo)];
    if (slot.Tag < 0)
        return;
    if (Closing()) {
        slot.Client->Fail(TTransferError::Aborted, {});
        return;
    }
    slot.Status = answer.Status;
    slot.Reason = answer.Reason;
    slot.Length = answer.ContentLength;
    slot.ETag = answer.ETag;
    slot.LastModified = answer.LastModified;
    if (slot.Conditional && answer.Status == 304) {
        slot.NotModified = true;
        return;
    }
    if (slot.Resuming && answer.Status == 416) {
        slot.Restart = true;
        slot.Client->Fail(TTransferError::Aborted, u"the server refused the range"_s);
        return;
    }
    // An error page is a failure, not the file: its body is not wanted.
    if (!IsSuccess(answer.Status))
        return;
    if (slot.Resuming) {
        if (answer.Status == 206) {
            if (!RangeFits(slot, answer)) {
                slot.Restart = true;
                slot.Client->Fail(TTransferError::Aborted, u"the server's range does not continue the part"_s);
                return;
            }
            const TContentRange range = *ParseContentRange(answer.ContentRange);
            slot.Length = range.Total >= 0 ? range.Total : range.Last + 1;
        } else {
            // The whole file (no ranges here, or it changed): the part is worth nothing.
            slot.Resuming = false;
            slot.StartSize = 0;
            if (!slot.File->Restart()) {
                slot.SaveError = true;
                slot.Client->Fail(TTransferError::Write, slot.File->ErrorText());
                return;
            }
        }
    }
    if (FOptions.MaxFileSize > 0 && slot.Length > FOptions.MaxFileSize) {
        slot.Client->Fail(TTransferError::TooLarge, u"larger than the limit of %1 bytes"_s.arg(FOptions.MaxFileSize));
        return;
    }
    if (answer.ContentLength > 0) {
        qint64 free = FreeSpace(slot.Folder, false);
        if (free >= 0 && answer.ContentLength > free - FDiskReserve)
            free = FreeSpace(slot.Folder, true);
        if (free >= 0 && answer.ContentLength > free - FDiskReserve) {
            slot.SaveError = true;
            slot.SaveErrorText = kDiskFull;
            slot.Client->Fail(TTransferError::Write, kDiskFull);
            return;
        }
    }
    if (slot.File)
        return;
    QString error;
    slot.File = TReceiveFile::Create(slot.Folder, &error);
    // The archive asks for a hash only when a second file of a size comes
    // (TDownloadArchive::HasSize): small files are read back then, large
    // ones and those of unknown length are hashed as they come.
    if (slot.File)
        slot.File->SetHashing(FArchiveEnabled && (answer.ContentLength < 0 || answer.ContentLength > kHashAsReceived));
    if (!slot.File) {
        qCDebug(lcDownload) << "cannot create a receive file in" << slot.Folder << error;
        slot.SaveError = true;
        slot.Client->Fail(TTransferError::Write, error);
    }
}

bool TDownloadQueue::DownloadDocData(int slotNo, const char *data, qint64 size)
{
    TSlot &slot = *FDownloaders[std::size_t(slotNo)];
    if (slot.Tag < 0)
        return false;
    if (Closing()) {
        slot.Client->Fail(TTransferError::Aborted, {});
        return false;
    }
    if (!IsSuccess(slot.Status)) {
        // No need to take in the rest of an error page.
        slot.Client->Fail(TTransferError::Other, {});
        return false;
    }
    if (!slot.File)
        return false;
    if (FOptions.MaxFileSize > 0 && slot.File->Size() + size > FOptions.MaxFileSize) {
        slot.Client->Fail(TTransferError::TooLarge, u"larger than the limit of %1 bytes"_s.arg(FOptions.MaxFileSize));
        return false;
    }
    // Stops before the disk is full, which would also hurt every other
    // program writing to it.
    qint64 free = FreeSpace(slot.Folder, false);
    if (free >= 0 && free - size < FDiskReserve)
        free = FreeSpace(slot.Folder, true);
    if (free >= 0 && free - size < FDiskReserve) {
        slot.SaveError = true;
        slot.SaveErrorText = kDiskFull;
        slot.Client->Fail(TTransferError::Write, kDiskFull);
        return false;
    }
    FSpaceWritten += size;
    if (!slot.File->Write(data, size)) {
        slot.SaveError = true;
        slot.Client->Fail(TTransferError::Write, slot.File->ErrorText());
        return false;
    }
    // An unknown length shows as an empty bar until the end.
    const qint64 received = slot.File->Size();
    qint32 progress = -1;
    if (slot.Length == 0)
        return true; // nothing to divide by: the bar keeps its value
    if (slot.Length > 0)
        progress = qint32(std::lround(double(received) * 100.0 / double(slot.Length)));
    TFileListRec &rec = FFileList[std::size_t(slot.Tag)];
    if (rec.Progress != progress) {
        rec.Progress = progress;
        Q_EMIT RowChanged(slot.Tag);
    }
    return true;
}

void TDownloadQueue::DownloadRequestDone(int slotNo)
{
    TSlot &slot = *FDownloaders[std::size_t(slotNo)];
    const int index = slot.Tag;
    if (index < 0)
        return;
    const THttpResult &result = slot.Client->Result();
    THostGate &gate = HostGate();
    gate.Finished(slot.Origin);
    if (slot.Status == 429 || slot.Status == 503)
        gate.Throttled(slot.Origin, result.RetryAfter);
    else if (slot.Status != 0)
        gate.Answered(slot.Origin);

    if (slot.Restart && !Closing()) {
        // The part is dropped and the file asked for from its first byte.
        qCDebug(lcDownload) << "starting over:" << slot.Url << result.ErrorText;
        slot.ResetTransfer();
        gate.Started(slot.Origin);
        Launch(slot, true);
        return;
    }

    TFileListRec &rec = FFileList[std::size_t(index)];
    bool transient = false;
    TSaveResult saved;
    bool keep = false;
    if (slot.SaveError) {
        qCDebug(lcDownload) << "cannot write" << rec.URL << result.ErrorText;
        Fail(index, slot.SaveErrorText.isEmpty() ? QString::fromLatin1(kErrorGeneralSave) : slot.SaveErrorText,
             TFailure::Local, TTransferError::Write);
    } else if (slot.NotModified) {
        MarkAlready(index);
    } else if (slot.Status != 0 && !IsSuccess(slot.Status)) {
        const QString reason = QString::fromLatin1(slot.Reason);
        Fail(index, reason.isEmpty() ? QString::number(slot.Status) : QString::number(slot.Status) + u' ' + reason,
             TFailure::Server, TTransferError::None, slot.Status);
        keep = IsTransientStatus(slot.Status);
        transient = IsTransientStatus(slot.Status);
    } else if (result.Error != TTransferError::None) {
        // Only a host that gave no answer at all counts as silent; one that
        // stalls in the middle of a body has answered.
        const bool silent = result.Error == TTransferError::TimedOut && slot.Status == 0;
        if (silent)
            FSilentHosts.Add(rec.URL);
        Fail(index, result.ErrorText, TFailure::Network, result.Error);
        keep = result.Error != TTransferError::TooLarge && result.Error != TTransferError::Write &&
               result.Error != TTransferError::Decoding && result.Error != TTransferError::BadAddress;
        transient = !silent && IsTransientError(result.Error);
    } else if (slot.File && (slot.File->Size() - slot.StartSize != result.Received ||
                             (slot.Length >= 0 && slot.File->Size() != slot.Length))) {
        // Every byte received must be on disk, and as many as were announced.
        // A chunked answer may carry a length that its body then exceeds.
        const qint64 kept = slot.File->Size();
        const bool over = kept - slot.StartSize == result.Received && kept > slot.Length;
        const QString reason = over ? u"%1 bytes received, %2 announced"_s.arg(kept).arg(slot.Length)
                                    : u"incomplete: %1 of %2 bytes"_s.arg(kept).arg(qMax(slot.Length, result.Received));
        Fail(index, reason, TFailure::Network, TTransferError::Incomplete);
        keep = !over;
        transient = !over;
    } else {
        if (!slot.File) {
            QString error;
            slot.File = TReceiveFile::Create(slot.Folder, &error); // an empty body is still a file
        }
        if (!slot.File)
            Fail(index, QString::fromLatin1(kErrorGeneralSave), TFailure::Local, TTransferError::Write);
        else
            saved = Finish(slot, index);
    }
    if (keep)
        KeepPart(slot);

    // Free the slot now that the record has its final state: busy slots and
    // loading records stay equal in every handler of the signals below.
    slot.File.reset();
    slot.Tag = -1;
    if (transient)
        RetryLater(index);

    const QString title = DecodeUtf8OrCp1252(rec.SrcTitle);
    const quint64 generation = FGeneration;
    Q_EMIT RowChanged(index);
    if (saved.Outcome == TSaveResult::TOutcome::Saved) {
        if (saved.Measured)
            Q_EMIT PictureKept(saved.SavedAs);
        Q_EMIT OnLoadFile(saved.SavedAs, title);
    }
    UpdateFilesPanel();
    if (generation == FGeneration)
        ScheduleStart();
}

void TDownloadQueue::KeepPart(TSlot &slot)
{
    if (!slot.File || slot.File->Size() == 0 || slot.PartPath.isEmpty())
        return;
    // Validators and length of the file the bytes belong to: the answer's, or
    // those of the part when no answer with a body came.
    const bool answered = !slot.Restart && (slot.Status == 200 || slot.Status == 206);
    TPartInfo info;
    info.Url = slot.Url;
    info.ETag = answered && !slot.ETag.isEmpty() ? slot.ETag : slot.Resuming ? slot.Part.ETag : QByteArray();
    info.LastModified = answered && !slot.LastModified.isEmpty() ? slot.LastModified
                        : slot.Resuming                          ? slot.Part.LastModified
                                                                 : QByteArray();
    if (info.ETag.startsWith("W/"))
        info.ETag.clear();
    info.Total = answered ? slot.Length : slot.Part.Total;
    // Without a validator the rest could come from another version of the file.
    if (ResumeValidator(info.ETag, info.LastModified).isEmpty() || (info.Total >= 0 && slot.File->Size() >= info.Total))
        return;
    if (!slot.File->KeepAsPart(slot.PartPath, info))
        qCDebug(lcDownload) << "part not kept:" << slot.PartPath;
    slot.File.reset();
}

TSaveResult TDownloadQueue::Finish(TSlot &slot, int index)
{
    TFileListRec &rec = FFileList[std::size_t(index)];
    TArchiveEntry entry;
    entry.Size = slot.File->Size();
    entry.ETag = slot.ETag;
    entry.LastModified = slot.LastModified;
    if (slot.File->Hashing())
        entry.Sha256 = slot.File->Sha256();
    TDownloadArchive *archive = Archive(slot.Folder, false);
    if (archive && archive->HasSize(entry.Size)) {
        entry.Sha256 = slot.File->Sha256();
        const QDir folder(slot.Folder);
        archive->HashUnhashed(entry.Size, [&](const QString &name) { return FileSha256(folder, name, entry.Size); });
        if (const std::optional<TArchiveEntry> same = archive->FindContent(entry.Sha256)) {
            // The folder has this content under another URL (or this one, unchanged).
            entry.Name = same->Name;
            Remember(slot.Folder, rec.URL, entry);
            slot.File.reset();
            MarkAlready(index);
            return {};
        }
    }
    const TSaveResult saved = SaveDownload(slot, index);
    if (!FArchiveEnabled)
        return saved;
    if (saved.Outcome == TSaveResult::TOutcome::Saved) {
        entry.Name = QFileInfo(saved.SavedAs).fileName();
        Remember(slot.Folder, rec.URL, entry);
    } else if (saved.Outcome == TSaveResult::TOutcome::Skipped) {
        // A file of that name was there: received, but its content is not this one.
        entry.Name = DownloadFileName(rec.FileName);
        entry.Sha256.clear();
        Remember(slot.Folder, rec.URL, entry);
    }
    return saved;
}

qint64 TDownloadQueue::FreeSpace(const QString &folder, bool fresh)
{
    // One look at the file system per kSpaceCheckBytes written by all
    // transfers together, not two per file: the reserve covers the difference.
    if (fresh || FSpaceFree < 0 || folder != FSpaceFolder || FSpaceWritten >= kSpaceCheckBytes) {
        FSpaceFolder = folder;
        FSpaceFree = FreeDiskSpace(folder);
        FSpaceWritten = 0;
    }
    return FSpaceFree < 0 ? -1 : FSpaceFree - FSpaceWritten;
}

void TDownloadQueue::MarkAlready(int index)
{
    TFileListRec &rec = FFileList[std::size_t(index)];
    rec.Progress = 0;
    SetState(index, dsAlready);
    ++FDroppedCount;
}

void TDownloadQueue::PrepareFolder(const QString &folder)
{
    if (FSwept.contains(folder))
        return;
    FSwept.insert(folder);
    SweepStaleReceiveFiles(folder);
    TDownloadArchive *archive = FRefresh ? nullptr : Archive(folder, false);
    const qint64 maxAge = FPartMaxAgeDays < 0 ? -1 : qint64(FPartMaxAgeDays) * 24 * 60 * 60;
    SweepParts(folder, maxAge, [&](const TPartInfo &info) {
        if (archive && archive->Find(info.Url))
            return false; // received since
        const QByteArray name = SplitUrl(info.Url).Document;
        const qsizetype dot = name.lastIndexOf('.');
        return dot >= 0 && IsAcceptedExt(name.mid(dot), FFastExts);
    });
}

TDownloadArchive *TDownloadQueue::Archive(const QString &folder, bool create)
{
    if (!FArchiveEnabled)
        return nullptr;
    auto found = FArchives.find(folder);
    if (found != FArchives.end())
        return found->second.get();
    // Nothing is created in a folder until a file is kept there.
    if (!create && !QFileInfo::exists(QDir(folder).filePath(TDownloadArchive::kFileName)))
        return nullptr;
    TArchiveMessage message;
    std::unique_ptr<TDownloadArchive> archive = TDownloadArchive::Open(folder, &message);
    if (!message.IsEmpty())
        Q_EMIT Notice(message.English, message.Text);
    return FArchives.emplace(folder, std::move(archive)).first->second.get();
}

void TDownloadQueue::Remember(const QString &folder, const QByteArray &url, const TArchiveEntry &entry)
{
    TDownloadArchive *archive = Archive(folder, true);
    if (!archive)
        return;
    if (archive->Add(url, entry)) {
        if (archive->Pending() && !FCommitTimer.isActive())
            FCommitTimer.start();
        return;
    }
    Q_EMIT Notice(archive->Error().English, archive->Error().Text);
    FArchives[folder].reset();
}

void TDownloadQueue::CommitArchives()
{
    for (auto &[folder, archive] : FArchives) {
        if (archive && !archive->Commit()) {
            Q_EMIT Notice(archive->Error().English, archive->Error().Text);
            archive.reset();
        }
    }
}

TSaveResult TDownloadQueue::SaveDownload(TSlot &slot, int index)
{
    TFileListRec &rec = FFileList[std::size_t(index)];
    TSaveRequest request;
    request.File = slot.File.get();
    request.Folder = slot.Folder;
    request.FileName = DownloadFileName(rec.FileName);
    request.IgnoreDblFilenames = FIgnoreDblFilenames;
    request.ImgMinWidth = FImgMinWidth;
    request.ImgMinHeight = FImgMinHeight;
    request.NextNumbers = &FNextNumbers;
    const TSaveResult result = ::SaveDownload(request);

    rec.Progress = 0;
    switch (result.Outcome) {
    case TSaveResult::TOutcome::Saved:
        rec.ErrorText.clear(); // of an earlier attempt
        rec.Failure = TFailure::None;
        SetState(index, dsLoadOK);
        rec.SavedAs = result.SavedAs;
        ++FLoadedCount;
        break;
    case TSaveResult::TOutcome::Skipped:
        rec.ErrorText.clear();
        rec.Failure = TFailure::None;
        SetState(index, dsLoadOK);
        ++FDroppedCount;
        break;
    case TSaveResult::TOutcome::TooSmall:
        // Not kept by the user's own rule: skipped, not failed.
        rec.ErrorText = QString::fromLatin1(kErrorTooSmall);
        rec.Failure = TFailure::NotKept;
        SetState(index, dsSkipped);
        ++FDroppedCount;
        break;
    case TSaveResult::TOutcome::Failed:
        Fail(index, QString::fromLatin1(kErrorGeneralSave), TFailure::Local, TTransferError::Write);
        break;
    }
    return result;
}

bool TDownloadQueue::RetryLater(int index)
{
    TFileListRec &rec = FFileList[std::size_t(index)];
    const TPolitenessOptions &options = HostGate().Options();
    if (Closing() || rec.State != dsLoadFail || rec.Attempts > options.Retries)
        return false;
    const double jitter = 0.5 + QRandomGenerator::global()->generateDouble();
    rec.RetryAt = FClock.elapsed() + BackoffMs(rec.Attempts, options.BackoffMs, jitter, options.RetryAfterCapMs);
    --FDroppedCount;
    SetState(index, dsWaiting);
    return true;
}

void TDownloadQueue::Fail(int index, const QString &reason, TFailure failure, TTransferError error, int httpStatus)
{
    TFileListRec &rec = FFileList[std::size_t(index)];
    rec.Progress = 0;
    rec.ErrorText = reason;
    rec.Failure = failure;
    rec.TransferError = error;
    rec.HttpStatus = httpStatus;
    SetState(index, dsLoadFail);
    ++FDroppedCount;
}

void TDownloadQueue::VTListDblClick(int index)
{
    if (index < 0 || index >= Count())
        return;
    switch (FFileList[std::size_t(index)].State) {
    case dsListed:
    case dsWaiting:
        SetState(index, dsImmediate);
        if (FOwner)
            FOwner->ShowStopAuto();
        if (!FTimer.isActive() && !(FOwner && FOwner->AutoDownloading())) {
            if (FOwner)
                FOwner->SetAutoDownloading(true);
            FTimer.start();
        }
        break;
    case dsImmediate:
        SetState(index, dsWaiting);
        break;
    case dsLoading:
        // The record ends as failed, with the client's abort text, in DownloadRequestDone.
        for (auto &slot : FDownloaders)
            if (slot && slot->Tag == index)
                slot->Client->Abort();
        break;
    case dsLoadOK:
    case dsLoadFail:
    case dsSkipped:
    case dsAlready:
        break;
    }
    if (index < Count())
        Q_EMIT RowChanged(index);
}

void TDownloadQueue::DropTransfer(TSlot &slot)
{
    if (slot.Tag >= 0)
        HostGate().Finished(slot.Origin);
    slot.Client->Drop();
    if (slot.Tag >= 0)
        KeepPart(slot);
    slot.Tag = -1;
    slot.File.reset();
}

void TDownloadQueue::AbortTransfers()
{
    // Each abort reports through DownloadRequestDone before it returns.
    for (auto &slot : FDownloaders)
        if (slot && slot->Tag >= 0)
            slot->Client->Abort();
}

void TDownloadQueue::ClearFileList()
{
    ++FGeneration;
    for (auto &slot : FDownloaders)
        if (slot && slot->Tag >= 0)
            DropTransfer(*slot);
    FPartChecks.clear(); // a check still running lets its part go when done
    FCheckedParts.clear();
    FFileList.clear();
    FKnownUrls.clear();
    FImmediate.clear();
    FWaiting.clear();
    FQueuedPerOrigin.clear();
    FWake.stop();
    FRunning = 0;
    FNextNumbers.clear();
    FSilentHosts.Clear();
    FSwept.clear();
    CommitArchives();
    FArchives.clear();
    Q_EMIT ListCleared();
}

void TDownloadQueue::SetCredentials(const QString &user, const QString &password, const QByteArray &origin)
{
    FUser = user;
    FPassword = password;
    FCredentialOrigin = origin;
}

void TDownloadQueue::UpdateFilesPanel()
{
    Q_EMIT FilesPanelChanged(FLoadedCount, Count() - FDroppedCount);
}
