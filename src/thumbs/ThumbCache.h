// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QString>

class TFileSystem;
class TThumb;
class TThumbList;

// The cache file behind one listed folder: the folder's "Thumbs.Lib", or a
// temporary file (prefix "THBS", deleted on close) when the folder cannot
// hold one or its "Thumbs.Lib" is not a plain file of its own (a link to
// another folder's cache, a special file). Store errors end here: they are
// logged and the operation counts as not done.
class TThumbCache final
{
public:
    static const QString kFileName; // "Thumbs.Lib"

    TThumbCache();
    ~TThumbCache();
    Q_DISABLE_COPY_MOVE(TThumbCache)

    // True when `directory` has a "Thumbs.Lib" that is a regular file (not
    // a link); such a file is filled from.
    static bool HasOwnFile(const QString &directory);

    // Opens (creating) the folder's file, else a temporary one.
    void Open(const QString &directory);

    struct TFillResult {
        std::vector<std::unique_ptr<TThumb>> Entries; // in record order
        bool Damaged = false;                         // the file was replaced; entries read before the damage kept
    };
    // Opens the folder's file and reads its live records as entries of
    // `owner`. Records of files that are gone, and those `accept` refuses,
    // are deleted. A damaged file is replaced by a new one that gets the
    // records of the entries read so far (entries whose thumbnail cannot be
    // fetched any more are dropped; the scan makes them anew).
    TFillResult Fill(const QString &directory, TThumbList *owner, const std::function<bool(const TThumb &)> &accept);

    // Packs first when `compact` and more than half of the records are
    // deleted; a temporary file is deleted.
    void Close(bool compact);
    // Closes the folder's file and opens it again (not a temporary one).
    // False when it cannot be opened; the cache is closed then.
    bool Reopen(const QString &directory);

    // The new record's number, -1 when none was written.
    int Add(TThumb &thumb);
    void Delete(int recordNo);
    // Replaces the entry's record by a new one and sets its RecordNo (kept
    // on a read-only file, whose old record stays). True when written.
    bool Rewrite(TThumb &thumb);
    // The thumbnail (or icon) stored for the entry `thumb` stands for, read
    // from record `recordNo`; null when it is not that entry's record.
    QImage StoredImage(const TThumb &thumb, int recordNo);
    // The same record's picture field as stored, not decoded: what a
    // rewritten record copies.
    QByteArray StoredPicture(const TThumb &thumb, int recordNo);

    TFileSystem *Store() const { return FStore.get(); }
    bool IsTemporary() const { return FTemporary; }
    QString TemporaryName() const { return FTemporaryName; }

private:
    bool OpenTemporary();
    void InstallHooks();

    std::unique_ptr<TFileSystem> FStore;
    bool FTemporary = false;
    QString FTemporaryName;
};
