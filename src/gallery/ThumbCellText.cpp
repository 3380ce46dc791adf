// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/ThumbCellText.h"

#include <cmath>
#include <utility>

#include <QDateTime>
#include <QLocale>
#include <QTextBoundaryFinder>

using namespace Qt::Literals::StringLiterals;

QString FitText(const QString &text, int available, const TTextWidth &width)
{
    const int limit = available - 2;
    if (width(text) < limit)
        return text;
    // Heads may end only between whole characters (no split surrogate pair
    // or combining mark). The widths grow with the head, so the longest head
    // that fits is found by halving.
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size(); at = finder.toNextBoundary())
        ends.append(at);
    const QString ellipsis = u"..."_s;
    qsizetype lo = 0; // ends[0..lo) fit
    qsizetype hi = ends.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (width(text.left(ends[mid]) + ellipsis) < limit)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo == 0 ? ellipsis : text.left(ends[lo - 1]) + ellipsis;
}

QString FileSizeText(qint64 size)
{
    if (size < 1024)
        return QString::number(size) + u" Bytes"_s;
    return QString::number(size / 1024) + u" KB"_s;
}

QString ImageSizeText(int width, int height)
{
    if (width == 0 && height == 0)
        return {};
    return QString::number(width) + u" x "_s + QString::number(height);
}

namespace {

// The wall-clock date and time the cache holds, never shifted by a change
// of the local offset.
std::pair<QDate, QTime> WallClock(double fileDate)
{
    double days = std::floor(fileDate);
    qint64 ms = std::llround((fileDate - days) * 86'400'000.0);
    if (ms >= 86'400'000) {
        days += 1;
        ms = 0;
    }
    return {QDate(1899, 12, 30).addDays(qint64(days)), QTime::fromMSecsSinceStartOfDay(int(ms))};
}

} // namespace

QDateTime FileDateTime(double fileDate)
{
    const auto [date, time] = WallClock(fileDate);
    return QDateTime(date, time);
}

QString FileDateText(double fileDate, const QLocale &locale, bool withTime)
{
    const auto [date, time] = WallClock(fileDate);
    QString text = locale.toString(date, QLocale::ShortFormat);
    if (withTime && time != QTime(0, 0))
        text += u' ' + locale.toString(time, QLocale::ShortFormat);
    return text;
}

QString FitDateText(double fileDate, const QLocale &locale, int available, const TTextWidth &width)
{
    const QString full = FileDateText(fileDate, locale);
    if (width(full) < available - 2)
        return full;
    return FitText(FileDateText(fileDate, locale, false), available, width);
}
