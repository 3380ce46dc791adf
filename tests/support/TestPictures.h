// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

// A PNG of one colour, as a web server would send it.
inline QByteArray Png(int width, int height, QRgb colour = qRgb(200, 10, 10))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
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
