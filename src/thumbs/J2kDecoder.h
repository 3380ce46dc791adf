// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// JPEG 2000 (raw codestream or JP2 box file) through OpenJPEG. Reentrant.

// True when `data` starts like a JPEG 2000 codestream or a JP2 file.
bool IsJ2kHeader(const QByteArray &data);

// Decodes the picture; a null image and an error text on any failure.
// Refuses pictures above `maxPixels` before decoding them.
QImage DecodeJ2k(const QByteArray &data, QString *error = nullptr, qint64 maxPixels = 64'000'000);

// Encodes a lossless codestream (used to make test pictures).
QByteArray EncodeJ2k(const QImage &image);
