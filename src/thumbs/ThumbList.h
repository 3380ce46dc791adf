// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

class TFileSystem;
class TThumbList;
class TScanDirectoryThread;
struct TPictureMeta;  // ThumbCreate.h
struct TPictureThumb; // ThumbCreate.h

enum TFileKind : quint8 { fkNone = 0, fkPicture = 1, fkSound = 2, fkVideo = 3, fkOther = 4 };

enum TSortOrder { soNone = 0, soFileName, soFileSize, soFileDate, soPicSize, soOrigin };

enum TThumbNotifyType { tnNewFile = 0, tnUpdateFile, tnStartDirScan, tnEndDirScan };

// Both run on the user-interface thread.
using TThumbNotifyEvent = std::function<void(TThumbNotifyType notifyType, int index)>;
using TThumbProgressEvent = std::function<void(int percent)>;

// One directory entry as the folder scan sees it.
struct TFileInfo {
    QString Name;        // without folder
    qint64 Size = 0;     // the cache keeps 32 bits; see SavedFileSize
    QDateTime LastWrite; // UTC
};

// The cache record holds sizes as 32-bit integers; files of 2 GiB and more
// are stored as INT32_MAX ("2 GiB or more"). Entries keep the full size in
// memory, and the change test compares the saved forms, so an entry read
// from the cache and one just made from the file compare alike.
qint32 SavedFileSize(qint64 size);

// One step of the folder scan, handed to the user-interface thread.
struct TScanItem {
    TFileInfo File;
    int Percent = -1;     // -1: no progress report
    bool Process = false; // a file of a known kind
    std::shared_ptr<TPictureThumb> Preloaded;
};

// One entry of a thumbnail list. The list owns its entries.
class TThumb final
{
public:
    explicit TThumb(TThumbList *owner);
    ~TThumb();
    Q_DISABLE_COPY_MOVE(TThumb)

    QString FileName; // without folder
    qint64 FileSize = 0;
    double FileDate = 0; // days since 1899-12-30, local time
    TFileKind Kind = fkNone;
    QString Origin;
    QString Headline;
    int PicWidth = 0;
    int PicHeight = 0;
    QImage Image; // null: none loaded
    std::optional<QStringList> Caption;
    QString DateTaken;
    QString Country;
    QString Copyright;
    int OrderIndex = -1;
    bool Selected = false;
    bool Checked = false;
    int RecordNo = -1; // -1 or 0: no record in the cache
    QString Note;
    TThumbList *Owner = nullptr;
    bool NoPicture = false;
    bool Added = false;

    // Copies the file facts, texts, picture and order; RecordNo becomes -1.
    void Assign(const TThumb &source);
    // A new entry of `newOwner` with the facts of `source` and OrderIndex -1.
    static std::unique_ptr<TThumb> CreateCopy(const TThumb &source, TThumbList *newOwner);
    // The file was renamed to `newPath` by the caller: rewrites the record
    // and reports tnUpdateFile.
    void Rename(const QString &newPath);
    // Rewrites the entry's record after fields changed; throws
    // std::logic_error("Update before Add :-(") for an entry not in its list.
    void Update();

    // Defined in ThumbCreate.cpp.
    // Fills the still-empty texts from the picture's metadata.
    void ReadMetadata(const TPictureMeta &meta, bool iptc, bool exif);
    // Makes the thumbnail again from the file and rewrites the record.
    void Rebuild(bool readMetadata);
};

// The entries of one folder, filled from its cache file "Thumbs.Lib" and
// kept current by a folder scan. Lives on the user-interface thread; every
// change of the entries, the cache and every event happens there.
class TThumbList final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TThumbList)

public:
    explicit TThumbList(bool keepImages, QObject *parent = nullptr);
    ~TThumbList() override;

    // Settings and events; change them only while no scan runs.
    TThumbNotifyEvent OnChange;
    TThumbProgressEvent OnProgress;
    bool FastResample = true;
    QList<QImage> MediaThumbs; // icons by kind - 1 for entries without picture; empty: desktop icons

    void OpenDirectory(const QString &directory, bool scan, const QStringList *fileTypes, bool compactOnClose);
    void Close();

    int AddFile(const QString &path, const QString &origin, const QString &note, int minWidth, int minHeight);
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
    int Compare(const TThumb &a, const TThumb &b) const;
    // The first position whose entry does not compare below `thumb`.
    int FindInsertPos(const TThumb &thumb, bool *found = nullptr) const;
    void RenumberOrder();

    TFileKind GetFileKind(const QString &fileName) const;
    // The kind by the given extension lists (pictures first).
    static TFileKind FileKindIn(const QString &fileName, const QString &pictureExts, const QString &soundExts,
                                const QString &videoExts, const QString &otherExts);
    void SetFileTypes(const QStringList &lines);

    void LoadThumbImage(TThumb &thumb);
    void ReopenCache();
    void RecountAdded();

    void StartScan(const QString &directory);
    void StopScan();

    // Defined in ThumbCreate.cpp. Makes the picture entry's thumbnail from
    // directory + FileName and sets PicWidth/PicHeight (and, with
    // `readMetadata`, the empty texts). False on any failure; the caller then
    // destroys the entry. `preloaded` is, when given, LoadPictureThumb of
    // that file made ahead on a worker thread (PreloadPictureThumb: Fast =
    // FastResample, no minimum size, format check, JPEG metadata): use it
    // instead of loading, still applying the minimum size and, only with
    // `readMetadata`, its texts.
    bool CreatePictureThumb(const QString &directory, int minWidth, int minHeight, TThumb &thumb, bool readMetadata,
                            const TPictureThumb *preloaded = nullptr);

    QString Directory() const { return FDirectory; }
    QString PictureExts() const { return FPictureExts; }
    QString SoundExts() const { return FSoundExts; }
    QString VideoExts() const { return FVideoExts; }
    QString OtherExts() const { return FOtherExts; }
    TFileSystem *Cache() const { return FCache.get(); }
    bool TempCache() const { return FTempCache; }
    QString TempCacheName() const { return FTempCacheName; }
    bool KeepImages() const { return FKeepImages; }
    bool CompactOnClose() const { return FCompactOnClose; }
    bool Scanning() const { return FScanning; }
    int AddedCount() const { return FAddedCount; }

private:
    friend class TThumb;
    friend class TScanDirectoryThread;

    void OpenCache();
    void InstallHooks();
    void FillFromCache();
    void ScanFinished(quint64 generation);
    // Runs a batch of the scan on the user-interface thread; false when the
    // scan was stopped or the list closed or reopened since.
    bool ProcessScannedFiles(quint64 generation, const TScanDirectoryThread *thread,
                             const std::vector<TScanItem> &items);
    int AddOrUpdateFileImpl(const QString &directory, const TFileInfo &file, const QString &origin, const QString &note,
                            int minWidth, int minHeight, bool byScan, const TPictureThumb *preloaded);
    int RefreshEntryImpl(int index, const QString &directory, const TFileInfo &file, const TPictureThumb *preloaded);
    // Writes the entry's record; returns its number, -1 when none was written.
    int AddRecord(TThumb &thumb);
    void DeleteRecord(int recordNo);
    // Replaces the entry's record by a new one. The picture is dropped only
    // when it reached the cache, so an entry never loses a thumbnail it
    // could not save.
    void RewriteRecord(TThumb &thumb);
    void DropImageIfSaved(TThumb &thumb);
    void Notify(TThumbNotifyType type, int index);
    void NameIndexAdd(TThumb *thumb);
    void NameIndexRemove(TThumb *thumb);
    bool IsListed(const TThumb *thumb) const;

    std::vector<std::unique_ptr<TThumb>> FItems;
    QHash<QString, TThumb *> FByName; // first entry of each name
    QString FDirectory;
    QString FPictureExts;
    QString FSoundExts;
    QString FVideoExts;
    QString FOtherExts;
    TSortOrder FSortOrder = soNone;
    std::unique_ptr<TFileSystem> FCache;
    bool FTempCache = false;
    QString FTempCacheName;
    bool FKeepImages = false;
    bool FCompactOnClose = false;
    bool FScanning = false;
    QPointer<TScanDirectoryThread> FScanThread;
    quint64 FScanGeneration = 0; // a hand-over of an older scan is dropped
    int FAddedCount = 0;
};

// Enumerates a folder and hands its files over to the list on the
// user-interface thread, in the folder's order, waiting until each batch was
// handled. Pictures that will need a thumbnail are decoded ahead on a small
// pool (a bounded window), so the user-interface thread only stores results.
// Frees itself when it ends.
class TScanDirectoryThread final : public QThread
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TScanDirectoryThread)

public:
    TScanDirectoryThread(TThumbList *owner, const QString &directory, quint64 generation);
    ~TScanDirectoryThread() override;

protected:
    void run() override;

private:
    friend class TThumbList;

    bool NeedsThumb(const TFileInfo &file) const;
    bool HandOver(const std::vector<TScanItem> &items);

    // Read on the user-interface thread only; cleared when the list goes.
    TThumbList *FOwner = nullptr;
    // The thread's own copies, taken on the user-interface thread at creation.
    QString FDirectory;
    quint64 FGeneration = 0;
    bool FReportProgress = false;
    bool FFastResample = true;
    QString FPictureExts;
    QString FSoundExts;
    QString FVideoExts;
    QString FOtherExts;
    QHash<QString, qint32> FKnownSizes; // entries at the start: name -> saved size
};

// Loads a picture for the scan's look-ahead; what CreatePictureThumb expects
// for its `preloaded` argument.
std::shared_ptr<TPictureThumb> PreloadPictureThumb(const QString &path, bool fast);

// The plain files of a folder as the scan sees them, in the file system's
// order: regular files and links to them; no folders, devices or hidden files
// (names starting with "."). Without `withFacts` only the names are filled.
// `stop` is asked before each entry.
std::vector<TFileInfo> ListFolderFiles(const QString &directory, bool withFacts,
                                       const std::function<bool()> &stop = {});

// The list's text order: ASCII letters folded to upper case, then byte values
// of the UTF-8 form; a prefix sorts first.
int CompareText(const QString &a, const QString &b);
