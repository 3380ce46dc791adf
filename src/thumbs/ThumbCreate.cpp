// SPDX-License-Identifier: GPL-3.0-or-later
// The members of the thumbnail list and its entries that make thumbnails.
#include "thumbs/ThumbCreate.h"

#include <QFileInfo>

#include "thumbs/ThumbList.h"

bool TThumbList::CreatePictureThumb(const QString &directory, int minWidth, int minHeight, TThumb &thumb,
                                    bool readMetadata, const TPictureThumb *preloaded)
{
    thumb.Image = {};
    if (!IsPictureFile(thumb.FileName)) {
        thumb.NoPicture = true;
        return true;
    }
    thumb.NoPicture = false;
    TPictureThumb loaded;
    if (!preloaded) {
        TThumbRequest request;
        request.Fast = FastResample;
        request.MinWidth = minWidth;
        request.MinHeight = minHeight;
        request.ReadMeta = readMetadata ? TThumbRequest::Meta::JpegOnly : TThumbRequest::Meta::None;
        QString path = directory;
        if (!path.isEmpty() && !path.endsWith(u'/'))
            path += u'/';
        loaded = LoadPictureThumb(path + thumb.FileName, request);
        preloaded = &loaded;
    }
    const TPictureThumb &r = *preloaded;
    if (!r.Ok || r.PicWidth < minWidth || r.PicHeight < minHeight)
        return false;
    if (readMetadata && r.HasMeta)
        thumb.ReadMetadata(r.Meta, true, true);
    thumb.PicWidth = r.PicWidth;
    thumb.PicHeight = r.PicHeight;
    thumb.Image = r.Image;
    return true;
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
                Image = r.Image;
                if (readMetadata && r.HasMeta)
                    ReadMetadata(r.Meta, true, true);
            }
        }
    }
    // Without a new picture Update takes the stored one back.
    Update();
}
