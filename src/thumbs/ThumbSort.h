// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class TThumb;

// The orders a thumbnail list keeps its entries in, each ascending.
enum TSortOrder { soNone = 0, soFileName, soFileSize, soFileDate, soPicSize, soOrigin };

// The list's text order: ASCII letters folded to upper case, then code
// points; a prefix sorts first.
int CompareText(const QString &a, const QString &b);

// Negative, zero or positive as `a` sorts before, with or after `b` under
// `order`: the custom position (soNone), the name, the size, the date, the
// pixel count or the origin. Entries that compare equal have no defined order.
int CompareThumbs(TSortOrder order, const TThumb &a, const TThumb &b);
