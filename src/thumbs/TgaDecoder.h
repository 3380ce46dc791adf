// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// A TGA reader for every form pictures are stored in: colour-mapped,
// true-colour and grey, plain or run-length encoded, 8/15/16/24/32 bits,
// rows from the top or the bottom. (Qt's own plugin reads only TGA 2.0
// files, which most writers do not make.) Reentrant.

// True when the header's fields all hold values the format knows. TGA has
// no signature: this is a plausibility test.
bool IsTgaHeader(const QByteArray &data);

// Decodes the picture; a null image and an error text on any failure.
// Never reads outside `data`; refuses pictures above `maxPixels` before
// allocating them.
QImage DecodeTga(const QByteArray &data, QString *error = nullptr, qint64 maxPixels = 64'000'000);
