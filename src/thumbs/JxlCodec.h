// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// JPEG XL through libjxl. Reentrant.

// True for a bare JPEG XL codestream or its box container.
bool IsJxlHeader(const QByteArray &data);

// Decodes the first frame, turned as the file says; a null image and an
// error text on any failure. The declared size is checked against
// `maxPixels` before the pixel buffer is made.
QImage DecodeJxl(const QByteArray &data, QString *error = nullptr, qint64 maxPixels = 64'000'000);

// Encodes a lossless codestream (makes test pictures).
QByteArray EncodeJxl(const QImage &image);
