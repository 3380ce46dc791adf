// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>

#include <QImage>
#include <QString>
#include <QStringList>

#include "thumbs/FileKinds.h"

class TThumbList;
struct TPictureMeta; // ThumbCreate.h

// The cache record holds sizes as 32-bit integers; files of 2 GiB and more
// are stored as INT32_MAX ("2 GiB or more"). Entries keep the full size in
// memory, and the change test compares the saved forms, so an entry read
// from the cache and one just made from the file compare alike.
qint32 SavedFileSize(qint64 size);

// One entry of a thumbnail list: a file of the folder with its facts and,
// while needed, its thumbnail. The list owns its entries.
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
    // The record's picture field made for the Image whose cacheKey is
    // EncodedKey (by the thread that made the thumbnail); empty once stored.
    QByteArray Encoded;
    qint64 EncodedKey = 0;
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
    // Why the picture could not be read (in memory only; a broken entry read
    // back from the cache has none).
    QString BrokenReason;

    // A picture file without a thumbnail: its content could not be read.
    bool IsBroken() const { return Kind == fkPicture && NoPicture; }

    // Copies the file facts, texts, picture and order; RecordNo becomes -1.
    void Assign(const TThumb &source);
    // A new entry of `newOwner` with the facts of `source` and OrderIndex -1.
    static std::unique_ptr<TThumb> CreateCopy(const TThumb &source, TThumbList *newOwner);
    // The file was renamed to `newPath` by the caller: rewrites the record
    // and announces the change.
    void Rename(const QString &newPath);
    // Rewrites the entry's record after fields changed and announces the
    // change. False (and logged, "Update before Add :-(") for an entry that
    // is not in its list.
    bool Update();
    // Takes a thumbnail and, when given, its encoded record field.
    void SetPicture(const QImage &image, const QByteArray &encoded);
    // Fills the still-empty texts from the picture's metadata.
    void ReadMetadata(const TPictureMeta &meta, bool iptc, bool exif);
    // Makes the thumbnail again from the file and rewrites the record; a
    // picture that cannot be read keeps its stored thumbnail.
    void Rebuild(bool readMetadata);
};
