// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>

#include "download/DownloadQueue.h"

// The program's own pictures, built in from resources.qrc (sources and how to
// render them: scripts/render-pictures). Each comes in a normal and a
// high-density (@2x) version where it is shown at a fixed logical size.

// Registers the built-in pictures; every accessor below does it first. Call
// it before anything refers to them by name (the help pages use
// "qrc:/lumigrab/state/loaded.png" and the like).
void InitPictures();

// The icon of a download state in the download list and the legend (16 px),
// the picture of StateIconIndex (download/DownloadListModel.h);
// a null icon for dsListed, which shows none.
QIcon StateIcon(TDownloadState state);

// The product picture of the about box, at its logical size kAboutPictureSize
// for a screen of the given device pixel ratio.
inline constexpr QSize kAboutPictureSize(360, 140);
QPixmap AboutPicture(qreal devicePixelRatio = 1.0);

// The built-in picture "DefImg" that the "Letztes Bild" view shows until the
// first download; a null image when it cannot be read.
inline constexpr char16_t kDefaultLastImagePath[] = u":/lumigrab/DefImg.jpg";
QImage DefaultLastImage();

// The application icon in every size the icon theme uses (16 to 256 px).
QIcon AppIcon();
