// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/Thumb.h"

#include <algorithm>
#include <limits>

#include <QFileInfo>

#include "thumbs/ThumbCreate.h"
#include "thumbs/ThumbList.h"

qint32 SavedFileSize(qint64 size)
{
    return qint32(std::clamp<qint64>(size, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

TThumb::TThumb(TThumbList *owner) : Owner(owner)
{
}

TThumb::~TThumb() = default;

void TThumb::Assign(const TThumb &source)
{
    FileName = source.FileName;
    FileSize = source.FileSize;
    FileDate = source.FileDate;
    Kind = source.Kind;
    Origin = source.Origin;
    Headline = source.Headline;
    PicWidth = source.PicWidth;
    PicHeight = source.PicHeight;
    Image = source.Image.copy();
    Caption = source.Caption;
    DateTaken = source.DateTaken;
    Country = source.Country;
    Copyright = source.Copyright;
    Note = source.Note;
    BrokenReason = source.BrokenReason;
    OrderIndex = source.OrderIndex;
    RecordNo = -1;
}

std::unique_ptr<TThumb> TThumb::CreateCopy(const TThumb &source, TThumbList *newOwner)
{
    auto copy = std::make_unique<TThumb>(newOwner);
    copy->Assign(source);
    copy->OrderIndex = -1;
    return copy;
}

void TThumb::Rename(const QString &newPath)
{
    const QString newName = QFileInfo(newPath).fileName();
    if (!Owner || !Owner->RenameThumb(*this, newName))
        FileName = newName;
}

bool TThumb::Update()
{
    return Owner && Owner->UpdateThumb(*this);
}

void TThumb::ReadMetadata(const TPictureMeta &meta, bool iptc, bool exif)
{
    TThumbTexts texts{Headline, Caption, Country, Copyright, DateTaken};
    ApplyMetadata(texts, meta, iptc, exif);
    Headline = texts.Headline;
    Caption = texts.Caption;
    Country = texts.Country;
    Copyright = texts.Copyright;
    DateTaken = texts.DateTaken;
}

void TThumb::SetPicture(const QImage &image, const QByteArray &encoded)
{
    Image = image;
    Encoded = encoded;
    EncodedKey = image.cacheKey();
}

void TThumb::Rebuild(bool readMetadata)
{
    if (Kind == fkPicture && Owner) {
        const QString path = Owner->Directory() + FileName;
        if (QFileInfo(path).isFile()) {
            Image = {};
            TThumbRequest request;
            request.Fast = Owner->FastResample;
            request.CheckFormat = false;
            request.ReadMeta = readMetadata ? TThumbRequest::Meta::All : TThumbRequest::Meta::None;
            const TPictureThumb r = LoadPictureThumb(path, request);
            if (r.Ok) {
                PicWidth = r.PicWidth;
                PicHeight = r.PicHeight;
                SetPicture(r.Image, r.Encoded);
                if (readMetadata && r.HasMeta)
                    ReadMetadata(r.Meta, true, true);
            }
        }
    }
    // Without a new picture Update takes the stored one back.
    Update();
}
