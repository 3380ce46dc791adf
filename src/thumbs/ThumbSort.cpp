// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/ThumbSort.h"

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

int CompareThumbs(TSortOrder order, const TThumb &a, const TThumb &b)
{
    switch (order) {
    case soNone:
        return Sign(a.OrderIndex, b.OrderIndex);
    case soFileName:
        return CompareText(a.FileName, b.FileName);
    case soFileSize:
        return Sign(a.FileSize, b.FileSize);
    case soFileDate:
        return Sign(a.FileDate, b.FileDate);
    case soPicSize:
        // 64-bit products: large pictures must not wrap into the negative.
        return Sign(qint64(a.PicWidth) * a.PicHeight, qint64(b.PicWidth) * b.PicHeight);
    case soOrigin:
        return CompareText(a.Origin, b.Origin);
    }
    return 0;
}
