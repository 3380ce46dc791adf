// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <memory>

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include "thumbs/DesktopThumbs.h"

template <typename T> class QFutureWatcher;

// One thumbnail larger than the cache file's 80 pixels.
struct TLargeThumb {
    QImage Image;        // at most Bucket pixels a side; null on failure
    QString Error;       // why there is none
    bool Cached = false; // read from the desktop's cache
};

// The whole road for one file and size class, on the calling thread: the
// desktop cache, else our failure record, else the picture decoded (JPEG at
// reduced scale) and stored in the cache, or a failure recorded.
TLargeThumb MakeLargeThumb(const TDesktopThumbStore &store, const QString &path, int bucket);

// Makes large thumbnails on the worker pool, a few at a time, in the order
// they were last asked for: a view asks for its visible cells first, and a
// new request replaces the waiting ones, so scrolling never builds a queue
// of cells no longer in view. The latest results stay in a cache of fixed
// size, so memory does not grow with the folder or the thumbnail size.
class TLargeThumbLoader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TLargeThumbLoader)

public:
    explicit TLargeThumbLoader(TDesktopThumbStore store, QObject *parent = nullptr);
    ~TLargeThumbLoader() override;

    // Absolute paths, most wanted first, all in one size class. Paths whose
    // thumbnail is cached or failed are skipped.
    void Request(const QStringList &paths, int bucket);
    // The thumbnail made or read before (null when not in the cache).
    QImage Cached(const QString &path, int bucket) const;
    // The file gave no thumbnail of that size this session.
    bool Failed(const QString &path, int bucket) const;
    // Forgets what was made (a folder changed or a file was rebuilt).
    void Forget(const QString &path);
    // The cache's bound in bytes of pixels.
    void SetCacheBytes(qint64 bytes);
    // Whether a path of `bucket` is waiting or being made.
    bool IsPending(const QString &path, int bucket) const;
    // Anything waiting or being made.
    bool Busy() const { return !FWaiting.empty() || !FRunning.isEmpty(); }
    const TDesktopThumbStore &Store() const { return FStore; }

Q_SIGNALS:
    void OnLoaded(const QString &path, int bucket, const QImage &image, const QString &error);

private:
    struct TJob {
        QString Path;
        int Bucket = 0;
    };
    void StartJobs();
    void JobFinished(QFutureWatcher<TLargeThumb> *watcher, const TJob &job);

    TDesktopThumbStore FStore;
    std::deque<TJob> FWaiting;
    QSet<QString> FRunning; // path + '\n' + bucket
    int FMaxRunning = 1;
    QCache<QString, QImage> FCache; // cost in KiB
    QSet<QString> FFailed;
};
