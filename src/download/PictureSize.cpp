// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/PictureSize.h"

#include <climits>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

// A JP2 file keeps its image header box near the start; anything further out
// is not worth reading for a size check.
constexpr qint64 kHeadBytes = 64 * 1024;

quint32 Be16(QByteArrayView b, qsizetype at)
{
    return (quint32(quint8(b[at])) << 8) | quint8(b[at + 1]);
}

quint32 Be32(QByteArrayView b, qsizetype at)
{
    return (Be16(b, at) << 16) | Be16(b, at + 2);
}

quint32 Le16(QByteArrayView b, qsizetype at)
{
    return quint8(b[at]) | (quint32(quint8(b[at + 1])) << 8);
}

std::optional<QSize> CheckedSize(quint64 width, quint64 height)
{
    if (width == 0 || height == 0 || width > quint64(INT_MAX) || height > quint64(INT_MAX))
        return std::nullopt;
    return QSize(int(width), int(height));
}

// The SIZ segment directly follows the SOC marker of a codestream.
std::optional<QSize> CodestreamSize(QByteArrayView cs)
{
    if (cs.size() < 4 + 2 + 2 + 16 || Be16(cs, 0) != 0xFF4F || Be16(cs, 2) != 0xFF51)
        return std::nullopt;
    const quint32 xsiz = Be32(cs, 8), ysiz = Be32(cs, 12);
    const quint32 xo = Be32(cs, 16), yo = Be32(cs, 20);
    if (xo >= xsiz || yo >= ysiz)
        return std::nullopt;
    return CheckedSize(xsiz - xo, ysiz - yo);
}

// Walks the boxes of [begin, end) and returns the payload of the first box of
// type `type`; false when there is none inside the bytes at hand.
bool FindBox(QByteArrayView data, qsizetype begin, qsizetype end, const char *type, qsizetype &payload,
             qsizetype &payloadEnd)
{
    qsizetype at = begin;
    while (end - at >= 8) {
        quint64 length = Be32(data, at);
        qsizetype header = 8;
        if (length == 1) {
            if (end - at < 16)
                return false;
            length = (quint64(Be32(data, at + 8)) << 32) | Be32(data, at + 12);
            header = 16;
        } else if (length == 0) {
            length = quint64(end - at);
        }
        if (length < quint64(header))
            return false;
        const qsizetype boxEnd = length > quint64(end - at) ? end : at + qsizetype(length);
        if (data.sliced(at + 4, 4) == QByteArrayView(type, 4)) {
            payload = at + header;
            payloadEnd = boxEnd;
            return true;
        }
        if (length > quint64(end - at))
            return false;
        at = boxEnd;
    }
    return false;
}

} // namespace

std::optional<QSize> PcxHeaderSize(QByteArrayView head)
{
    if (head.size() < 128)
        return std::nullopt;
    const quint8 maker = quint8(head[0]), version = quint8(head[1]), encoding = quint8(head[2]);
    const quint8 bits = quint8(head[3]);
    if (maker != 0x0A || version > 5 || version == 1 || encoding > 1)
        return std::nullopt;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8)
        return std::nullopt;
    const quint32 xmin = Le16(head, 4), ymin = Le16(head, 6), xmax = Le16(head, 8), ymax = Le16(head, 10);
    if (xmax < xmin || ymax < ymin)
        return std::nullopt;
    return CheckedSize(xmax - xmin + 1, ymax - ymin + 1);
}

std::optional<QSize> Jpeg2000HeaderSize(QByteArrayView head)
{
    static constexpr char kSignature[] = "\x00\x00\x00\x0CjP  \r\n\x87\n";
    const QByteArrayView signature(kSignature, 12);
    if (!head.startsWith(signature))
        return CodestreamSize(head);

    qsizetype jp2h = 0, jp2hEnd = 0, ihdr = 0, ihdrEnd = 0;
    if (FindBox(head, 12, head.size(), "jp2h", jp2h, jp2hEnd) && FindBox(head, jp2h, jp2hEnd, "ihdr", ihdr, ihdrEnd) &&
        ihdrEnd - ihdr >= 8)
        return CheckedSize(Be32(head, ihdr + 4), Be32(head, ihdr));
    qsizetype jp2c = 0, jp2cEnd = 0;
    if (FindBox(head, 12, head.size(), "jp2c", jp2c, jp2cEnd))
        return CodestreamSize(head.sliced(jp2c, jp2cEnd - jp2c));
    return std::nullopt;
}

std::optional<QSize> PictureFileSize(const QString &path, const QByteArray &head, qint64 fileSize)
{
    if (head.isEmpty())
        return PictureFileSize(path);
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool whole = fileSize >= 0 && fileSize <= head.size();
    if (suffix == u"pcx")
        return whole || head.size() >= kHeadBytes ? PcxHeaderSize(head) : PictureFileSize(path);
    QBuffer buffer;
    buffer.setData(head);
    buffer.open(QIODevice::ReadOnly);
    // The suffix is a hint, as it is for a file; the content decides.
    QImageReader reader(&buffer, suffix.toLatin1());
    const QSize size = reader.size();
    if (size.isValid() && !size.isEmpty())
        return size;
    return PictureFileSize(path); // the file's name may choose another reader
}

std::optional<QSize> PictureFileSize(const QString &path)
{
    // PCX has only a one-byte signature: trust it only for files that say they are PCX.
    const bool pcx = QFileInfo(path).suffix().compare(u"pcx", Qt::CaseInsensitive) == 0;
    if (!pcx) {
        QImageReader reader(path);
        const QSize size = reader.size();
        if (size.isValid() && !size.isEmpty())
            return size;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(kHeadBytes);
    return pcx ? PcxHeaderSize(head) : Jpeg2000HeaderSize(head);
}
