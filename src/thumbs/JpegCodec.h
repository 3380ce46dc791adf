// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

// JPEG through libjpeg-turbo. Every function is reentrant (one decoder object
// per call) and may run on worker threads.

// Quality of the thumbnails stored in the cache file.
inline constexpr int kThumbJpegQuality = 80;

// Encodes a baseline JFIF file. Transparent pixels are flattened onto white.
// Returns an empty array for a null image or on failure.
QByteArray EncodeJpeg(const QImage &image, int quality);

// Decodes a whole JPEG file at full size; a null image on any error.
QImage DecodeJpeg(const QByteArray &data);

// Result of a reduced-scale decode.
struct TJpegDecoded {
    QImage Image;      // decoded at 1/Divisor, not yet turned upright
    int FullWidth = 0; // stored size from the frame header
    int FullHeight = 0;
    int Divisor = 1;     // 1, 2, 4 or 8
    int Orientation = 1; // EXIF orientation 1..8, 1 when absent or invalid
    QString Error;       // empty on success
    // With `keepMetaMarkers`, the metadata segments before the first scan
    // (where exiv2 reads them too): the first Exif APP1 segment's TIFF
    // structure (after "Exif\0\0") and the payloads of the Photoshop APP13
    // segments (after "Photoshop 3.0\0") in file order.
    QByteArray ExifBlock;
    QList<QByteArray> PhotoshopSegments;
};

// The reduced-scale divisor: the largest of 8, 4, 2 that keeps both sides at
// least `minSide` pixels (integer division), else 1.
int JpegScaleDivisor(int width, int height, int minSide);

// The reduced-scale divisor for a thumbnail that fits a `side` box: the
// largest of 8, 4, 2 whose decode still holds that thumbnail at its full
// size (integer division), else 1.
int JpegThumbDivisor(int width, int height, int side);

// How a reduced decode aims at its target side.
enum class TJpegScaleRule {
    BothSides, // both sides at least the target (JpegScaleDivisor)
    Thumbnail, // just covers a thumbnail of the target side (JpegThumbDivisor)
};

// Decodes `data` at the divisor chosen for a `targetSide` box (0: full size).
// Refuses pictures beyond the decoder's memory bound like damaged ones.
TJpegDecoded DecodeJpegScaled(const QByteArray &data, int targetSide, bool keepMetaMarkers = false,
                              TJpegScaleRule rule = TJpegScaleRule::BothSides);
