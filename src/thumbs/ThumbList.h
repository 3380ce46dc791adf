// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <future>
#include <memory>
#include <vector>

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "thumbs/FileKinds.h"
#include "thumbs/FolderFiles.h"
#include "thumbs/Thumb.h"
#include "thumbs/ThumbCache.h"
#include "thumbs/ThumbSort.h"

class QFileSystemWatcher;
class QTimer;
class TFileSystem;
class TScanDirectoryThread;
struct TPictureThumb; // ThumbCreate.h
struct TScanItem;     // ScanDirectoryThread.h

// The kinds of notice a grid passes on to its own listeners; the list
// announces them as the signals OnThumbInserted (tnNewFile), OnThumbsChanged
// (tnUpdateFile), OnScanStarted (tnStartDirScan) and OnScanEnded (tnEndDirScan).
enum TThumbNotifyType { tnNewFile = 0, tnUpdateFile, tnStartDirScan, tnEndDirScan };

// The entries of one folder, filled from its cache file "Thumbs.Lib" and
// kept current by a folder scan. Lives on the user-interface thread; every
// change of the entries and the cache, and every signal, happens there.
//
// Change notices: every change of the entries is announced once it is
// complete, so a view that applies the notices in order mirrors the list:
//   OnThumbInserted(index)      one entry is new at `index`; later entries
//                               moved one down (scan, AddFile, AddThumb,
//                               InsertThumb).
//   OnThumbRemoved(index)       the entry at `index` is gone; later entries
//                               moved one up (Delete, a refresh whose file
//                               is no longer a readable picture).
//   OnThumbsChanged(first, last) entries first..last changed in place
//                               (refresh of a changed file, Rename, Update,
//                               Rebuild, custom positions renumbered).
//   OnThumbsReordered()         same entries, new order (SetSortOrder, Sort,
//                               RenumberOrder when it moved entries).
//   OnThumbsReset()             start afresh from Count() and Items():
//                               after OpenDirectory filled the list (from
//                               the cache, or its replacement after damage),
//                               and after Close dropped the entries.
// Scan notices: OnScanStarted() right after the folder scan began;
// OnProgress(percent) before each file it hands over and 100 at its end
// (only while connected when the scan starts); OnScanEnded() when the scan
// thread has ended, stopped or not.
//
// A slot may call back into the list, even Close or OpenDirectory: the list
// is consistent whenever it emits, and an operation that was interrupted so
// stops (AddFile then returns the index it announced).
class TThumbList final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TThumbList)

public:
    explicit TThumbList(bool keepImages, QObject *parent = nullptr);
    // Closes the list; scan threads that still run are left to end on their
    // own (they delete themselves), nothing waits for them.
    ~TThumbList() override;

    // Settings; change them only while no scan runs.
    bool FastResample = true;
    QList<QImage> MediaThumbs; // icons by kind - 1 for entries without picture; empty: desktop icons

    void OpenDirectory(const QString &directory, bool scan, const QStringList *fileTypes, bool compactOnClose);
    void Close();

    int AddFile(const QString &path, const QString &origin, const QString &note, int minWidth, int minHeight);
    // AddFile with the thumbnail made, and encoded for the cache, on a worker
    // thread: returns at once; OnFileAdded(path, index) follows on this
    // thread (index -1 when no entry came of it or the list was closed or
    // reopened meanwhile). With `reopenCache` the cache file is opened afresh
    // first, for a file another program may have written to.
    void QueueFile(const QString &path, const QString &origin, const QString &note, int minWidth, int minHeight,
                   bool reopenCache);
    // Files queued whose entry has not been made yet.
    int PendingFiles() const { return FPendingFiles; }
    int AddOrUpdateFile(const QString &directory, const TFileInfo &file, const QString &origin, const QString &note,
                        int minWidth, int minHeight, bool byScan);
    int RefreshEntry(int index, const QString &directory, const TFileInfo &file, const QString &origin);
    // Takes the entry when it inserts it; when an entry of that name exists
    // the caller keeps `thumb` and gets the existing index.
    int AddThumb(std::unique_ptr<TThumb> &thumb);
    int InsertThumb(std::unique_ptr<TThumb> &thumb);
    void Delete(int index);

    int Count() const { return int(FItems.size()); }
    TThumb *Items(int index) const;
    TThumb *AddedItems(int n) const;
    QString FileNames(int index) const;
    bool Selected(int index) const;
    void SetSelected(int index, bool selected);
    int IndexOf(const QString &fileName) const; // exact name
    int IndexOfThumb(const TThumb *thumb) const;

    TSortOrder SortOrder() const { return FSortOrder; }
    void SetSortOrder(TSortOrder order);
    void Sort();
    int Compare(const TThumb &a, const TThumb &b) const { return CompareThumbs(FSortOrder, a, b); }
    // The first position whose entry does not compare below `thumb`.
    int FindInsertPos(const TThumb &thumb, bool *found = nullptr) const;
    void RenumberOrder();

    TFileKind GetFileKind(const QString &fileName) const { return FKinds.KindOf(fileName); }
    void SetFileTypes(const QStringList &lines) { FKinds = TFileKindLists::FromFileTypes(lines); }

    // Makes sure the entry holds its picture, reading it from the cache.
    void LoadThumbImage(TThumb &thumb);
    // Fills the pictures of entries first..last that hold none, in one pass
    // over the cache in file order: what a view calls for its visible rows.
    void LoadThumbImages(int first, int last);
    // Closes the cache and opens the folder's "Thumbs.Lib" again; false when
    // it cannot be opened (the entries then have no cache until the next
    // OpenDirectory).
    bool ReopenCache();
    void RecountAdded();

    void StartScan(const QString &directory);
    // Watches the open folder: files that appear, change or vanish from
    // outside are taken in by a quiet scan (no scan notices, no progress)
    // shortly after the folder's last change.
    void SetWatching(bool on);
    // Asks the scan to stop; does not wait. Its later hand-overs are dropped.
    void StopScan();
    // Stops the scan and ends it now (OnScanEnded when one ran): its thread
    // is detached and deletes itself once it has ended. Also from a slot of
    // this list; never waits.
    void FinishScan();

    // Makes the picture entry's thumbnail from directory + FileName and sets
    // PicWidth/PicHeight (and, with `readMetadata`, the empty texts). A
    // picture that cannot be read becomes a broken entry (NoPicture, with
    // BrokenReason). False for a picture below the minimum size; the caller
    // then destroys the entry. `preloaded` is,
    // when given, PreloadPictureThumb of that file made ahead on a worker
    // thread: used instead of loading, still applying the minimum size and,
    // only with `readMetadata`, its texts.
    bool CreatePictureThumb(const QString &directory, int minWidth, int minHeight, TThumb &thumb, bool readMetadata,
                            const TPictureThumb *preloaded = nullptr);

    // For TThumb: rewrite an entry's record and announce it (false when the
    // entry is not in this list), and take a new file name.
    bool UpdateThumb(TThumb &thumb);
    bool RenameThumb(TThumb &thumb, const QString &newName);

    QString Directory() const { return FDirectory; }
    QString PictureExts() const { return FKinds.Pictures; }
    QString SoundExts() const { return FKinds.Sounds; }
    QString VideoExts() const { return FKinds.Videos; }
    QString OtherExts() const { return FKinds.Others; }
    TFileSystem *Cache() const { return FCache.Store(); }
    bool TempCache() const { return FCache.IsTemporary(); }
    QString TempCacheName() const { return FCache.TemporaryName(); }
    bool KeepImages() const { return FKeepImages; }
    bool CompactOnClose() const { return FCompactOnClose; }
    bool Scanning() const { return FScanning; }
    int AddedCount() const { return FAddedCount; }

Q_SIGNALS:
    void OnThumbInserted(int index);
    void OnThumbRemoved(int index);
    void OnThumbsChanged(int first, int last);
    void OnThumbsReordered();
    void OnThumbsReset();
    void OnScanStarted();
    void OnProgress(int percent);
    void OnScanEnded();
    void OnFileAdded(const QString &path, int index);

private:
    void FillFromCache();
    // Starts the scan thread; `knownSizes` arrives when the entries are there.
    void BeginScan(const QString &directory, std::shared_future<QHash<QString, qint32>> knownSizes, bool quiet = false);
    void WatchDirectory();
    void RefreshFolder();
    QHash<QString, qint32> KnownSizes() const;
    void ScanThreadFinished(TScanDirectoryThread *thread, quint64 generation);
    // Runs a batch of the scan; false when the scan was stopped or the list
    // closed or reopened since.
    bool ProcessScannedFiles(quint64 generation, const std::vector<TScanItem> &items);
    int AddFileImpl(const QString &path, const QString &origin, const QString &note, int minWidth, int minHeight,
                    const TPictureThumb *preloaded);
    int AddOrUpdateFileImpl(const QString &directory, const TFileInfo &file, const QString &origin, const QString &note,
                            int minWidth, int minHeight, bool byScan, const TPictureThumb *preloaded);
    int RefreshEntryImpl(int index, const QString &directory, const TFileInfo &file, const TPictureThumb *preloaded);
    // Replaces the entry's record; the picture is dropped only when it
    // reached the cache, so an entry never loses a thumbnail it could not save.
    void RewriteRecord(TThumb &thumb);
    // Before a rewrite of an entry whose picture is not loaded.
    void KeepStoredPicture(TThumb &thumb);
    void DropImageIfSaved(TThumb &thumb);
    // Sorts and tells whether any entry moved.
    bool SortQuietly();
    // Renumbers the custom positions and rewrites those records; the range
    // of changed indexes, or an empty range.
    std::pair<int, int> RenumberQuietly();
    void EmitChanged(std::pair<int, int> range);
    void NameIndexAdd(TThumb *thumb);
    void NameIndexRemove(TThumb *thumb);
    void RemoveAt(int index);

    std::vector<std::unique_ptr<TThumb>> FItems;
    QHash<QString, TThumb *> FByName; // first entry of each name
    QString FDirectory;
    TFileKindLists FKinds;
    TSortOrder FSortOrder = soNone;
    TThumbCache FCache;
    bool FKeepImages = false;
    bool FCompactOnClose = false;
    bool FScanning = false;
    bool FStopRequested = false; // the current scan was asked to stop
    // Every scan thread started and not yet ended; the current one is last.
    std::vector<std::unique_ptr<TScanDirectoryThread>> FScanThreads;
    quint64 FScanGeneration = 0; // a hand-over of an older scan is dropped
    quint64 FOpenGeneration = 0; // counts Close: a slot may close the list under an operation
    int FHandOverDepth = 0;      // a hand-over runs: its thread object must live on
    int FAddedCount = 0;
    int FPendingFiles = 0;
    bool FQuietScan = false; // the running scan is a refresh of the watched folder
    bool FWatching = false;
    QFileSystemWatcher *FWatcher = nullptr;
    QTimer *FRefreshTimer = nullptr;
};
