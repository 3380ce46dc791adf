// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/TgaDecoder.h"

#include <algorithm>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kHeaderBytes = 18;

struct THeader {
    int IdLength = 0;
    int MapType = 0;
    int Type = 0;
    int MapFirst = 0;
    int MapLength = 0;
    int MapBits = 0;
    int Width = 0;
    int Height = 0;
    int Bits = 0;
    int Descriptor = 0;
};

THeader ReadHeader(const QByteArray &data)
{
    const auto b = [&data](int i) { return int(quint8(data[i])); };
    THeader h;
    h.IdLength = b(0);
    h.MapType = b(1);
    h.Type = b(2);
    h.MapFirst = b(3) | b(4) << 8;
    h.MapLength = b(5) | b(6) << 8;
    h.MapBits = b(7);
    h.Width = b(12) | b(13) << 8;
    h.Height = b(14) | b(15) << 8;
    h.Bits = b(16);
    h.Descriptor = b(17);
    return h;
}

bool Valid(const THeader &h)
{
    const int base = h.Type & ~8;
    const bool mapped = base == 1;
    if ((h.Type != 1 && h.Type != 2 && h.Type != 3 && h.Type != 9 && h.Type != 10 && h.Type != 11) || h.Width <= 0 ||
        h.Height <= 0 || (h.Descriptor & 0xC0) != 0)
        return false;
    if (mapped)
        return h.MapType == 1 && (h.Bits == 8 || h.Bits == 16) &&
               (h.MapBits == 15 || h.MapBits == 16 || h.MapBits == 24 || h.MapBits == 32);
    if (h.MapType > 1)
        return false;
    if (base == 3)
        return h.Bits == 8 || h.Bits == 16; // grey, or grey and alpha
    return h.Bits == 15 || h.Bits == 16 || h.Bits == 24 || h.Bits == 32;
}

// One stored pixel of `bytes` bytes (little-endian) as ARGB.
QRgb Colour(const uchar *p, int bits, bool grey, bool alpha)
{
    if (grey)
        return bits == 16 ? qRgba(p[0], p[0], p[0], alpha ? p[1] : 255) : qRgb(p[0], p[0], p[0]);
    switch (bits) {
    case 15:
    case 16: {
        const int v = p[0] | p[1] << 8;
        const auto five = [](int c) { return (c << 3) | (c >> 2); };
        return qRgba(five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31),
                     bits == 16 && alpha && !(v & 0x8000) ? 0 : 255);
    }
    case 24:
        return qRgb(p[2], p[1], p[0]);
    default:
        return qRgba(p[2], p[1], p[0], alpha ? p[3] : 255);
    }
}

QImage Fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return {};
}

} // namespace

bool IsTgaHeader(const QByteArray &data)
{
    return data.size() >= kHeaderBytes && Valid(ReadHeader(data));
}

QImage DecodeTga(const QByteArray &data, QString *error, qint64 maxPixels)
{
    if (!IsTgaHeader(data))
        return Fail(error, u"not a TGA file"_s);
    const THeader h = ReadHeader(data);
    if (qint64(h.Width) * h.Height > maxPixels)
        return Fail(error, u"picture too large"_s);
    const int base = h.Type & ~8;
    const bool rle = h.Type & 8;
    const bool grey = base == 3;
    const int alphaBits = h.Descriptor & 15;
    const int pixelBytes = (h.Bits + 7) / 8;
    qsizetype at = kHeaderBytes + h.IdLength;

    // The colour map, as colours; indexes outside it are black.
    std::vector<QRgb> map;
    if (h.MapType == 1) {
        const int entryBytes = (h.MapBits + 7) / 8;
        const qsizetype mapBytes = qsizetype(h.MapLength) * entryBytes;
        if (data.size() - at < mapBytes)
            return Fail(error, u"truncated TGA file"_s);
        if (base == 1) {
            map.resize(size_t(h.MapFirst + h.MapLength), qRgb(0, 0, 0));
            for (int i = 0; i < h.MapLength; ++i)
                map[size_t(h.MapFirst + i)] =
                    Colour(reinterpret_cast<const uchar *>(data.constData()) + at + qsizetype(i) * entryBytes,
                           h.MapBits, false, h.MapBits == 32);
        }
        at += mapBytes;
    }

    // A header of a few bytes can declare the largest picture allowed; unless
    // at least one whole row could follow, don't allocate and fill it.
    const qsizetype rowBytes =
        rle ? qsizetype((h.Width + 127) / 128) * (1 + pixelBytes) : qsizetype(h.Width) * pixelBytes;
    if (data.size() - at < rowBytes)
        return Fail(error, u"truncated TGA file"_s);

    QImage image(h.Width, h.Height, alphaBits > 0 || h.Bits == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return Fail(error, u"out of memory"_s);
    const bool alpha = image.hasAlphaChannel();
    const uchar *bytes = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype end = data.size();
    const auto pixel = [&](const uchar *p) {
        if (base != 1)
            return Colour(p, h.Bits, grey, alpha);
        const size_t index = h.Bits == 16 ? size_t(p[0] | p[1] << 8) : p[0];
        return index < map.size() ? map[index] : qRgb(0, 0, 0);
    };

    // Black where a cut file ends early, like the other readers show it.
    image.fill(qRgb(0, 0, 0));
    const qint64 total = qint64(h.Width) * h.Height;
    qint64 done = 0;
    const bool fromTop = h.Descriptor & 0x20;
    const bool fromRight = h.Descriptor & 0x10;
    int column = 0;
    QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(fromTop ? 0 : h.Height - 1));
    const auto store = [&](QRgb colour) {
        line[fromRight ? h.Width - 1 - column : column] = colour;
        ++done;
        if (++column == h.Width && done < total) {
            column = 0;
            const int row = int(done / h.Width);
            line = reinterpret_cast<QRgb *>(image.scanLine(fromTop ? row : h.Height - 1 - row));
        }
    };
    bool truncated = false;
    while (done < total) {
        if (!rle) {
            if (end - at < pixelBytes) {
                truncated = true;
                break;
            }
            store(pixel(bytes + at));
            at += pixelBytes;
            continue;
        }
        if (at >= end) {
            truncated = true;
            break;
        }
        const int packet = bytes[at++];
        const qint64 count = std::min<qint64>((packet & 0x7F) + 1, total - done);
        if (packet & 0x80) {
            if (end - at < pixelBytes) {
                truncated = true;
                break;
            }
            const QRgb colour = pixel(bytes + at);
            at += pixelBytes;
            for (qint64 i = 0; i < count; ++i)
                store(colour);
        } else {
            if ((end - at) / pixelBytes < count) {
                truncated = true;
                break;
            }
            for (qint64 i = 0; i < count; ++i, at += pixelBytes)
                store(pixel(bytes + at));
        }
    }
    // A cut file shows what it has; one with no pixel at all is damaged.
    if (truncated && done == 0)
        return Fail(error, u"truncated TGA file"_s);
    return image;
}
