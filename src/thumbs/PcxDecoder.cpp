// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/PcxDecoder.h"

#include <algorithm>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kHeaderSize = 128;
// 769 bytes: one marker byte plus 768 bytes of colour.
constexpr int kVgaPaletteSize = 769; // marker 0x0C and 256 RGB triples

quint16 U16(const uchar *p)
{
    return quint16(p[0] | (p[1] << 8));
}

QImage Fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return {};
}

// Run-length decoding that carries runs across line ends, as some writers
// produce them. Missing data at the end reads as zeros.
class TRleReader
{
public:
    // The read position starts just after the 128-byte header.
    TRleReader(const uchar *data, qsizetype size, bool compressed)
        : m_data(data), m_size(size), m_compressed(compressed)
    {
    }

    void ReadLine(uchar *out, qsizetype length)
    {
        qsizetype filled = 0;
        while (filled < length) {
            // A run left over from the previous line is finished first, so runs that cross line
            // ends stay whole.
            if (m_run > 0) {
                const qsizetype n = std::min<qsizetype>(m_run, length - filled);
                std::fill(out + filled, out + filled + n, m_value);
                filled += n;
                m_run -= int(n);
                continue;
            }
            // When data runs out, the rest of the line is zero and later calls go on returning
            // zeros.
            if (m_pos >= m_size) {
                std::fill(out + filled, out + length, uchar(0));
                return;
            }
            const uchar c = m_data[m_pos++];
            // A byte with the top two bits set holds a repeat count in its low six bits (0 to 63)
            // and is followed by the value; C3 7F gives three bytes of 0x7F. Uncompressed files
            // copy every byte.
            if (m_compressed && (c & 0xC0) == 0xC0) {
                m_run = c & 0x3F;
                // A run marker at the very end of the data repeats zero.
                m_value = m_pos < m_size ? m_data[m_pos++] : 0;
            } else {
                out[filled++] = c;
            }
        }
    }

private:
    const uchar *m_data;
    qsizetype m_size;
    qsizetype m_pos = kHeaderSize;
    bool m_compressed;
    int m_run = 0;
    uchar m_value = 0;
};

} // namespace

bool IsPcxHeader(const QByteArray &data)
{
    if (data.size() < kHeaderSize)
        return false;
    const auto *h = reinterpret_cast<const uchar *>(data.constData());
    const int version = h[1];
    const int bpp = h[3];
    // Byte 0 must be 0x0A, the version 0 or 2 to 5, the encoding 0 or 1, and bits per pixel 1, 2,
    // 4 or 8.
    return h[0] == 0x0A && (version == 0 || (version >= 2 && version <= 5)) && h[2] <= 1 &&
           (bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8);
}

QImage DecodePcx(const QByteArray &data, QString *error, qint64 maxPixels)
{
    if (!IsPcxHeader(data))
        return Fail(error, u"not a PCX file"_s);
    const auto *h = reinterpret_cast<const uchar *>(data.constData());
    const int bpp = h[3];
    // The window is inclusive at both ends: xmin 0 and xmax 639 give a width of 640.
    const int xmin = U16(h + 4), ymin = U16(h + 6), xmax = U16(h + 8), ymax = U16(h + 10);
    const int planes = h[65];
    const int bytesPerLine = U16(h + 66);
    if (xmax < xmin || ymax < ymin)
        return Fail(error, u"bad PCX size"_s);
    const int width = xmax - xmin + 1;
    const int height = ymax - ymin + 1;
    if (qint64(width) * height > maxPixels)
        return Fail(error, u"picture too large"_s);
    // Each plane's line must hold width * bpp bits; 640 pixels at 8 bits need at least 640 bytes.
    if (qint64(bytesPerLine) * 8 < qint64(width) * bpp)
        return Fail(error, u"bad PCX line length"_s);

    enum class Layout { Indexed, Planar, Rgb } layout;
    // One plane is read as packed indices, two to four one-bit planes as bits of a palette index,
    // and three or four 8-bit planes as RGB with any fourth plane ignored.
    if (planes == 1)
        layout = Layout::Indexed;
    else if (bpp == 1 && planes >= 2 && planes <= 4)
        layout = Layout::Planar;
    else if (bpp == 8 && (planes == 3 || planes == 4))
        layout = Layout::Rgb;
    else
        return Fail(error, u"unsupported PCX variant"_s);

    QList<QRgb> palette(256);
    if (layout != Layout::Rgb) {
        if (bpp == 8) {
            // The 256-colour palette sits in the last 769 bytes after a 0x0C marker; without one,
            // a grey ramp stands in.
            const qsizetype at = data.size() - kVgaPaletteSize;
            if (at >= kHeaderSize && h[at] == 0x0C) {
                const uchar *p = h + at + 1;
                for (int i = 0; i < 256; ++i, p += 3)
                    palette[i] = qRgb(p[0], p[1], p[2]);
            } else {
                for (int i = 0; i < 256; ++i)
                    palette[i] = qRgb(i, i, i);
            }
        } else if (bpp == 1 && planes == 1) {
            palette[0] = qRgb(0, 0, 0);
            palette[1] = qRgb(255, 255, 255);
        } else {
            // The 16-colour palette at header offset 16 serves 2- and 4-bit single planes and
            // planar pictures.
            for (int i = 0; i < 16; ++i)
                palette[i] = qRgb(h[16 + 3 * i], h[17 + 3 * i], h[18 + 3 * i]);
        }
    }

    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return Fail(error, u"out of memory"_s);
    // The colour data of a VGA palette is not picture data, but a reader that
    // stops at the line count never gets there.
    TRleReader reader(h, data.size(), h[2] == 1);
    // One buffer holds every plane of a row, plane after plane, bytesPerLine bytes each.
    std::vector<uchar> line(size_t(planes) * bytesPerLine);
    for (int y = 0; y < height; ++y) {
        reader.ReadLine(line.data(), qsizetype(line.size()));
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        switch (layout) {
        case Layout::Indexed:
            for (int x = 0; x < width; ++x) {
                // Pixels are packed high bits first: at 4 bits, x = 3 starts at bit 12, in byte 1
                // with shift 8 - 4 - 4 = 0, the low nibble.
                const qint64 bit = qint64(x) * bpp;
                const int shift = 8 - bpp - int(bit % 8);
                const int index = (line[size_t(bit / 8)] >> shift) & ((1 << bpp) - 1);
                out[x] = palette[index];
            }
            break;
        case Layout::Planar:
            for (int x = 0; x < width; ++x) {
                int index = 0;
                for (int p = 0; p < planes; ++p)
                    index |= ((line[size_t(p) * bytesPerLine + x / 8] >> (7 - x % 8)) & 1) << p;
                out[x] = palette[index];
            }
            break;
        case Layout::Rgb:
            for (int x = 0; x < width; ++x)
                out[x] = qRgb(line[x], line[size_t(bytesPerLine) + x], line[2 * size_t(bytesPerLine) + x]);
            break;
        }
    }
    return image;
}
