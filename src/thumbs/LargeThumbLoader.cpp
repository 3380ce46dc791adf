// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/LargeThumbLoader.h"

#include <algorithm>

#include <QFutureWatcher>
#include <QThread>
#include <QtConcurrent>

#include "thumbs/ThumbCreate.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kDefaultCacheBytes = 64LL * 1024 * 1024;
// Upper bound on failure records; once reached the whole set is cleared, so files that failed get
// tried again.
constexpr qsizetype kMaxFailed = 10'000;

// The newline separates path and size class, for example "/pics/a.jpg\n256"; FRunning, FCache and
// FFailed all use this key.
QString JobKey(const QString &path, int bucket)
{
    return path + u'\n' + QString::number(bucket);
}

} // namespace

TLargeThumb MakeLargeThumb(const TDesktopThumbStore &store, const QString &path, int bucket)
{
    TLargeThumb result;
    TDesktopThumbKey key;
    // Files without a key (per the error, not regular files) get no thumbnail and no failure
    // record.
    if (!DesktopThumbKeyOf(path, key)) {
        result.Error = u"not a regular file"_s;
        return result;
    }
    result.Image = store.Read(key, bucket);
    if (!result.Image.isNull()) {
        result.Cached = true;
        return result;
    }
    // A recorded failure for this key skips the decode.
    if (store.HasFailure(key)) {
        result.Error = u"picture not readable"_s;
        return result;
    }
    TThumbRequest request;
    request.Side = bucket;
    request.Grow = false;
    request.Encode = false;
    request.ReadMeta = TThumbRequest::Meta::None;
    const TPictureThumb thumb = LoadPictureThumb(path, request);
    if (!thumb.Ok) {
        result.Error = thumb.Error;
        // A file that changed while it was read is tried again next time.
        TDesktopThumbKey after;
        // The failure is recorded only if the modification time and size are the same after the
        // load as before it.
        if (DesktopThumbKeyOf(path, after) && after.MTime == key.MTime && after.Size == key.Size)
            store.WriteFailure(key);
        return result;
    }
    result.Image = thumb.Image;
    // The store receives the full picture size along with the thumbnail.
    store.Write(key, bucket, result.Image, QSize(thumb.PicWidth, thumb.PicHeight));
    return result;
}

TLargeThumbLoader::TLargeThumbLoader(TDesktopThumbStore store, QObject *parent)
    : QObject(parent), FStore(std::move(store)), FMaxRunning(std::max(1, QThread::idealThreadCount()))
{
    SetCacheBytes(kDefaultCacheBytes);
}

void TLargeThumbLoader::SetCacheBytes(qint64 bytes)
{
    // Cache cost counts KiB with a minimum of 1; the default 64 MiB gives 65536.
    FCache.setMaxCost(qsizetype(std::max<qint64>(1, bytes / 1024)));
}

QImage TLargeThumbLoader::Cached(const QString &path, int bucket) const
{
    const QImage *image = FCache.object(JobKey(path, bucket));
    return image ? *image : QImage();
}

bool TLargeThumbLoader::Failed(const QString &path, int bucket) const
{
    return FFailed.contains(JobKey(path, bucket));
}

void TLargeThumbLoader::Forget(const QString &path)
{
    // Removes the path from the cache and failure set for every size in kDesktopThumbSizes; jobs
    // that are running or waiting are untouched.
    for (const int bucket : kDesktopThumbSizes) {
        FCache.remove(JobKey(path, bucket));
        FFailed.remove(JobKey(path, bucket));
    }
}

// Running jobs finish on the pool and are dropped with their watchers.
TLargeThumbLoader::~TLargeThumbLoader() = default;

void TLargeThumbLoader::Request(const QStringList &paths, int bucket)
{
    // Earlier waiting jobs are dropped; running ones finish and still report.
    FWaiting.clear();
    for (const QString &path : paths) {
        const QString key = JobKey(path, bucket);
        if (!FRunning.contains(key) && !FCache.contains(key) && !FFailed.contains(key))
            FWaiting.push_back({path, bucket});
    }
    StartJobs();
}

bool TLargeThumbLoader::IsPending(const QString &path, int bucket) const
{
    if (FRunning.contains(JobKey(path, bucket)))
        return true;
    return std::any_of(FWaiting.begin(), FWaiting.end(),
                       [&](const TJob &j) { return j.Bucket == bucket && j.Path == path; });
}

void TLargeThumbLoader::StartJobs()
{
    // At most FMaxRunning jobs run at once; the rest wait in request order.
    while (!FWaiting.empty() && FRunning.size() < FMaxRunning) {
        const TJob job = FWaiting.front();
        FWaiting.pop_front();
        FRunning.insert(JobKey(job.Path, job.Bucket));
        auto *watcher = new QFutureWatcher<TLargeThumb>(this);
        connect(watcher, &QFutureWatcher<TLargeThumb>::finished, this,
                [this, watcher, job] { JobFinished(watcher, job); });
        // The watcher is connected before its future is set, so a job that finishes at once still
        // reports.
        watcher->setFuture(
            QtConcurrent::run([store = FStore, job] { return MakeLargeThumb(store, job.Path, job.Bucket); }));
    }
}

void TLargeThumbLoader::JobFinished(QFutureWatcher<TLargeThumb> *watcher, const TJob &job)
{
    const TLargeThumb result = watcher->result();
    // Deleted later because this runs inside the watcher's own finished signal.
    watcher->deleteLater();
    const QString key = JobKey(job.Path, job.Bucket);
    FRunning.remove(key);
    if (!result.Image.isNull()) {
        // QCache owns the copy and may evict older entries at once; a 512 x 512 RGB32 image costs
        // 1024.
        FCache.insert(key, new QImage(result.Image), qsizetype(std::max<qint64>(1, result.Image.sizeInBytes() / 1024)));
    } else {
        if (FFailed.size() >= kMaxFailed)
            FFailed.clear();
        FFailed.insert(key);
    }
    // Free slots are refilled before listeners hear about the result.
    StartJobs();
    Q_EMIT OnLoaded(job.Path, job.Bucket, result.Image, result.Error);
}
