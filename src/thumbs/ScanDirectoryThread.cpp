// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/ScanDirectoryThread.h"

#include <deque>

#include <QFuture>
#include <QSemaphore>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "thumbs/Thumb.h"
#include "thumbs/ThumbCreate.h"

namespace {

// Files handed over in one wait of the scan thread; small enough to keep
// the interface responsive, large enough that a folder of known files costs
// few round trips.
constexpr size_t kScanBatch = 1024;
// While it waits for a hand-over the thread looks this often whether it was
// asked to stop.
constexpr int kStopCheckMs = 10;

} // namespace

std::shared_ptr<TPictureThumb> PreloadPictureThumb(const QString &path, bool fast)
{
    TThumbRequest request;
    request.Fast = fast;
    request.MinWidth = 0;
    request.MinHeight = 0;
    request.CheckFormat = true;
    request.ReadMeta = TThumbRequest::Meta::JpegOnly;
    return std::make_shared<TPictureThumb>(LoadPictureThumb(path, request));
}

TScanDirectoryThread::TScanDirectoryThread(TScanSetup setup, THandOver handOver, QObject *parent)
    : QThread(parent), FSetup(std::move(setup)), FHandOver(std::move(handOver))
{
}

TScanDirectoryThread::~TScanDirectoryThread() = default;

void TScanDirectoryThread::Stop()
{
    FStopped = true;
    requestInterruption();
}

bool TScanDirectoryThread::NeedsThumb(const TFileInfo &file) const
{
    if (FSetup.Kinds.KindOf(file.Name) != fkPicture)
        return false;
    const auto it = FKnownSizes.constFind(file.Name);
    return it == FKnownSizes.constEnd() || it.value() != SavedFileSize(file.Size);
}

bool TScanDirectoryThread::HandOver(std::vector<TScanItem> &items)
{
    if (items.empty())
        return true;
    if (isInterruptionRequested())
        return false;
    // The batch is shared with the queued call, so that this thread can give
    // up waiting when asked to stop, even while the user-interface thread is
    // still inside the call (a slot there that finishes the scan).
    struct TBatch {
        std::vector<TScanItem> Items;
        QSemaphore Done;
        bool GoOn = false;
    };
    auto batch = std::make_shared<TBatch>();
    batch->Items = std::move(items);
    items.clear();
    QMetaObject::invokeMethod(
        this,
        [this, batch] {
            batch->GoOn = !FStopped && !isInterruptionRequested() && FHandOver(batch->Items);
            batch->Done.release();
        },
        Qt::QueuedConnection);
    while (!batch->Done.tryAcquire(1, kStopCheckMs)) {
        if (isInterruptionRequested())
            return false;
    }
    return batch->GoOn && !isInterruptionRequested();
}

void TScanDirectoryThread::run()
{
    const std::vector<TFileInfo> files =
        ListFolderFiles(FSetup.Directory, true, [this] { return isInterruptionRequested(); });
    if (FSetup.KnownSizes.valid()) {
        while (FSetup.KnownSizes.wait_for(std::chrono::milliseconds(kStopCheckMs)) != std::future_status::ready) {
            if (isInterruptionRequested())
                return;
        }
        try {
            FKnownSizes = FSetup.KnownSizes.get();
        } catch (const std::future_error &) {
            // The list went before it could tell; nothing is known then.
        }
    }

    // Pictures that will need a thumbnail are decoded ahead, at most `window`
    // at a time, so memory does not grow with the folder.
    // One processor is left to the user-interface thread, which stores what
    // the workers make; with all of them busy it waited for a turn.
    const int workers = qMax(1, QThread::idealThreadCount() - 1);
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
                ahead.emplace_back(next, QtConcurrent::run(&pool, PreloadPictureThumb,
                                                           FSetup.Directory + files[next].Name, FSetup.FastResample));
            ++next;
        }
        TScanItem item;
        item.File = files[i];
        item.Percent = FSetup.ReportProgress ? int(qint64(i + 1) * 100 / qint64(count)) : -1;
        item.Process = FSetup.Kinds.KindOf(item.File.Name) != fkNone;
        if (!ahead.empty() && ahead.front().first == i) {
            // Let the user-interface thread store what is done while this
            // picture is still being decoded.
            if (!ahead.front().second.isFinished()) {
                goOn = HandOver(batch);
                if (!goOn)
                    break;
            }
            item.Preloaded = ahead.front().second.result();
            ahead.pop_front();
        }
        const bool fresh = item.Preloaded != nullptr;
        batch.push_back(std::move(item));
        if (fresh || batch.size() >= kScanBatch)
            goOn = HandOver(batch);
    }
    if (goOn && FSetup.ReportGone && !isInterruptionRequested()) {
        QSet<QString> listed;
        listed.reserve(qsizetype(count));
        for (const TFileInfo &file : files)
            listed.insert(file.Name);
        for (auto it = FKnownSizes.cbegin(); it != FKnownSizes.cend(); ++it) {
            if (listed.contains(it.key()))
                continue;
            TScanItem gone;
            gone.File.Name = it.key();
            gone.Gone = true;
            batch.push_back(std::move(gone));
        }
    }
    if (goOn && !isInterruptionRequested())
        HandOver(batch);
    pool.clear();
    pool.waitForDone();
}
