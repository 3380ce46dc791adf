// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Every list of file extensions the program knows, in the extension-list
// form: lower-case extensions without dots, each framed by ";". An extension
// is on a list when ";" + extension + ";" occurs in it.

// Pictures the thumbnails, the viewer and the download size check can read.
inline constexpr char kPictureExts[] = ";bmp;ico;jpg;jpeg;png;tif;tiff;pcx;gif;j2k;webp;avif;heic;heif;jxl;svg;tga;";
// The pictures whose pixel size a download is measured by: not SVG, which
// has no pixel size, and whose reader would open the files it refers to.
inline constexpr char kMeasuredPictureExts[] = ";bmp;ico;jpg;jpeg;png;tif;tiff;pcx;gif;j2k;webp;avif;heic;heif;jxl;tga;";
inline constexpr char kSoundExts[] = ";wav;mp3;ra;mid;midi;ogg;oga;m4a;opus;flac;aac;";
inline constexpr char kVideoExts[] = ";avi;mpg;mpeg;mov;rm;mp4;m4v;webm;mkv;ogv;";
// File links a scan lists unless the settings say otherwise; the types of
// today's pages (webp ... opus) included.
inline constexpr char kDefaultAcceptedExts[] =
    ";jpg;jpeg;png;gif;tiff;tif;bmp;mp3;mid;midi;wav;mgg;mpeg;avi;mov;webp;avif;jxl;heic;svg;mp4;webm;ogg;m4a;opus;";
// What a scan accepts when it is given an empty list: the same.
inline constexpr const char *kFallbackAcceptedExts = kDefaultAcceptedExts;
// Files downloaded without being asked: the pictures, and the types of
// today's pages.
inline constexpr char kDefaultFastExts[] =
    ";bmp;ico;jpg;jpeg;png;tif;tiff;pcx;gif;j2k;webp;avif;jxl;heic;svg;mp4;webm;ogg;m4a;opus;";

// What a thumbnail entry is; the value is stored in the cache file.
enum TFileKind : quint8 { fkNone = 0, fkPicture = 1, fkSound = 2, fkVideo = 3, fkOther = 4 };

// The extension of a file name, lower-cased and without its dot; empty when
// the name has none.
QString FileExtension(QStringView fileName);

// True when `ext` (with or without its dot, any case) is on `list`.
bool InExtList(QStringView ext, QStringView list);

// The four lists a thumbnail list sorts files by.
struct TFileKindLists {
    QString Pictures = QString::fromLatin1(kPictureExts);
    QString Sounds = QString::fromLatin1(kSoundExts);
    QString Videos = QString::fromLatin1(kVideoExts);
    QString Others; // none by default

    // The kind by extension; the lists are tried pictures first.
    TFileKind KindOf(QStringView fileName) const;

    // Lists from file-type lines: "1" pictures, "2" sounds, "3" videos,
    // "4" others as the first character, the extension from the third on;
    // other lines are ignored.
    static TFileKindLists FromFileTypes(const QStringList &lines);
};
