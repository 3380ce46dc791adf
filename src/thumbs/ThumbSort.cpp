// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/ThumbSort.h"

#include <QCollator>
#include <QDate>
#include <QFileInfo>

#include "thumbs/Thumb.h"

namespace {

// Code point order with the ASCII letters folded to upper case.
uint TextKey(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return c - (u'a' - u'A');
    if (c >= 0xD800 && c <= 0xDFFF) // surrogates stand for code points above the BMP
        return c + 0x2000;
    if (c >= 0xE000)
        return c - 0x800;
    return c;
}

template <typename T> int Sign(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Collators are not to be shared between threads; lists sort on workers too.
// Qt's collator counts digits by value only with ICU, which Debian's Qt is
// built without, so runs of digits are compared here and the rest by it.
const QCollator &TextCollator()
{
    thread_local const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The run starting at `at` of digits (or of anything but digits).
QStringView Run(QStringView text, qsizetype at, bool digits)
{
    qsizetype end = at;
    while (end < text.size() && IsDigit(text[end]) == digits)
        ++end;
    return text.mid(at, end - at);
}

int CompareNumbers(QStringView a, QStringView b)
{
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// "YYYY:MM:DD HH:MM:SS" as EXIF writes it; a negative value when it is not.
double ExifDays(const QString &text)
{
    if (text.size() < 10)
        return -1;
    int parts[6] = {};
    const int starts[6] = {0, 5, 8, 11, 14, 17};
    const int lengths[6] = {4, 2, 2, 2, 2, 2};
    for (int i = 0; i < 6; ++i) {
        if (starts[i] + lengths[i] > text.size())
            break;
        bool ok = false;
        parts[i] = text.mid(starts[i], lengths[i]).toInt(&ok);
        if (!ok)
            return -1;
    }
    const QDate date(parts[0], parts[1], parts[2]);
    if (!date.isValid())
        return -1;
    static const qint64 base = QDate(1899, 12, 30).toJulianDay();
    return double(date.toJulianDay() - base) + (parts[3] * 3600 + parts[4] * 60 + parts[5]) / 86400.0;
}

} // namespace

int CompareText(const QString &a, const QString &b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const uint ka = TextKey(a.at(i).unicode());
        const uint kb = TextKey(b.at(i).unicode());
        if (ka != kb)
            return ka < kb ? -1 : 1;
    }
    return Sign(a.size(), b.size());
}

int CompareNames(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digits = IsDigit(a[i]);
        if (digits != IsDigit(b[j]))
            return digits ? -1 : 1; // a number before a letter, as in the text order
        const QStringView ra = Run(a, i, digits), rb = Run(b, j, digits);
        const int c = digits ? CompareNumbers(ra, rb) : TextCollator().compare(ra, rb);
        if (c != 0)
            return c < 0 ? -1 : 1;
        i += ra.size();
        j += rb.size();
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return CompareText(a, b);
}

double TakenOrFileDate(const TThumb &thumb)
{
    const double taken = ExifDays(thumb.DateTaken);
    return taken >= 0 ? taken : thumb.FileDate;
}

int CompareThumbs(TSortOrder order, const TThumb &a, const TThumb &b)
{
    switch (order) {
    case soNone:
        return Sign(a.OrderIndex, b.OrderIndex);
    case soFileName:
        return CompareNames(a.FileName, b.FileName);
    case soFileSize:
        return Sign(a.FileSize, b.FileSize);
    case soFileDate:
        return Sign(a.FileDate, b.FileDate);
    case soPicSize:
        // 64-bit products: large pictures must not wrap into the negative.
        return Sign(qint64(a.PicWidth) * a.PicHeight, qint64(b.PicWidth) * b.PicHeight);
    case soOrigin:
        return CompareText(a.Origin, b.Origin);
    case soDateTaken:
        return Sign(TakenOrFileDate(a), TakenOrFileDate(b));
    case soFileType: {
        if (a.Kind != b.Kind)
            return Sign(int(a.Kind), int(b.Kind));
        const int c = CompareText(QFileInfo(a.FileName).suffix(), QFileInfo(b.FileName).suffix());
        return c != 0 ? c : CompareNames(a.FileName, b.FileName);
    }
    }
    return 0;
}
