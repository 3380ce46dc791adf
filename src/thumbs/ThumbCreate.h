// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include "thumbs/FileKinds.h"

class QDateTime;

// Making thumbnails: picture loading, scaling, metadata, icons, file dates.
//
// Everything here is reentrant and may run on worker threads: no list
// access, no QPixmap/QIcon. The list and its entries build on these
// (TThumbList::CreatePictureThumb, TThumb::ReadMetadata, TThumb::Rebuild);
// icons are FileIcon.h.

// Longer side of a thumbnail.
inline constexpr int kThumbSize = 80;

// Error texts of the thumbnail library.
inline constexpr char kErrCorruptImage[] = "corrupt image; unable to create thumb";
inline constexpr char kErrNoImage[] = "no image... :-(";

enum class TPictureFormat { Unknown, Bmp, Ico, Jpeg, Png, Tiff, Pcx, Gif, J2k, Webp, Heif, Jxl, Svg, Tga };

// True when the file's extension is in kPictureExts (FileKinds.h).
bool IsPictureFile(const QString &fileName);

// True for ".jpg" and ".jpeg" in any letter case.
bool IsJpegExtension(const QString &fileName);

// The format that the file's extension stands for (Unknown when not ours).
TPictureFormat FormatForExtension(const QString &fileName);

// The format that the content's first bytes show (Unknown when none of ours).
TPictureFormat SniffFormat(const QByteArray &data);

// The format check: the content's format when it matches the extension's,
// else Unknown.
TPictureFormat CheckPictureFormat(const QString &fileName, const QByteArray &data);

// Metadata texts as the file stores them (8-bit, empty when absent).
struct TPictureMeta {
    QByteArray Headline;  // IPTC 2:105
    QByteArray Caption;   // IPTC 2:120, unsplit
    QByteArray Country;   // IPTC 2:101
    QByteArray Copyright; // IPTC 2:116
    QByteArray Make;      // EXIF 0x010F
    QByteArray Model;     // EXIF 0x0110
    QByteArray DateTime;  // EXIF 0x0132
};

// Reads the IPTC and EXIF texts of a picture file's content through exiv2.
// False when exiv2 cannot read the content (meta stays empty).
bool ReadPictureMeta(const QByteArray &data, TPictureMeta &meta);

// The same texts from a JPEG's metadata segments as the decoder kept them
// (TJpegDecoded::ExifBlock and PhotoshopSegments), with exiv2's rules for
// joining and damaged blocks, so that the file needs no second parse.
bool ReadJpegMarkerMeta(const QByteArray &exifBlock, const QList<QByteArray> &photoshopSegments, TPictureMeta &meta);

// The descriptive texts of an entry (as TThumb holds them).
struct TThumbTexts {
    QString Headline;
    std::optional<QStringList> Caption; // absent: no caption list
    QString Country;
    QString Copyright;
    QString DateTaken;
};

// Fills the still-empty fields of `texts` from `meta` (IPTC when `iptc`,
// the camera and EXIF date when `exif`), with the trimming and date rules.
// Bytes that are not UTF-8 are read as Windows-1252.
void ApplyMetadata(TThumbTexts &texts, const TPictureMeta &meta, bool iptc, bool exif);

// An EXIF "yyyy:MM:dd hh:mm:ss" date in the user's short date form with a
// four-digit year, two blanks and the time as given; an invalid date gives
// an empty text; any other text comes back unchanged.
QString FormatExifDate(const QString &exifDateTime);

// The loaded picture between loading and scaling.
struct TPicture {
    QImage Image;             // as decoded, turned upright; the thumbnail after MakeThumb
    bool ReducedJpeg = false; // set by PrepareJpegLoad: decode JPEG aimed at TargetSide
    // The longer side the picture is wanted at: a reduced JPEG decode aims
    // at it (0: at 80), SVG is rendered at it (0: its own size, bounded).
    int TargetSide = 0;
    bool IsJpeg = false;      // loaded through the JPEG decoder
    int FullWidth = 0;        // JPEG: the stored size, as shown (after orientation)
    int FullHeight = 0;
    bool HasMeta = false; // Meta was read
    TPictureMeta Meta;
};

// Asks for the reduced-scale decode when the name has a JPEG extension.
bool PrepareJpegLoad(TPicture &picture, const QString &fileName);

// Loads `data` (the content of `fileName`) into `picture`. With `checkFormat`
// content that does not match the extension is refused; without, the content
// decides the decoder. With `readMeta` the IPTC/EXIF texts are read too.
// Returns false with an error text on any failure.
bool LoadPicture(TPicture &picture, const QString &fileName, const QByteArray &data, bool checkFormat, bool readMeta,
                 QString &error);

// Scales the picture in place so that its longer side is `side` pixels
// (Lanczos3, or a plain stretch when `fast`); with `grow` false a smaller
// picture keeps its size. Fails with kErrCorruptImage when the picture has
// no width or no height.
bool MakeThumb(TPicture &picture, bool fast, QString &error, int side = kThumbSize, bool grow = true);

// The thumbnail size for a w x h picture (longer side `side`, the other at
// least 1).
QSize ThumbSizeFor(int width, int height, int side = kThumbSize);

// Lanczos3 resampling to `size` (a separable filter of our own). Reductions
// by 6 and more first average blocks of pixels, so that the cost stays
// bounded for very large pictures.
QImage ResampleLanczos3(const QImage &image, QSize size);

// What to load for one picture file.
struct TThumbRequest {
    bool Fast = false; // the list's FastResample
    int MinWidth = 0;  // smaller pictures fail
    int MinHeight = 0;
    bool CheckFormat = true; // refuse content that does not match the extension
    enum class Meta { None, JpegOnly, All } ReadMeta = Meta::JpegOnly;
    int Side = kThumbSize; // longer side of the thumbnail
    bool Grow = true;      // false: smaller pictures are not enlarged
    bool Encode = true;    // make the cache record's picture field
};

// One finished thumbnail, or the reason why there is none.
struct TPictureThumb {
    bool Ok = false;
    QString Error;
    bool TooSmall = false; // below the asked minimum size, not damaged
    bool NoFile = false;   // gone, or no regular file: nothing to call damaged
    QImage Image;     // the thumbnail
    int PicWidth = 0; // full size as shown
    int PicHeight = 0;
    bool IsJpeg = false;
    bool HasMeta = false; // Meta/Texts were read
    TPictureMeta Meta;
    TThumbTexts Texts; // ApplyMetadata on empty texts (IPTC and EXIF)
    // The cache record's picture field for Image, made by the same thread,
    // so that storing the entry encodes nothing.
    QByteArray Encoded;
};

// The whole road from file to thumbnail for one picture file: read, check,
// decode (JPEG at reduced scale), size check, metadata, scale. Thread-safe.
TPictureThumb LoadPictureThumb(const QString &path, const TThumbRequest &request);

// The same on bytes already in memory; `fileName` only gives the extension.
TPictureThumb LoadPictureThumbFromData(const QByteArray &data, const QString &fileName, const TThumbRequest &request);

// A last-write time as days since 1899-12-30 in local time, the fraction
// being the time of day (the cache file's date form).
double FileTimeToDateTime(const QDateTime &lastWrite);
