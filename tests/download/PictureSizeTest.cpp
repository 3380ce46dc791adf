// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include "download/PictureSize.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray PcxHeader(quint16 xmin, quint16 ymin, quint16 xmax, quint16 ymax, char maker = 0x0A)
{
    QByteArray head(128, '\0');
    head[0] = maker;
    head[1] = 5; // version
    head[2] = 1; // RLE
    head[3] = 8; // bits per pixel
    // The reported size is max minus min plus one on each axis, so xmin 0 and xmax 149 give a
    // width of 150, and xmin 10 with xmax 19 gives 10.
    qToLittleEndian<quint16>(xmin, head.data() + 4);
    qToLittleEndian<quint16>(ymin, head.data() + 6);
    qToLittleEndian<quint16>(xmax, head.data() + 8);
    qToLittleEndian<quint16>(ymax, head.data() + 10);
    return head;
}

// Writes v as four big-endian bytes, the order used by the box lengths and size fields built
// below.
QByteArray Be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// SOC, then SIZ with the image and its offset.
QByteArray Codestream(quint32 xsiz, quint32 ysiz, quint32 xo = 0, quint32 yo = 0)
{
    QByteArray cs = QByteArray::fromHex("ff4fff51002f0000");
    // The four 32-bit fields are width, height, then the x and y offset, and the reported area is
    // size minus offset, so 640×480 with offset 40,80 gives 600×400.
    cs += Be32(xsiz) + Be32(ysiz) + Be32(xo) + Be32(yo) + QByteArray(24, '\0');
    return cs;
}

QByteArray Box(const char *type, const QByteArray &payload)
{
    // A box length counts its own 8-byte header of length and type, so a 4-byte payload gives a
    // length of 12.
    return Be32(quint32(8 + payload.size())) + QByteArray(type, 4) + payload;
}

QByteArray Jp2File(quint32 width, quint32 height)
{
    const QByteArray signature = QByteArray::fromHex("0000000c6a5020200d0a870a");
    const QByteArray ftyp = Box("ftyp", "jp2 " + Be32(0) + "jp2 ");
    // The ihdr box stores height before width, and the nested codestream is only 1×1, so getting
    // 321×123 back shows both that the fields are read in the right order and that the size comes
    // from ihdr rather than the codestream.
    const QByteArray ihdr = Box("ihdr", Be32(height) + Be32(width) + QByteArray::fromHex("000307070000"));
    return signature + ftyp + Box("jp2h", ihdr + Box("colr", QByteArray::fromHex("01000000000010"))) +
           Box("jp2c", Codestream(1, 1));
}

} // namespace

TEST(PictureSize, PcxHeader)
{
    EXPECT_EQ(PcxHeaderSize(PcxHeader(0, 0, 149, 99)), QSize(150, 100));
    EXPECT_EQ(PcxHeaderSize(PcxHeader(10, 20, 19, 20)), QSize(10, 1)); // the window need not start at 0
    EXPECT_FALSE(PcxHeaderSize(PcxHeader(0, 0, 149, 99, 0x0B)));       // not a PCX maker byte
    // With xmax below xmin, max minus min plus one would be negative.
    EXPECT_FALSE(PcxHeaderSize(PcxHeader(20, 0, 10, 99)));             // xmax before xmin
    EXPECT_FALSE(PcxHeaderSize(PcxHeader(0, 0, 149, 99).left(127)));   // short header
}

TEST(PictureSize, Jpeg2000Header)
{
    EXPECT_EQ(Jpeg2000HeaderSize(Codestream(640, 480)), QSize(640, 480));
    EXPECT_EQ(Jpeg2000HeaderSize(Codestream(640, 480, 40, 80)), QSize(600, 400)); // image offset
    EXPECT_EQ(Jpeg2000HeaderSize(Jp2File(321, 123)), QSize(321, 123));
    // An x offset equal to the width leaves zero columns.
    EXPECT_FALSE(Jpeg2000HeaderSize(Codestream(640, 480, 640, 0))); // empty image area
    EXPECT_FALSE(Jpeg2000HeaderSize(Codestream(640, 480).left(20)));
    EXPECT_FALSE(Jpeg2000HeaderSize(Jp2File(321, 123).left(40))); // cut inside the header box
    EXPECT_FALSE(Jpeg2000HeaderSize("GIF89a and more bytes than a header needs"));

    // A box claiming more bytes than there are must not be followed.
    QByteArray lying = QByteArray::fromHex("0000000c6a5020200d0a870a") + Be32(0xFFFFFFF0u) + "jp2h";
    // The length 0xFFFFFFF0 is far larger than the bytes that follow, so skipping by it would step
    // past the end of the buffer.
    EXPECT_FALSE(Jpeg2000HeaderSize(lying));
}

TEST(PictureSize, Files)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Returns the full path so it can be passed straight to PictureFileSize, and the QFile closes
    // when the lambda returns, so the bytes are on disk before they are read.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };

    QImage image(37, 21, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The PNG and JPEG files are real encodings made by QImage, while the PCX and JPEG 2000 files
    // are the hand-built headers above.
    ASSERT_TRUE(image.save(dir.filePath(u"a.png"_s)));
    ASSERT_TRUE(image.save(dir.filePath(u"a.jpg"_s)));
    EXPECT_EQ(PictureFileSize(dir.filePath(u"a.png"_s)), QSize(37, 21));
    EXPECT_EQ(PictureFileSize(dir.filePath(u"a.jpg"_s)), QSize(37, 21));
    // The 10 extra bytes after the header show that trailing data does not upset detection.
    EXPECT_EQ(PictureFileSize(write(u"b.pcx"_s, PcxHeader(0, 0, 299, 199) + QByteArray(10, 'x'))), QSize(300, 200));
    EXPECT_EQ(PictureFileSize(write(u"c.j2k"_s, Codestream(50, 60))), QSize(50, 60));
    EXPECT_EQ(PictureFileSize(write(u"d.jp2"_s, Jp2File(70, 80))), QSize(70, 80));
    // The name ends in .jpg but the bytes are HTML, so the result has to come from the content,
    // not the suffix.
    EXPECT_FALSE(PictureFileSize(write(u"e.jpg"_s, "<html>404</html>")));
    // Starts with the PCX maker byte but is much shorter than the 128-byte header.
    EXPECT_FALSE(PictureFileSize(write(u"f.pcx"_s, "\x0A not really")));
    EXPECT_FALSE(PictureFileSize(dir.filePath(u"missing.png"_s)));
}
