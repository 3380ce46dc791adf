// SPDX-License-Identifier: GPL-3.0-or-later
// The folder scan of the thumbnail list: the thread and the list's side of it.
#include <deque>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "thumbs/ThumbCreate.h"
#include "thumbs/ThumbList.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Files handed over in one wait of the scan thread; small enough to keep
// the interface responsive, large enough that a folder of known files costs
// few round trips.
constexpr int kScanBatch = 1024;

} // namespace

std::vector<TFileInfo> ListFolderFiles(const QString &directory, bool withFacts, const std::function<bool()> &stop)
{
    std::vector<TFileInfo> files;
    DIR *dir = ::opendir(QFile::encodeName(directory).constData());
    if (!dir)
        return files;
    const int fd = ::dirfd(dir);
    while (const dirent *e = ::readdir(dir)) {
        if (stop && stop())
            break;
        if (e->d_name[0] == '.')
            continue;
        const bool mayBeFile = e->d_type == DT_REG || e->d_type == DT_LNK || e->d_type == DT_UNKNOWN;
        if (!mayBeFile)
            continue;
        TFileInfo file;
        // The type alone tells a regular file; links and unknown types, and
        // the facts, need a look at the inode.
        if (withFacts || e->d_type != DT_REG) {
            struct stat st;
            if (::fstatat(fd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
            file.Size = st.st_size;
            file.LastWrite = QDateTime::fromMSecsSinceEpoch(
                qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC);
        }
        file.Name = QFile::decodeName(e->d_name);
        files.push_back(std::move(file));
    }
    ::closedir(dir);
    return files;
}

void TThumbList::StartScan(const QString &directory)
{
    StopScan();
    if (FScanThread)
        FScanThread->FOwner = nullptr;
    const quint64 generation = ++FScanGeneration;
    auto *thread = new TScanDirectoryThread(this, directory, generation);
    connect(thread, &QThread::finished, this, [this, generation] { ScanFinished(generation); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    FScanThread = thread;
    FScanning = true;
    thread->start();
    Notify(tnStartDirScan, -1);
}

void TThumbList::StopScan()
{
    // Does not wait: the thread may be blocked handing a batch to this very
    // thread. Its later hand-overs see the request and are dropped.
    if (FScanning && FScanThread)
        FScanThread->requestInterruption();
}

void TThumbList::ScanFinished(quint64 generation)
{
    if (generation != FScanGeneration)
        return;
    FScanning = false;
    FScanThread = nullptr;
    if (OnProgress)
        OnProgress(100);
    Notify(tnEndDirScan, -1);
}

bool TThumbList::ProcessScannedFiles(quint64 generation, const TScanDirectoryThread *thread,
                                     const std::vector<TScanItem> &items)
{
    for (const TScanItem &item : items) {
        // Any handler below may close or reopen the list.
        if (generation != FScanGeneration || thread->isInterruptionRequested())
            return false;
        if (item.Percent >= 0 && OnProgress) {
            OnProgress(item.Percent);
            if (generation != FScanGeneration || thread->isInterruptionRequested())
                return false;
        }
        if (!item.Process)
            continue;
        // A known file of unchanged size: the per-file step would find the
        // entry and leave it as it is (a scan marks nothing as added), so
        // spare it the search for the entry's index.
        const TThumb *known = FByName.value(item.File.Name);
        if (known && known->FileName == item.File.Name &&
            SavedFileSize(known->FileSize) == SavedFileSize(item.File.Size))
            continue;
        try {
            AddOrUpdateFileImpl(FDirectory, item.File, FDirectory, QString(), 0, 0, true, item.Preloaded.get());
        } catch (const std::exception &) {
            // One file's failure does not stop the scan.
        }
    }
    return true;
}

TScanDirectoryThread::TScanDirectoryThread(TThumbList *owner, const QString &directory, quint64 generation)
    : FOwner(owner), FDirectory(directory.endsWith(u'/') ? directory : directory + u'/'), FGeneration(generation),
      FReportProgress(bool(owner->OnProgress)), FFastResample(owner->FastResample), FPictureExts(owner->FPictureExts),
      FSoundExts(owner->FSoundExts), FVideoExts(owner->FVideoExts), FOtherExts(owner->FOtherExts)
{
    FKnownSizes.reserve(owner->Count());
    for (const auto &e : owner->FItems)
        FKnownSizes.insert(e->FileName, SavedFileSize(e->FileSize));
}

TScanDirectoryThread::~TScanDirectoryThread() = default;

bool TScanDirectoryThread::NeedsThumb(const TFileInfo &file) const
{
    if (TThumbList::FileKindIn(file.Name, FPictureExts, FSoundExts, FVideoExts, FOtherExts) != fkPicture)
        return false;
    const auto it = FKnownSizes.constFind(file.Name);
    return it == FKnownSizes.constEnd() || it.value() != SavedFileSize(file.Size);
}

bool TScanDirectoryThread::HandOver(const std::vector<TScanItem> &items)
{
    if (items.empty())
        return true;
    bool goOn = false;
    // Blocks until the user-interface thread ran the batch. That thread never
    // waits for this one, so this cannot deadlock; if this object is deleted
    // first, Qt releases the wait.
    QMetaObject::invokeMethod(
        this, [&] { goOn = FOwner && FOwner->ProcessScannedFiles(FGeneration, this, items); },
        Qt::BlockingQueuedConnection);
    return goOn && !isInterruptionRequested();
}

void TScanDirectoryThread::run()
{
    const std::vector<TFileInfo> files =
        ListFolderFiles(FDirectory, true, [this] { return isInterruptionRequested(); });

    // Pictures that will need a thumbnail are decoded ahead, at most `window`
    // at a time, so memory does not grow with the folder.
    const int workers = qMax(1, QThread::idealThreadCount());
    const size_t window = size_t(2 * workers + 2);
    QThreadPool pool;
    pool.setMaxThreadCount(workers);
    std::deque<std::pair<size_t, QFuture<std::shared_ptr<TPictureThumb>>>> ahead;
    size_t next = 0;

    const size_t count = files.size();
    std::vector<TScanItem> batch;
    bool goOn = true;
    for (size_t i = 0; i < count && goOn && !isInterruptionRequested(); ++i) {
        while (next < count && ahead.size() < window) {
            if (NeedsThumb(files[next]))
                ahead.emplace_back(
                    next, QtConcurrent::run(&pool, PreloadPictureThumb, FDirectory + files[next].Name, FFastResample));
            ++next;
        }
        TScanItem item;
        item.File = files[i];
        item.Percent = FReportProgress ? int(qint64(i + 1) * 100 / qint64(count)) : -1;
        item.Process =
            TThumbList::FileKindIn(item.File.Name, FPictureExts, FSoundExts, FVideoExts, FOtherExts) != fkNone;
        if (!ahead.empty() && ahead.front().first == i) {
            // Let the user-interface thread store what is done while this
            // picture is still being decoded.
            if (!ahead.front().second.isFinished()) {
                goOn = HandOver(batch);
                batch.clear();
                if (!goOn)
                    break;
            }
            item.Preloaded = ahead.front().second.result();
            ahead.pop_front();
        }
        const bool fresh = item.Preloaded != nullptr;
        batch.push_back(std::move(item));
        if (fresh || batch.size() >= size_t(kScanBatch)) {
            goOn = HandOver(batch);
            batch.clear();
        }
    }
    if (goOn && !isInterruptionRequested())
        HandOver(batch);
    pool.clear();
    pool.waitForDone();
}
