// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class TThumb;

// The orders a thumbnail list keeps its entries in, each ascending.
enum TSortOrder { soNone = 0, soFileName, soFileSize, soFileDate, soPicSize, soOrigin, soDateTaken, soFileType };

// The list's text order: ASCII letters folded to upper case, then code
// points; a prefix sorts first.
int CompareText(const QString &a, const QString &b);

// Names as people read them: runs of digits by their value ("img9" before
// "img10"), letters in the order of the user's language; names that differ
// only in case or leading zeros fall back to CompareText, so the order is total.
int CompareNames(const QString &a, const QString &b);

// When a picture was taken (EXIF), else its file date; days since 1899-12-30.
double TakenOrFileDate(const TThumb &thumb);

// Negative, zero or positive as `a` sorts before, with or after `b` under
// `order`: the custom position (soNone), the name, the size, the date, the
// pixel count, the origin, the date taken or the file type (kind, then
// extension, then name). Entries that compare equal have no defined order.
int CompareThumbs(TSortOrder order, const TThumb &a, const TThumb &b);
