// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "thumbs/JpegCodec.h"

namespace {

QImage Gradient(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), 128));
    return image;
}

QByteArray QtJpeg(const QImage &image, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

// Index of the first marker `code` (0xFF code) in a JPEG stream, -1 if none.
qsizetype FindMarker(const QByteArray &jpeg, uchar code)
{
    for (qsizetype i = 2; i + 3 < jpeg.size();) {
        if (uchar(jpeg[i]) != 0xFF)
            return -1;
        if (uchar(jpeg[i + 1]) == code)
            return i;
        i += 2 + ((uchar(jpeg[i + 2]) << 8) | uchar(jpeg[i + 3]));
    }
    return -1;
}

double MeanDifference(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

} // namespace

TEST(JpegCodec, EncodesBaselineJfifThatDecodesBack)
{
    const QImage source = Gradient(80, 60);
    const QByteArray jpeg = EncodeJpeg(source, kThumbJpegQuality);
    ASSERT_FALSE(jpeg.isEmpty());
    EXPECT_TRUE(jpeg.startsWith("\xFF\xD8"));
    EXPECT_EQ(jpeg.mid(6, 5), QByteArray("JFIF", 5));
    EXPECT_GE(FindMarker(jpeg, 0xC0), 0) << "baseline frame header";
    EXPECT_EQ(FindMarker(jpeg, 0xC2), -1) << "no progressive frame";

    const QImage decoded = DecodeJpeg(jpeg);
    ASSERT_EQ(decoded.size(), source.size());
    EXPECT_LT(MeanDifference(decoded, source), 3.0);
}

TEST(JpegCodec, FlattensTransparencyOntoWhite)
{
    QImage source(16, 16, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    const QImage decoded = DecodeJpeg(EncodeJpeg(source, 80));
    ASSERT_FALSE(decoded.isNull());
    EXPECT_GT(qGray(decoded.pixel(8, 8)), 250);
    EXPECT_TRUE(EncodeJpeg(QImage(), 80).isEmpty());
}

TEST(JpegCodec, ScaleDivisorIsLargestThatKeepsBothSidesAt80)
{
    struct Case {
        int w, h, divisor;
    } cases[] = {
        {800, 600, 4},  {3000, 2000, 8}, {640, 640, 8}, {639, 640, 4}, {160, 160, 2},
        {159, 1000, 1}, {1280, 160, 2},  {80, 80, 1},   {1, 1, 1},     {0, 0, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(JpegScaleDivisor(c.w, c.h, 80), c.divisor) << c.w << "x" << c.h;
}

// A thumbnail box needs only the thumbnail's own size from the decode: the
// longer side at the box, the shorter one at its share of it.
TEST(JpegCodec, ThumbDivisorJustCoversTheThumbnail)
{
    struct Case {
        int w, h, side, divisor;
    } cases[] = {
        {3000, 2000, 256, 8}, {2000, 3000, 256, 8}, {3000, 2000, 512, 4}, {800, 600, 256, 2},
        {2048, 200, 256, 8},  {2047, 2047, 256, 4}, {300, 200, 256, 1},   {256, 256, 256, 1},
        {0, 0, 256, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(JpegThumbDivisor(c.w, c.h, c.side), c.divisor) << c.w << "x" << c.h << " in " << c.side;

    const TJpegDecoded d = DecodeJpegScaled(QtJpeg(Gradient(2400, 1600)), 256, false, TJpegScaleRule::Thumbnail);
    ASSERT_TRUE(d.Error.isEmpty()) << qPrintable(d.Error);
    EXPECT_EQ(d.Divisor, 8);
    EXPECT_EQ(d.Image.size(), QSize(300, 200));
}

TEST(JpegCodec, ReducedDecodeKeepsFullSize)
{
    const TJpegDecoded d = DecodeJpegScaled(QtJpeg(Gradient(800, 600)), 80);
    ASSERT_TRUE(d.Error.isEmpty()) << qPrintable(d.Error);
    EXPECT_EQ(d.Divisor, 4);
    EXPECT_EQ(d.Image.size(), QSize(200, 150));
    EXPECT_EQ(d.FullWidth, 800);
    EXPECT_EQ(d.FullHeight, 600);
    EXPECT_EQ(d.Orientation, 1);

    const TJpegDecoded full = DecodeJpegScaled(QtJpeg(Gradient(100, 90)), 80);
    EXPECT_EQ(full.Divisor, 1);
    EXPECT_EQ(full.Image.size(), QSize(100, 90));
}

TEST(JpegCodec, DecodesGrayscaleToRgb)
{
    QImage gray(40, 20, QImage::Format_Grayscale8);
    gray.fill(200);
    const QImage decoded = DecodeJpeg(QtJpeg(gray));
    ASSERT_EQ(decoded.size(), QSize(40, 20));
    const QRgb p = decoded.pixel(10, 10);
    EXPECT_NEAR(qRed(p), 200, 3);
    EXPECT_EQ(qRed(p), qBlue(p));
}

TEST(JpegCodec, RefusesDamagedAndOversizedFiles)
{
    const QByteArray good = QtJpeg(Gradient(64, 48));
    EXPECT_FALSE(DecodeJpegScaled({}, 80).Error.isEmpty());
    EXPECT_FALSE(DecodeJpegScaled("\xFF\xD8\xFF\xE0 not really", 80).Error.isEmpty());
    EXPECT_FALSE(DecodeJpegScaled(good.left(20), 80).Error.isEmpty());
    EXPECT_TRUE(DecodeJpeg(QByteArray(1000, 'x')).isNull());

    // A frame header that claims 60000 x 60000 pixels.
    QByteArray huge = good;
    const qsizetype sof = FindMarker(huge, 0xC0);
    ASSERT_GE(sof, 0);
    huge[sof + 5] = char(0xEA);
    huge[sof + 6] = char(0x60);
    huge[sof + 7] = char(0xEA);
    huge[sof + 8] = char(0x60);
    const TJpegDecoded d = DecodeJpegScaled(huge, 80);
    EXPECT_TRUE(d.Image.isNull());
    EXPECT_FALSE(d.Error.isEmpty());
}
