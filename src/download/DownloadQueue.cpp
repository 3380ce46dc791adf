// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/DownloadQueue.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include "download/SaveDownload.h"
#include "scan/PageFetch.h"
#include "scan/UrlUtils.h"
#include "util/Cp1252.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcDownload, "lumigrab.download", QtWarningMsg)

namespace {

bool IsSuccess(int status)
{
    return status >= 200 && status <= 299;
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
    }
    return "listed";
}

// One of the ten transfer slots: its own client, so that ten transfers really
// run side by side, also from a single host.
struct TDownloadQueue::TSlot {
    std::unique_ptr<QNetworkAccessManager> Client;
    int Tag = -1; // index of the record being fetched, -1 when free
    QPointer<QNetworkReply> Reply;
    std::unique_ptr<QFile> Temp; // the receive stream, a hidden file in Folder
    QString Folder;
    bool Begun = false;     // the first data arrived (or the transfer ended)
    bool SaveError = false; // the receive stream could not be created or written
};

TDownloadQueue::TDownloadQueue(QObject *parent) : QObject(parent)
{
    FTimer.setInterval(kTimerIntervalMs);
    connect(&FTimer, &QTimer::timeout, this, &TDownloadQueue::TimerTimer);
}

TDownloadQueue::~TDownloadQueue()
{
    for (auto &slot : FDownloaders)
        if (slot)
            DropTransfer(*slot);
}

void TDownloadQueue::SetTimerEnabled(bool on)
{
    if (on && !FTimer.isActive())
        FTimer.start();
    else if (!on)
        FTimer.stop();
}

void TDownloadQueue::SetProxy(const TProxySettings &proxy)
{
    FProxy = proxy;
    for (auto &slot : FDownloaders)
        if (slot)
            slot->Client->setProxy(ToNetworkProxy(FProxy));
}

void TDownloadQueue::ResetCounters()
{
    FLoadedCount = 0;
    FDroppedCount = 0;
}

void TDownloadQueue::SetState(int index, TDownloadState state)
{
    TFileListRec &rec = FFileList[std::size_t(index)];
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
    const qsizetype dot = rec.FileName.lastIndexOf('.');
    if (dot >= 0 && IsAcceptedExt(rec.FileName.mid(dot), FFastExts))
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

    if (running == 0 && !(FOwner && FOwner->Scanning())) {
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
    while (FRunning < kSlotCount) {
        std::set<int> &group = FImmediate.empty() ? FWaiting : FImmediate;
        if (group.empty())
            break;
        const int index = *group.begin();
        TFileListRec &rec = FFileList[std::size_t(index)];
        const TDownloadState previous = rec.State;
        rec.Progress = 0;
        SetState(index, dsLoading);
        StartDownload(rec.URL, index);
        if (rec.State != dsLoading || !std::any_of(FDownloaders.begin(), FDownloaders.end(),
                                                   [index](const auto &s) { return s && s->Tag == index; })) {
            // Cannot happen while busy slots match loading records; keep the record queued if it does.
            Q_ASSERT(false);
            SetState(index, previous);
            break;
        }
        Q_EMIT RowStarted(index);
        Q_EMIT RowChanged(index);
    }
    FStarting = false;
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
            slot->Client = std::make_unique<QNetworkAccessManager>();
            slot->Client->setProxy(ToNetworkProxy(FProxy));
            slot->Client->setAutoDeleteReplies(false);
        }
        if (slot->Tag == -1) {
            free = slot.get();
            break;
        }
    }
    if (!free)
        return;

    free->Tag = index;
    free->Folder = FDirectory;
    free->Begun = false;
    free->SaveError = false;
    QNetworkRequest request(RequestUrl(url));
    request.setRawHeader("Accept", kPageAccept);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = free->Client->get(request);
    free->Reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, [this, slotNo] { DownloadDocData(slotNo); });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, slotNo](qint64 received, qint64 total) { DownloadProgress(slotNo, received, total); });
    connect(reply, &QNetworkReply::finished, this, [this, slotNo] { DownloadRequestDone(slotNo); });
}

void TDownloadQueue::DownloadDocBegin(int slotNo)
{
    TSlot &slot = *FDownloaders[std::size_t(slotNo)];
    slot.Begun = true;
    slot.Temp = CreateDownloadTempFile(slot.Folder);
    if (!slot.Temp) {
        qCDebug(lcDownload) << "cannot create a temporary file in" << slot.Folder;
        slot.SaveError = true;
    }
}

void TDownloadQueue::DownloadDocData(int slotNo)
{
    TSlot &slot = *FDownloaders[std::size_t(slotNo)];
    if (slot.Tag < 0 || !slot.Reply)
        return;
    if (Closing()) {
        slot.Reply->abort();
        return;
    }
    WriteReceived(slot, slotNo);
}

void TDownloadQueue::WriteReceived(TSlot &slot, int slotNo)
{
    QNetworkReply *reply = slot.Reply;
    // An error page is a failure, not the file: its body is not kept.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && !IsSuccess(status.toInt())) {
        reply->skip(reply->bytesAvailable());
        return;
    }
    if (!slot.Begun)
        DownloadDocBegin(slotNo);
    if (slot.SaveError) {
        reply->abort();
        return;
    }
    const QByteArray data = reply->readAll();
    if (slot.Temp->write(data) != data.size()) {
        slot.SaveError = true;
        reply->abort();
    }
}

void TDownloadQueue::DownloadProgress(int slotNo, qint64 received, qint64 total)
{
    TSlot &slot = *FDownloaders[std::size_t(slotNo)];
    if (slot.Tag < 0 || !slot.Reply)
        return;
    if (Closing()) {
        slot.Reply->abort();
        return;
    }
    // An unknown length shows as an empty bar until the end (Qt reports the
    // received count as the total once such a transfer is complete).
    const bool lengthKnown = slot.Reply->header(QNetworkRequest::ContentLengthHeader).isValid();
    if (lengthKnown && total == 0)
        return; // nothing to divide by: the bar keeps its value
    const qint32 progress =
        !lengthKnown || total < 0 ? -1 : qint32(std::lround(double(received) * 100.0 / double(total)));
    TFileListRec &rec = FFileList[std::size_t(slot.Tag)];
    if (rec.Progress != progress) {
        rec.Progress = progress;
        Q_EMIT RowChanged(slot.Tag);
    }
}

void TDownloadQueue::DownloadRequestDone(int slotNo)
{
    TSlot &slot = *FDownloaders[std::size_t(slotNo)];
    QNetworkReply *reply = slot.Reply;
    const int index = slot.Tag;
    if (index < 0 || !reply)
        return;

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() > 0)
        WriteReceived(slot, slotNo); // whatever arrived with the end of the transfer

    TFileListRec &rec = FFileList[std::size_t(index)];
    TSaveResult saved;
    if (slot.SaveError) {
        Fail(index, QString::fromLatin1(kErrorGeneralSave));
    } else if (statusAttr.isValid() && !IsSuccess(status)) {
        const QString reason =
            QString::fromLatin1(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
        Fail(index, reason.isEmpty() ? QString::number(status) : QString::number(status) + u' ' + reason);
    } else if (reply->error() != QNetworkReply::NoError) {
        Fail(index, reply->errorString());
    } else {
        if (!slot.Begun)
            DownloadDocBegin(slotNo); // an empty body is still a file
        if (slot.SaveError) {
            Fail(index, QString::fromLatin1(kErrorGeneralSave));
        } else {
            saved = SaveDownload(slot, index);
        }
    }

    // Free the slot now that the record has its final state: busy slots and
    // loading records stay equal in every handler that runs nested below.
    slot.Reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    if (slot.Temp) {
        slot.Temp->remove();
        slot.Temp.reset();
    }
    slot.Tag = -1;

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

TSaveResult TDownloadQueue::SaveDownload(TSlot &slot, int index)
{
    TFileListRec &rec = FFileList[std::size_t(index)];
    const QString tempPath = slot.Temp->fileName();
    slot.Temp->close();
    slot.Temp.reset(); // from here on the file belongs to the saving
    if (!QFile(tempPath).exists()) {
        Fail(index, QString::fromLatin1(kErrorGeneralSave));
        return {};
    }

    TSaveRequest request;
    request.TempFile = tempPath;
    request.Folder = slot.Folder;
    request.FileName = DownloadFileName(rec.FileName);
    request.IgnoreDblFilenames = FIgnoreDblFilenames;
    request.ImgMinWidth = FImgMinWidth;
    request.ImgMinHeight = FImgMinHeight;
    const TSaveResult result = ::SaveDownload(request);

    rec.Progress = 0;
    switch (result.Outcome) {
    case TSaveResult::TOutcome::Saved:
        SetState(index, dsLoadOK);
        rec.SavedAs = result.SavedAs;
        ++FLoadedCount;
        break;
    case TSaveResult::TOutcome::Skipped:
        SetState(index, dsLoadOK);
        ++FDroppedCount;
        break;
    case TSaveResult::TOutcome::TooSmall:
        Fail(index, QString::fromLatin1(kErrorTooSmall));
        break;
    case TSaveResult::TOutcome::Failed:
        Fail(index, QString::fromLatin1(kErrorGeneralSave));
        break;
    }
    return result;
}

void TDownloadQueue::Fail(int index, const QString &reason)
{
    TFileListRec &rec = FFileList[std::size_t(index)];
    rec.Progress = 0;
    rec.ErrorText = reason;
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
            if (slot && slot->Tag == index && slot->Reply)
                slot->Reply->abort();
        break;
    case dsLoadOK:
    case dsLoadFail:
        break;
    }
    if (index < Count())
        Q_EMIT RowChanged(index);
}

void TDownloadQueue::DropTransfer(TSlot &slot)
{
    QNetworkReply *reply = slot.Reply;
    slot.Reply = nullptr;
    slot.Tag = -1;
    if (reply) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (slot.Temp) {
        slot.Temp->remove();
        slot.Temp.reset();
    }
}

void TDownloadQueue::ClearFileList()
{
    ++FGeneration;
    for (auto &slot : FDownloaders)
        if (slot && slot->Tag >= 0)
            DropTransfer(*slot);
    FFileList.clear();
    FKnownUrls.clear();
    FImmediate.clear();
    FWaiting.clear();
    FRunning = 0;
    Q_EMIT ListCleared();
}

void TDownloadQueue::UpdateFilesPanel()
{
    Q_EMIT FilesPanelChanged(FLoadedCount, Count() - FDroppedCount);
}
