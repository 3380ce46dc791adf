// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include <QHash>
#include <QString>
#include <QThread>

#include "thumbs/FileKinds.h"
#include "thumbs/FolderFiles.h"

struct TPictureThumb; // ThumbCreate.h

// One step of the folder scan, handed to the user-interface thread.
struct TScanItem {
    TFileInfo File;
    int Percent = -1;                         // -1: no progress report
    bool Process = false;                     // a file of a known kind
    bool Gone = false;                        // a known file the folder no longer holds
    std::shared_ptr<TPictureThumb> Preloaded; // the thumbnail made ahead, when it was needed
};

// What a scan needs to know, copied when it starts: the thread never looks
// at the list.
struct TScanSetup {
    QString Directory; // with trailing "/"
    bool ReportProgress = false;
    bool ReportGone = false; // hand the known files that are gone over at the end
    bool FastResample = true;
    TFileKindLists Kinds;
    // Entries at the start: name -> saved size. A future, so that the folder
    // can be listed while the list is still being filled from its cache.
    std::shared_future<QHash<QString, qint32>> KnownSizes;
};

// Enumerates a folder and hands its files, in the folder's order, to the
// hand-over callback, which runs on the thread this object lives in (the
// user-interface thread); the scan waits until each batch was handled, or
// until it is asked to stop. Pictures that will need a thumbnail are decoded
// ahead on a small pool (a bounded window), so the user-interface thread
// only stores results. The callback returns false to end the scan.
//
// Deadlock rule: the user-interface thread never blocks waiting for this
// thread; to see it end it requests interruption and runs its event loop.
// This thread never waits for a hand-over past an interruption request, so
// that also works from inside a hand-over. The object must not be deleted
// while a hand-over of it runs.
class TScanDirectoryThread final : public QThread
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TScanDirectoryThread)

public:
    using THandOver = std::function<bool(const std::vector<TScanItem> &items)>;

    TScanDirectoryThread(TScanSetup setup, THandOver handOver, QObject *parent = nullptr);
    ~TScanDirectoryThread() override;

    // Asks the scan to end. Unlike the interruption request alone it holds
    // after the thread has ended too, so a hand-over still queued then never
    // reaches the callback (whose owner may be gone by then).
    void Stop();

protected:
    void run() override;

private:
    bool NeedsThumb(const TFileInfo &file) const;
    // Empties `items`; false when the scan is to end.
    bool HandOver(std::vector<TScanItem> &items);

    const TScanSetup FSetup;
    const THandOver FHandOver;
    QHash<QString, qint32> FKnownSizes; // from FSetup.KnownSizes, once it is there
    std::atomic<bool> FStopped{false};
};

// Loads a picture for the scan's look-ahead (no minimum size, format check,
// JPEG metadata); what TThumbList::CreatePictureThumb takes as `preloaded`.
std::shared_ptr<TPictureThumb> PreloadPictureThumb(const QString &path, bool fast);
