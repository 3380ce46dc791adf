// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// A small PCX reader: 1-bit black and white, 2/4/8-bit palette pictures,
// 1-bit multi-plane (EGA) pictures and 24/32-bit colour. Reentrant.

// True when `data` starts with a PCX header we could read.
bool IsPcxHeader(const QByteArray &data);

// Decodes the picture; a null image and an error text on any failure.
// Never reads outside `data`; refuses pictures above `maxPixels`.
QImage DecodePcx(const QByteArray &data, QString *error = nullptr, qint64 maxPixels = 64'000'000);
