// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// AVIF and HEIC (both HEIF containers) through libheif. Reentrant.

// True when `data` starts with an ISO box "ftyp" naming a HEIF brand (AVIF,
// HEIC and their image-sequence forms).
bool IsHeifHeader(const QByteArray &data);

// Decodes the primary picture, turned as the file says; a null image and an
// error text on any failure. The declared size is checked against
// `maxPixels` before anything is decoded.
QImage DecodeHeif(const QByteArray &data, QString *error = nullptr, qint64 maxPixels = 64'000'000);

// Encodes a picture as AVIF (`avif`) or HEIC; empty when the codec is
// missing. Makes test pictures.
QByteArray EncodeHeif(const QImage &image, bool avif);
