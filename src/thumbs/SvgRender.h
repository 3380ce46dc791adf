// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// SVG pictures through Qt SVG, rendered at the size they are shown at.
// Reentrant; needs a QGuiApplication for text.

// True when the text starts like an XML or SVG document and names an <svg>
// element near its start.
bool IsSvgHeader(const QByteArray &data);

// Renders the document so that its longer side is `targetSide` pixels (0:
// its own size, bounded to a screen-sized picture); `natural` receives the
// document's own size (at least 1 x 1). Documents that are not
// well-formed, expand entities beyond a small bound or hold too many
// elements are refused; references to other files are dropped, so nothing
// outside the document is ever read. A null image and an error text on
// failure.
QImage RenderSvg(const QByteArray &data, int targetSide, QSize *natural = nullptr, QString *error = nullptr,
                 qint64 maxPixels = 64'000'000);
