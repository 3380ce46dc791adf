// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

// Pictures made by the tests themselves.
namespace Fixtures {

// Four quadrants: red top-left, green top-right, blue bottom-left, white
// bottom-right; shows every turn and mirror.
inline QImage Quadrants(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool right = x >= w / 2, bottom = y >= h / 2;
            image.setPixel(x, y, bottom ? (right ? qRgb(255, 255, 255) : qRgb(0, 0, 255))
                                        : (right ? qRgb(0, 255, 0) : qRgb(255, 0, 0)));
        }
    return image;
}

inline QByteArray Encode(const QImage &image, const char *format, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

inline void PutU16(QByteArray &b, int at, int v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

// A PCX file written byte by byte: `bpp` bits per pixel and `planes`
// planes, run-length coded. 8-bit single-plane files get a VGA palette
// where palette entry i is (i, 255 - i, 7).
inline QByteArray Pcx(const QImage &image, int bpp, int planes)
{
    const int w = image.width(), h = image.height();
    const int bytesPerLine = ((w * bpp + 15) / 16) * 2;
    QByteArray b(128, '\0');
    b[0] = 0x0A;
    b[1] = 5;
    b[2] = 1;
    b[3] = char(bpp);
    PutU16(b, 8, w - 1);
    PutU16(b, 10, h - 1);
    b[65] = char(planes);
    PutU16(b, 66, bytesPerLine);
    b[68] = 1;
    for (int y = 0; y < h; ++y) {
        QByteArray raw(planes * bytesPerLine, '\0');
        for (int x = 0; x < w; ++x) {
            const QRgb p = image.pixel(x, y);
            if (bpp == 8 && planes == 3) {
                raw[x] = char(qRed(p));
                raw[bytesPerLine + x] = char(qGreen(p));
                raw[2 * bytesPerLine + x] = char(qBlue(p));
            } else if (bpp == 8) {
                raw[x] = char(qRed(p)); // index = red value
            } else if (bpp == 1 && planes == 1) {
                if (qGray(p) > 127)
                    raw[x / 8] = char(uchar(raw[x / 8]) | (0x80 >> (x % 8)));
            }
        }
        for (int i = 0; i < raw.size();) {
            int run = 1;
            while (i + run < raw.size() && run < 63 && raw[i + run] == raw[i])
                ++run;
            if (run > 1 || (uchar(raw[i]) & 0xC0) == 0xC0)
                b.append(char(0xC0 | run));
            b.append(raw[i]);
            i += run;
        }
    }
    if (bpp == 8 && planes == 1) {
        b.append(char(0x0C));
        for (int i = 0; i < 256; ++i) {
            b.append(char(i));
            b.append(char(255 - i));
            b.append(char(7));
        }
    }
    return b;
}

// A GIF written byte by byte (Qt has no GIF writer) with the four colours
// of Quadrants. Every pixel is a literal LZW code; a clear code after every
// second one keeps the code width at 3 bits.
inline QByteArray Gif(const QImage &image)
{
    const QRgb colours[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    const int w = image.width(), h = image.height();
    QByteArray b("GIF89a");
    b.append(char(w & 0xFF)).append(char(w >> 8)).append(char(h & 0xFF)).append(char(h >> 8));
    b.append(char(0x91)).append('\0').append('\0');
    for (QRgb c : colours)
        b.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    b.append(char(0x2C)).append(QByteArray(4, '\0'));
    b.append(char(w & 0xFF)).append(char(w >> 8)).append(char(h & 0xFF)).append(char(h >> 8)).append('\0');
    b.append(char(2));
    QByteArray data;
    quint32 acc = 0;
    int bits = 0;
    auto put = [&](int code) {
        acc |= quint32(code) << bits;
        bits += 3;
        while (bits >= 8) {
            data.append(char(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    };
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (n++ % 2 == 0)
                put(4);
            int best = 0;
            while (best < 3 && colours[best] != (image.pixel(x, y) | 0xFF000000u))
                ++best;
            put(best);
        }
    put(5);
    if (bits > 0)
        data.append(char(acc & 0xFF));
    for (qsizetype i = 0; i < data.size(); i += 255) {
        const QByteArray block = data.mid(i, 255);
        b.append(char(block.size())).append(block);
    }
    b.append('\0').append(char(0x3B));
    return b;
}

inline bool Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline bool Near(QRgb a, QRgb b, int tolerance = 40)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// `jpeg` with an APP1 Exif segment whose IFD0 holds only the orientation tag.
inline QByteArray WithExifOrientation(const QByteArray &jpeg, int orientation)
{
    QByteArray tiff("MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 19);
    tiff.append(char(orientation));
    tiff.append(QByteArray(2 + 4, '\0'));
    const QByteArray exif = "Exif" + QByteArray(2, '\0') + tiff;
    QByteArray app1("\xFF\xE1", 2);
    app1.append(char((exif.size() + 2) >> 8));
    app1.append(char((exif.size() + 2) & 0xFF));
    return jpeg.left(2) + app1 + exif + jpeg.mid(2);
}

} // namespace Fixtures
