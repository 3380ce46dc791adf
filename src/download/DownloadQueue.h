// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include "download/DownloadArchive.h"
#include "download/SaveDownload.h"
#include "scan/HostGate.h"
#include "scan/HttpTransfer.h"
#include "scan/ProxySettings.h"
#include "scan/SilentHosts.h"
#include "thumbs/FileKinds.h"

class TCookieJar;
class TCurlMulti;

// Stored codes are fixed; the scheduler relies on their meaning, not their order.
enum TDownloadState : std::uint8_t {
    dsListed = 0,    // found, not on the auto-download list: fetched only on request
    dsLoadOK = 1,    // saved, or skipped because the file was already there
    dsLoadFail = 2,  // transfer failed or was aborted, or the file was not kept
    dsImmediate = 3, // the user asked for it: starts before every waiting record
    dsWaiting = 4,   // queued for download
    dsLoading = 5,   // transfer running
    dsSkipped = 6,   // loaded, then deleted again: a picture smaller than the minimum size
    dsAlready = 7,   // the folder has it: received before, unchanged (304), or the same content under another URL
};

// "listed", "loadOK", "loadFail", "immediate", "waiting", "loading", "skipped", "already".
const char *DownloadStateName(TDownloadState state);

// Whose fault a failed record is.
enum class TFailure : std::uint8_t {
    None,
    Server,  // the server answered with an error status
    Network, // no complete answer: refused, unknown host, timed out, cut off, TLS, too large
    Local,   // the file could not be written here
    NotKept, // saved, but deleted again as too small (dsSkipped, not a failure)
    Robots,  // never asked for: the host's robots.txt disallows it (dsSkipped)
};

// One distinct file URL reported by the crawler. The list view shows records
// in queue order, so a record's row is its index.
struct TFileListRec {
    QByteArray FileName; // document part of URL (not decoded), may be empty
    QByteArray URL;
    QByteArray Src;      // page the link was first found on
    QByteArray SrcTitle; // that page's title; the file's origin in the gallery
    TDownloadState State = dsListed;
    qint32 Progress = 0; // percent while loading; negative when the length is unknown
    QString ErrorText;   // reason of a failure or a skip, in English (logs, reports), else empty
    QString SavedAs;     // full path of the kept file, else empty
    TFailure Failure = TFailure::None;
    // What the reason shown in the window's language is made of.
    int HttpStatus = 0; // of an error answer (TFailure::Server)
    TTransferError TransferError = TTransferError::None;
    // Transfers started for it. While it waits for another attempt, the
    // failure fields above hold the last attempt's reason.
    int Attempts = 0;
    qint64 RetryAt = 0;  // on the queue's clock; not started before
    QByteArray Origin;   // RequestOrigin(URL)
};

// What the queue needs from the run control that owns it.
class IDownloadOwner
{
public:
    virtual ~IDownloadOwner() = default;
    // Set once the window starts closing; never cleared.
    virtual bool Closing() const = 0;
    virtual bool Scanning() const = 0;
    virtual bool AutoDownloading() const = 0;
    // A double-click switches a stopped downloader on again.
    virtual void SetAutoDownloading(bool on) = 0;
    // BtnStopAuto ("Auto-Downloads beenden") becomes visible.
    virtual void ShowStopAuto() = 0;
    // The scan is over and nothing is left to load: the downloader goes off
    // (BtnStopAutoClick, which disables the timer).
    virtual void DownloadsRanOut() = 0;
};

// The download queue: the records of every file found in a run, ten transfer
// slots and the one-second timer that feeds them. Transfers write straight to
// a receive file in the target folder (the disk sets the pace, so memory stays
// small whatever the server's speed); a finished one is saved by SaveDownload.
//
// Everything runs on the owner's thread. A transfer refers to its record by
// index; ClearFileList aborts running transfers first, so no late completion
// of a cleared queue can reach the records of the next one.
class TDownloadQueue final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDownloadQueue)

public:
    static constexpr int kSlotCount = 10;
    static constexpr int kTimerIntervalMs = 1000;
    static constexpr char kErrorGeneralSave[] = "general save error";
    static constexpr char kErrorTooSmall[] = "file not saved; image may be too small";

    explicit TDownloadQueue(QObject *parent = nullptr);
    ~TDownloadQueue() override; // aborts running transfers, removes their receive files

    // Not owned. Without an owner the queue is never closing or scanning, and
    // the end rule just disables the timer.
    void SetOwner(IDownloadOwner *owner) { FOwner = owner; }

    // Handler of the crawler's OnNewImageLink: adds a record unless the URL
    // (letter case ignored) is known already.
    void FrUrlScanNewImageLink(const QByteArray &url, const QByteArray &src, const QByteArray &srcTitle);
    // The scheduler; connected to Timer(). Also safe to call directly.
    void TimerTimer();
    // Starts the transfer of the record at index; does nothing when all slots are busy.
    void StartDownload(const QByteArray &url, int index);
    // The list's double-click on the first selected row (-1: no row selected).
    void VTListDblClick(int index);
    // Aborts running transfers, then frees every record.
    void ClearFileList();
    // Aborts every running transfer; the records end as failed ("aborted").
    void AbortTransfers();
    // Announces the files counters (FilesPanelChanged).
    void UpdateFilesPanel();

    // The records, in queue order.
    int Count() const { return static_cast<int>(FFileList.size()); }
    const TFileListRec &Record(int index) const { return FFileList.at(static_cast<std::size_t>(index)); }
    // Transfers running, and records about to start once their kept part is checked.
    int RunningCount() const { return FRunning + int(FPartChecks.size()); }

    // Counters of the current run; the run control resets them when a run starts.
    int LoadedCount() const { return FLoadedCount; }
    int DroppedCount() const { return FDroppedCount; }
    void ResetCounters();

    // The download timer: enabled while the downloader is on.
    QTimer *Timer() { return &FTimer; }
    bool TimerEnabled() const { return FTimer.isActive(); }
    void SetTimerEnabled(bool on);

    // Extension list (";jpg;png;") of the files that are queued without being asked.
    const QByteArray &FastExts() const { return FFastExts; }
    void SetFastExts(const QByteArray &exts) { FFastExts = exts.toLower(); }
    // Target folder of finished transfers (the crawler's Directory). A transfer
    // keeps the folder it started with.
    const QString &Directory() const { return FDirectory; }
    void SetDirectory(const QString &directory) { FDirectory = directory; }
    bool IgnoreDblFilenames() const { return FIgnoreDblFilenames; }
    void SetIgnoreDblFilenames(bool on) { FIgnoreDblFilenames = on; }
    int ImgMinWidth() const { return FImgMinWidth; }
    void SetImgMinWidth(int width) { FImgMinWidth = width; }
    int ImgMinHeight() const { return FImgMinHeight; }
    void SetImgMinHeight(int height) { FImgMinHeight = height; }
    // Applied to every transfer started from now on.
    const TProxySettings &Proxy() const { return FProxy; }
    void SetProxy(const TProxySettings &proxy) { FProxy = proxy; }
    // Stall time-out, size limit, certificate authority, HTTP/2.
    const TTransferOptions &TransferOptions() const { return FOptions; }
    void SetTransferOptions(const TTransferOptions &options) { FOptions = options; }
    // Free space a download never takes: a file that would need it fails as "disk full".
    static constexpr qint64 kDefaultDiskReserve = 64LL * 1024 * 1024;
    qint64 DiskReserve() const { return FDiskReserve; }
    void SetDiskReserve(qint64 bytes) { FDiskReserve = bytes; }
    // Basic credentials (the start address's user information), sent only to
    // files of `origin`; empty user: none. Kept until set again.
    void SetCredentials(const QString &user, const QString &password, const QByteArray &origin);
    // The target folder's download archive: URLs received before are listed as
    // already there, and content the folder has under another URL is not saved
    // again. Off unless switched on.
    bool ArchiveEnabled() const { return FArchiveEnabled; }
    void SetArchiveEnabled(bool on) { FArchiveEnabled = on; }
    // Instead of skipping a URL received before, asks whether it changed (304 keeps the file).
    bool Refresh() const { return FRefresh; }
    void SetRefresh(bool on) { FRefresh = on; }
    // Parts of interrupted downloads older than this are removed when a run first
    // uses their folder; negative: kept whatever their age.
    static constexpr int kDefaultPartMaxAgeDays = 7;
    void SetPartMaxAgeDays(int days) { FPartMaxAgeDays = days; }
    // The gate that robots.txt, connections per host, waits and pauses come
    // from (the crawler's, so both count against one host); not owned. Until
    // one is set, and once it is gone, the queue has one of its own.
    void SetHostGate(THostGate *gate);
    THostGate &HostGate() const { return FGate ? *FGate : *FOwnGate; }
    // User-Agent of the downloads (empty: none), cookies and extra headers.
    void SetAgent(const QByteArray &agent) { FAgent = agent; }
    void SetRequestExtras(std::shared_ptr<TCookieJar> cookies, const QList<QByteArray> &headers);

Q_SIGNALS:
    // A record was appended (its row is the index).
    void RowAdded(int index);
    // A record's state, progress or error text changed: repaint its row.
    void RowChanged(int index);
    // A transfer was started for the record: the list scrolls it into view
    // unless it has the keyboard focus.
    void RowStarted(int index);
    // Every record is gone.
    void ListCleared();
    // Files panel: loaded files and records not dropped.
    void FilesPanelChanged(int loaded, int of);
    // A kept file, with the title of the page it came from (the window's
    // FrUrlScanLoadFile takes it to the gallery).
    void OnLoadFile(const QString &fileName, const QString &source);
    // A kept picture that passed the size check: the "Letztes Bild" view fades to it.
    void PictureKept(const QString &fileName);
    // Something the user should know that concerns no single file: the
    // download archive could not be used, or was set aside. In English for
    // the command line and in the window's language.
    void Notice(const QString &english, const QString &text);

private:
    struct TSlot;

    void SetState(int index, TDownloadState state);
    // The start step of a tick: immediate records first, then waiting ones, in
    // list order, until kSlotCount transfers run.
    void StartCandidates();
    // Runs the start step once control is back in the event loop, when a
    // transfer has freed its slot and the downloader is on.
    void ScheduleStart();
    void DownloadDocBegin(int slot, const THttpResult &answer);
    bool DownloadDocData(int slot, const char *data, qint64 size);
    void DownloadRequestDone(int slot);
    // Sends the slot's request: for the rest of a kept part unless `fresh`.
    void Launch(TSlot &slot, bool fresh);
    // A record whose kept part has to be read and checked first: that runs on
    // the thread pool, and the record starts once it is done.
    QString PartPathOf(int index) const;
    bool CheckPartFirst(int index);
    void PartChecked(int index);
    // Whether a 206 answer continues the part being resumed.
    bool RangeFits(const TSlot &slot, const THttpResult &answer) const;
    // Keeps what an unfinished transfer received, when it can be resumed.
    void KeepPart(TSlot &slot);
    // Saves a complete file, unless the archive knows its content already.
    TSaveResult Finish(TSlot &slot, int index);
    TSaveResult SaveDownload(TSlot &slot, int index);
    void MarkAlready(int index);
    // Once per run and folder: stale receive files and unwanted parts go.
    void PrepareFolder(const QString &folder);
    // The folder's archive, opened on first use in a run; created only when
    // `create`. nullptr when off or unusable.
    TDownloadArchive *Archive(const QString &folder, bool create);
    // Bytes free in folder above what was written since the last look; -1 unknown.
    qint64 FreeSpace(const QString &folder, bool fresh);
    void Remember(const QString &folder, const QByteArray &url, const TArchiveEntry &entry);
    // Ends the archives' open transactions (FCommitTimer).
    void CommitArchives();
    void Fail(int index, const QString &reason, TFailure failure, TTransferError error = TTransferError::Other,
              int httpStatus = 0);
    // Aborts a slot's transfer without reporting it to any record.
    void DropTransfer(TSlot &slot);
    bool Closing() const { return FOwner && FOwner->Closing(); }
    // A transient failure of the record's last attempt: queued again for
    // later when attempts are left (true).
    bool RetryLater(int index);
    void SkipDisallowed(int index);

    IDownloadOwner *FOwner = nullptr;
    std::deque<TFileListRec> FFileList; // references stay valid while records are appended
    QSet<QByteArray> FKnownUrls;        // lower-cased URLs of FFileList
    struct TCheckedPart;
    std::map<int, std::unique_ptr<QFutureWatcher<std::shared_ptr<TCheckedPart>>>> FPartChecks; // by record
    std::map<int, std::shared_ptr<TCheckedPart>> FCheckedParts; // ready for the record's start
    std::set<int> FImmediate;           // indexes in dsImmediate, ascending
    std::set<int> FWaiting;             // indexes in dsWaiting, ascending
    int FRunning = 0;                   // records in dsLoading == busy slots
    std::unique_ptr<TCurlMulti> FMulti; // outlives the slots' transfers
    std::array<std::unique_ptr<TSlot>, kSlotCount> FDownloaders;
    QTimer FTimer;
    bool FInTick = false;
    bool FStarting = false;
    bool FStartPending = false;
    quint64 FGeneration = 0; // counts ClearFileList calls

    int FLoadedCount = 0;
    int FDroppedCount = 0;
    QByteArray FFastExts = kDefaultFastExts;
    QString FDirectory;
    bool FIgnoreDblFilenames = true;
    int FImgMinWidth = 150;
    int FImgMinHeight = 150;
    TProxySettings FProxy;
    TTransferOptions FOptions;
    qint64 FDiskReserve = kDefaultDiskReserve;
    // Free bytes of FSpaceFolder when last looked at, and bytes written since.
    QString FSpaceFolder;
    qint64 FSpaceFree = -1;
    qint64 FSpaceWritten = 0;
    QString FUser;
    QString FPassword;
    QByteArray FCredentialOrigin;
    std::unique_ptr<THostGate> FOwnGate;
    QPointer<THostGate> FGate;
    QHash<QByteArray, int> FQueuedPerOrigin; // records in dsImmediate or dsWaiting, by origin
    QTimer FWake;                            // the earliest time a held-back record may start
    QElapsedTimer FClock;
    QByteArray FAgent;
    std::shared_ptr<TCookieJar> FCookies;
    QList<QByteArray> FExtraHeaders;
    TSilentHosts FSilentHosts; // of this run
    TNextNumbers FNextNumbers; // of this run
    QSet<QString> FSwept;      // folders rid of stale receive files in this run
    bool FArchiveEnabled = false;
    bool FRefresh = false;
    int FPartMaxAgeDays = kDefaultPartMaxAgeDays;
    // Per folder, for this run; a null entry: unusable in this run.
    std::map<QString, std::unique_ptr<TDownloadArchive>> FArchives;
    // A kept file is in the archive for good this long after it was saved at the latest.
    static constexpr int kCommitDelayMs = 1000;
    QTimer FCommitTimer;
};
