// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include "thumbs/PictureDetails.h"

// Loading and scaling pictures for the viewer. Everything here is reentrant
// and runs on worker threads; sizes are in device pixels.

// How a picture of `picture` size appears in a view of `view` size: at 100 %
// when it fits both ways, else fitted into the view with its aspect kept
// (never below 1 x 1).
struct TViewerFit {
    QSize Size;
    bool Scaled = false;
};
TViewerFit FitForView(QSize picture, QSize view);

// Where a `shown`-sized rendering sits centred in a view of `view` size.
// The corner lands on a whole device pixel, so a 100 % picture stays crisp.
QRect CentreInView(QSize shown, QSize view);

// A picture decoded for the viewer.
struct TViewerPicture {
    QImage Image;   // upright; a JPEG may be decoded at a reduced scale
    QSize FullSize; // the picture's own size, upright
    QString Error;  // empty when loaded
    // The file as it was when read: a later request for the same, unchanged
    // file needs no second decode.
    QDateTime Modified;
    qint64 Bytes = -1;
    TPictureDetails Details;
    // A picture of several frames keeps its bytes for playing them.
    bool Animated = false;
    QByteArray Data;
};

// Whether `data` holds a GIF or WebP of more than one frame.
bool IsAnimation(const QByteArray &data);

// Whether `path` is still the file that `picture` was read from.
bool SameFile(const TViewerPicture &picture, const QString &path);

// Reports progress in percent; returning false stops the work.
using TViewerStep = std::function<bool(int percent)>;

// Reads and decodes a picture file of any type the thumbnails read (the
// content decides the decoder), within the thumbnail library's bounds.
// `room` is the largest view the picture may appear in (the screen): a JPEG
// is decoded at the smallest reduced scale that still covers it; an empty
// room decodes full size. Progress runs from 0 to 80.
TViewerPicture LoadViewerPicture(const QString &path, QSize room, const TViewerStep &step);

// The picture as shown in a view: the decoded image itself at 100 %, a
// Lanczos3 rendering when fitted.
QImage RenderForView(const TViewerPicture &picture, QSize view);

// Turns a decoded image upright by its EXIF orientation (1..8).
QImage TurnUpright(const QImage &image, int orientation);
