// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>

class TFileSystem;
class TThumb;

// The entry record of the cache file, version 105; readers take 100 to 105.
// Texts are stored as the bytes of the name on disk (UTF-8), read back as
// UTF-8 or, when not valid UTF-8, as Windows-1252.
inline constexpr qint32 kThumbRecordVersion = 105;

// The hooks a thumbnail list installs on its store; `data` is a TThumb.
void WriteThumbRecord(TFileSystem &store, void *data);
// Reads every field but skips the picture bytes.
void ReadThumbSummary(TFileSystem &store, void *data);
// Also decodes the thumbnail, or builds the icon of an entry without one.
void ReadThumbFull(TFileSystem &store, void *data);

// What a record holds besides the entry's fields.
struct TThumbRecordInfo {
    qint32 Version = 0;
    qint32 PictureLength = 0;
    QByteArray Picture; // the whole field, header included
};

enum class TThumbReadMode { Summary, Full, Raw };

// The reader behind both hooks. Never throws: a record that ends early or is
// damaged leaves the fields read so far. With Raw the picture bytes go to
// `info` and nothing is decoded.
void ReadThumbRecord(TFileSystem &store, TThumb &thumb, TThumbReadMode mode, TThumbRecordInfo *info = nullptr);

// The picture field: "JFIF", 0, the JPEG length, then the JPEG file (baseline,
// quality 80). Empty when the picture cannot be encoded.
QByteArray EncodeThumbPicture(const QImage &image);
// Reads a picture field; a field without the "JFIF" header is JPEG data from
// its first byte. A null image when it does not decode.
QImage DecodeThumbPicture(const QByteArray &field);
