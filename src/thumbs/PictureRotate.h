// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Turning picture files a quarter turn in place, without loss.

// A picture's orientation as clockwise quarter turns followed by a
// left-right mirror (the eight EXIF orientations).
struct TPictureTurn {
    int Turns = 0; // 0..3
    bool Mirror = false;
    bool operator==(const TPictureTurn &) const = default;
};
// EXIF orientation 1..8 (anything else counts as 1).
TPictureTurn TurnOfOrientation(int orientation);
int OrientationOfTurn(TPictureTurn turn);
// `turn` followed by a quarter turn clockwise or anticlockwise.
TPictureTurn TurnAfter(TPictureTurn turn, bool clockwise);

struct TRotateResult {
    bool Ok = false;
    QString Error;
    // A JPEG whose size is no whole number of blocks keeps its pixels and
    // is turned by its orientation tag alone, which every viewer honours.
    bool TagOnly = false;
};

// Turns the file a quarter turn as it is shown (its EXIF orientation
// applied) and writes it back atomically. JPEG is transformed losslessly in
// its compressed form, the orientation reset to 1; PNG, BMP, TIFF and WebP
// are decoded and written again, and only when the result reads back pixel
// for pixel. Other formats are refused.
TRotateResult RotatePictureFile(const QString &path, bool clockwise);
