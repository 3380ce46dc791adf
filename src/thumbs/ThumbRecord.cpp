// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/ThumbRecord.h"

#include <algorithm>
#include <cmath>

#include <QFile>
#include <QtEndian>

#include "thumbs/FileSystem.h"
#include "thumbs/JpegCodec.h"
#include "thumbs/FileIcon.h"
#include "thumbs/ThumbCreate.h"
#include "thumbs/ThumbList.h"
#include "util/Cp1252.h"

namespace {

constexpr char kPictureMagic[] = "JFIF";
constexpr int kPictureHeaderBytes = 12;

QString DecodeText(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    const bool ascii = std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; });
    return ascii ? QString::fromLatin1(bytes) : DecodeUtf8OrCp1252(bytes);
}

QString ReadText(TFileSystem &store)
{
    return DecodeText(store.ReadString());
}

// Most records of a folder share their origin (the folder itself): share the
// text too.
QString ReadOrigin(TFileSystem &store)
{
    thread_local QByteArray lastBytes;
    thread_local QString lastText;
    const QByteArray bytes = store.ReadString();
    if (bytes != lastBytes) {
        lastText = DecodeText(bytes);
        lastBytes = bytes;
    }
    return lastText;
}

void BuildIcon(TThumb &thumb)
{
    const TThumbList *owner = thumb.Owner;
    const int index = int(thumb.Kind) - 1;
    if (owner && !owner->MediaThumbs.isEmpty()) {
        if (index >= 0 && index < owner->MediaThumbs.size())
            thumb.Image = owner->MediaThumbs.at(index);
        return;
    }
    if (thumb.Kind == fkPicture) {
        thumb.Image = BuildBrokenIcon();
        return;
    }
    const QString directory = owner ? owner->Directory() : QString();
    thumb.Image = BuildFileIcon(directory + thumb.FileName);
}

} // namespace

void WriteThumbRecord(TFileSystem &store, void *data)
{
    const TThumb &thumb = *static_cast<const TThumb *>(data);
    store.WriteInteger(kThumbRecordVersion);
    store.WriteString(QFile::encodeName(thumb.FileName));
    store.WriteInteger(SavedFileSize(thumb.FileSize));
    store.WriteDouble(thumb.FileDate);
    store.WriteByte(quint8(thumb.Kind));
    store.WriteString(thumb.Origin.toUtf8());
    store.WriteString(thumb.Headline.toUtf8());
    store.WriteInteger(thumb.PicWidth);
    store.WriteInteger(thumb.PicHeight);
    store.WriteByte(thumb.NoPicture ? 1 : 0);
    QByteArray picture;
    if (!thumb.NoPicture) {
        // Bytes made for this very picture, or copied from the entry's old
        // record while no picture is loaded, go in as they are.
        const bool encoded = !thumb.Encoded.isEmpty() &&
                             (thumb.Image.isNull() || thumb.EncodedKey == thumb.Image.cacheKey());
        if (encoded)
            picture = thumb.Encoded;
        else if (!thumb.Image.isNull())
            picture = EncodeThumbPicture(thumb.Image);
    }
    store.WriteInteger(qint32(picture.size()));
    store.WriteBuffer(picture);
    std::optional<QList<QByteArray>> caption;
    if (thumb.Caption) {
        caption.emplace();
        for (const QString &line : *thumb.Caption)
            caption->append(line.toUtf8());
    }
    store.WriteStrings(caption);
    store.WriteString(thumb.DateTaken.toUtf8());
    store.WriteString(thumb.Country.toUtf8());
    store.WriteString(thumb.Copyright.toUtf8());
    store.WriteInteger(thumb.OrderIndex);
    store.WriteString(thumb.Note.toUtf8());
}

void ReadThumbRecord(TFileSystem &store, TThumb &thumb, TThumbReadMode mode, TThumbRecordInfo *info)
{
    try {
        const qint32 version = store.ReadInteger();
        if (info)
            info->Version = version;
        thumb.FileName = ReadText(store);
        thumb.FileSize = store.ReadInteger();
        const double date = store.ReadDouble();
        // Sorting by date needs an order on every value.
        thumb.FileDate = std::isfinite(date) ? date : 0.0;
        thumb.Kind = TFileKind(store.ReadByte());
        thumb.Origin = ReadOrigin(store);
        thumb.Headline = ReadText(store);
        thumb.PicWidth = store.ReadInteger();
        thumb.PicHeight = store.ReadInteger();
        thumb.NoPicture = version >= 101 ? store.ReadByte() != 0 : false;
        const qint32 length = store.ReadInteger();
        if (info)
            info->PictureLength = length;
        switch (mode) {
        case TThumbReadMode::Summary:
            store.Skip(length);
            break;
        case TThumbReadMode::Raw: {
            const QByteArray bytes = store.ReadBuffer(length);
            if (info)
                info->Picture = bytes;
            break;
        }
        case TThumbReadMode::Full:
            if (thumb.NoPicture) {
                store.Skip(length);
                BuildIcon(thumb);
            } else if (length > 0) {
                thumb.Image = DecodeThumbPicture(store.ReadBuffer(length));
            }
            break;
        }
        if (version >= 102) {
            QList<QByteArray> lines;
            store.ReadStrings(lines);
            if (lines.isEmpty()) {
                thumb.Caption.reset();
            } else {
                QStringList caption;
                caption.reserve(lines.size());
                for (const QByteArray &line : lines)
                    caption.append(DecodeText(line));
                thumb.Caption = caption;
            }
        }
        if (version >= 103) {
            thumb.DateTaken = ReadText(store);
            thumb.Country = ReadText(store);
            thumb.Copyright = ReadText(store);
        }
        if (version >= 104)
            thumb.OrderIndex = store.ReadInteger();
        if (version >= 105)
            thumb.Note = ReadText(store);
    } catch (const TStoreError &) {
        // A record that ends early keeps what was read.
    }
}

void ReadThumbSummary(TFileSystem &store, void *data)
{
    ReadThumbRecord(store, *static_cast<TThumb *>(data), TThumbReadMode::Summary);
}

void ReadThumbFull(TFileSystem &store, void *data)
{
    ReadThumbRecord(store, *static_cast<TThumb *>(data), TThumbReadMode::Full);
}

QByteArray EncodeThumbPicture(const QImage &image)
{
    const QByteArray jpeg = EncodeJpeg(image, kThumbJpegQuality);
    if (jpeg.isEmpty())
        return {};
    QByteArray field;
    field.reserve(kPictureHeaderBytes + jpeg.size());
    field.append(kPictureMagic, 4);
    char b[4];
    qToLittleEndian<qint32>(0, b);
    field.append(b, 4);
    qToLittleEndian<qint32>(qint32(jpeg.size()), b);
    field.append(b, 4);
    field.append(jpeg);
    return field;
}

QImage DecodeThumbPicture(const QByteArray &field)
{
    if (!field.startsWith(kPictureMagic))
        return DecodeJpeg(field);
    if (field.size() < kPictureHeaderBytes)
        return {};
    const qint64 n = qFromLittleEndian<qint32>(field.constData() + 8);
    if (n <= 0)
        return {};
    return DecodeJpeg(field.mid(kPictureHeaderBytes, qMin<qint64>(n, field.size() - kPictureHeaderBytes)));
}
