// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <memory>

#include <QObject>
#include <QStringList>
#include <QThread>

#include "util/FileOps.h"

// The thread of a TFileMoveJob; it reports through its signals.
class TFileMoveThread final : public QThread
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFileMoveThread)

public:
    TFileMoveThread(const QStringList &sources, const QString &targetFolder);

Q_SIGNALS:
    void FileDone(int index, const TFileResult &result);
    void Progress(qint64 done, qint64 total);

protected:
    void run() override;

private:
    const QStringList FSources;
    const QString FTarget;
};

// Moves files into a folder on a thread of its own (MoveFileTo per file:
// across file systems a copy, then the source removed), with progress in
// bytes over all files. Cancel stops before the next file; a file being
// copied is finished, so nothing is left half-copied. The object can go at
// any time: its thread then ends on its own and deletes itself.
class TFileMoveJob final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFileMoveJob)

public:
    TFileMoveJob(const QStringList &sources, const QString &targetFolder, QObject *parent = nullptr);
    ~TFileMoveJob() override;

    void Start();
    void Cancel();
    bool Running() const { return FThread != nullptr; }
    const QStringList &Sources() const { return FSources; }

Q_SIGNALS:
    // Each file's outcome, in order (see MoveFileTo).
    void FileMoved(int index, const TFileResult &result);
    void Progress(qint64 done, qint64 total);
    void Finished(bool cancelled);

private:
    void ThreadFinished();
    void Detach();

    QStringList FSources;
    QString FTarget;
    TFileMoveThread *FThread = nullptr;
    bool FCancelled = false;
};
