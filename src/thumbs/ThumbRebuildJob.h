// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class TThumbList;
struct TPictureThumb; // ThumbCreate.h

// Makes the thumbnails of some entries of a list again from their files:
// decoding, scaling and encoding on the global thread pool (a few files at
// a time), storing each result on the list's thread as it comes. Entries
// are named, not held, so entries that go meanwhile are skipped; the job
// ends when its list is closed or opened on another folder.
class TThumbRebuildJob final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TThumbRebuildJob)

public:
    TThumbRebuildJob(TThumbList *list, const QStringList &fileNames, bool readMetadata, QObject *parent = nullptr);
    ~TThumbRebuildJob() override;

    void Start();
    // Stops: no further entry changes; Finished(true) follows at once.
    void Cancel();
    bool Running() const { return FRunning; }
    int Done() const { return FDone; }
    int Total() const { return int(FNames.size()); }

Q_SIGNALS:
    void Progress(int done, int total);
    void Finished(bool cancelled);

private:
    void StartMore();
    void Store(const QString &fileName, const TPictureThumb &result);
    void End(bool cancelled);
    bool ListStillOurs() const;

    QPointer<TThumbList> FList;
    QString FDirectory;
    QStringList FNames;
    bool FReadMetadata;
    bool FFast;
    int FNext = 0;
    int FInFlight = 0;
    int FDone = 0;
    bool FRunning = false;
    quint64 FRun = 0; // results of a cancelled run are dropped
};
