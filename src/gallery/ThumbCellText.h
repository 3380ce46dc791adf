// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QString>

class QDateTime;
class QLocale;

// The texts of a grid cell, without a window.

using TTextWidth = std::function<int(const QString &text)>;

// The text as it fits into a line of `available` pixels: whole when it is
// narrower than available - 2, else its longest head that fits with "..."
// behind it (at least "..."). Heads end between whole characters.
QString FitText(const QString &text, int available, const TTextWidth &width);

// Below 1024 bytes the bytes ("1023 Bytes"), else whole kilobytes ("1 KB").
QString FileSizeText(qint64 size);

// "W x H", empty when both are 0 (the line keeps its place).
QString ImageSizeText(int width, int height);

// A cache date (days since 1899-12-30, local time) as a local date and time.
QDateTime FileDateTime(double fileDate);

// The date and the time to the minute, both in the locale's short form;
// the time is left out at exactly midnight, or when `withTime` is false.
QString FileDateText(double fileDate, const QLocale &locale, bool withTime = true);

// The date line of a cell: date and time when they fit, else the date
// alone (fitted), rather than a time cut short.
QString FitDateText(double fileDate, const QLocale &locale, int available, const TTextWidth &width);
