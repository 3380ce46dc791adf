// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/ThumbRebuildJob.h"

#include <QFutureWatcher>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "thumbs/Thumb.h"
#include "thumbs/ThumbCreate.h"
#include "thumbs/ThumbList.h"

TThumbRebuildJob::TThumbRebuildJob(TThumbList *list, const QStringList &fileNames, bool readMetadata, QObject *parent)
    : QObject(parent), FList(list), FDirectory(list ? list->Directory() : QString()), FNames(fileNames),
      FReadMetadata(readMetadata), FFast(list && list->FastResample)
{
}

TThumbRebuildJob::~TThumbRebuildJob() = default;

void TThumbRebuildJob::Start()
{
    if (FRunning)
        return;
    FRunning = true;
    FNext = 0;
    FDone = 0;
    if (FNames.isEmpty()) {
        End(false);
        return;
    }
    StartMore();
}

void TThumbRebuildJob::Cancel()
{
    if (FRunning)
        End(true);
}

bool TThumbRebuildJob::ListStillOurs() const
{
    return FList && FList->Directory() == FDirectory && !FDirectory.isEmpty();
}

void TThumbRebuildJob::StartMore()
{
    // A bounded window keeps memory flat and leaves the pool to others too.
    const int window = qMax(1, QThread::idealThreadCount());
    while (FRunning && FInFlight < window && FNext < FNames.size()) {
        const QString name = FNames.at(FNext++);
        TThumbRequest request;
        request.Fast = FFast;
        request.CheckFormat = false;
        request.ReadMeta = FReadMetadata ? TThumbRequest::Meta::All : TThumbRequest::Meta::None;
        const QString path = FDirectory + name;
        auto *watcher = new QFutureWatcher<TPictureThumb>(this);
        const quint64 run = FRun;
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, name, run] {
            const TPictureThumb result = watcher->result();
            watcher->deleteLater();
            if (run != FRun)
                return;
            --FInFlight;
            Store(name, result);
            if (!FRunning)
                return;
            ++FDone;
            Q_EMIT Progress(FDone, Total());
            if (FDone == Total())
                End(false);
            else
                StartMore();
        });
        ++FInFlight;
        watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(),
                                             [path, request] { return LoadPictureThumb(path, request); }));
    }
}

void TThumbRebuildJob::Store(const QString &fileName, const TPictureThumb &result)
{
    if (!ListStillOurs()) {
        End(true);
        return;
    }
    const int index = FList->IndexOf(fileName);
    TThumb *thumb = FList->Items(index);
    if (!thumb || thumb->Kind != fkPicture)
        return;
    if (result.Ok) {
        thumb->PicWidth = result.PicWidth;
        thumb->PicHeight = result.PicHeight;
        thumb->SetPicture(result.Image, result.Encoded);
        if (FReadMetadata && result.HasMeta)
            thumb->ReadMetadata(result.Meta, true, true);
    }
    // A picture that cannot be read keeps its stored thumbnail.
    thumb->Update();
}

void TThumbRebuildJob::End(bool cancelled)
{
    FRunning = false;
    ++FRun;
    FInFlight = 0;
    Q_EMIT Finished(cancelled);
}
