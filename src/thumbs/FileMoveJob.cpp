// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/FileMoveJob.h"

#include <utility>

#include <QFileInfo>

TFileMoveThread::TFileMoveThread(const QStringList &sources, const QString &targetFolder)
    : FSources(sources), FTarget(targetFolder)
{
}

void TFileMoveThread::run()
{
    qint64 total = 0;
    for (const QString &source : FSources)
        total += QFileInfo(source).size();
    qint64 before = 0;
    Q_EMIT Progress(0, total);
    for (int i = 0; i < FSources.size() && !isInterruptionRequested(); ++i) {
        const qint64 size = QFileInfo(FSources.at(i)).size();
        // Reported at most every 4 MiB, so a large copy does not flood the queue.
        qint64 reported = 0;
        const TFileResult result = MoveFileTo(FSources.at(i), FTarget, [&](qint64 done, qint64) {
            if (done - reported >= (4 << 20)) {
                reported = done;
                Q_EMIT Progress(before + done, total);
            }
        });
        before += size;
        Q_EMIT FileDone(i, result);
        Q_EMIT Progress(before, total);
    }
}

TFileMoveJob::TFileMoveJob(const QStringList &sources, const QString &targetFolder, QObject *parent)
    : QObject(parent), FSources(sources), FTarget(targetFolder)
{
}

TFileMoveJob::~TFileMoveJob()
{
    Detach();
}

void TFileMoveJob::Start()
{
    if (FThread)
        return;
    FCancelled = false;
    FThread = new TFileMoveThread(FSources, FTarget);
    connect(FThread, &TFileMoveThread::FileDone, this, &TFileMoveJob::FileMoved);
    connect(FThread, &TFileMoveThread::Progress, this, &TFileMoveJob::Progress);
    connect(FThread, &QThread::finished, this, &TFileMoveJob::ThreadFinished);
    FThread->start();
}

void TFileMoveJob::Cancel()
{
    if (!FThread)
        return;
    FCancelled = true;
    FThread->requestInterruption();
}

void TFileMoveJob::ThreadFinished()
{
    if (!FThread)
        return;
    FThread->deleteLater();
    FThread = nullptr;
    Q_EMIT Finished(FCancelled);
}

void TFileMoveJob::Detach()
{
    if (!FThread)
        return;
    // Nothing waits: the thread finishes its file and deletes itself.
    TFileMoveThread *thread = std::exchange(FThread, nullptr);
    thread->disconnect(this);
    thread->requestInterruption();
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (thread->isFinished())
        thread->deleteLater();
}
