// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTransform>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include "support/Sandbox.h"
#include "support/TestPictures.h"
#include "thumbs/MetadataFixtures.h"
#include "thumbs/PictureFixtures.h"
#include "thumbs/PictureDetails.h"
#include "thumbs/PictureRotate.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The EXIF tags and, if caption is not null, one IPTC caption go through the shared metadata
// fixture.
QByteArray WithExif(const QByteArray &picture, const std::vector<std::pair<const char *, std::string>> &exif,
                    const char *caption = nullptr)
{
    Fixtures::TTags tags{{}, exif};
    if (caption)
        tags.iptc.emplace_back("Iptc.Application2.Caption", caption);
    return Fixtures::WithMetadata(picture, tags);
}

// The orientation is read with exiv2 from the file on disk; a missing tag counts as 1.
int Orientation(const QString &path)
{
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    const auto it = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    return it == image->exifData().end() ? 1 : int(it->toLong());
}

// The picture as viewers show it: its orientation applied.
QImage Shown(const QString &path)
{
    // Both readers convert to RGB32, so pictures from different formats compare pixel by pixel.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

QImage Stored(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// Largest difference of any channel; sizes must agree.
int Difference(const QImage &a, const QImage &b)
{
    // The value 1000 exceeds any channel difference, which can be at most 255, so every tolerance
    // check fails on mismatched sizes.
    if (a.size() != b.size())
        return 1000;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

QImage Turned(const QImage &image, bool clockwise)
{
    // Because Qt's y axis points down, a positive angle turns clockwise on screen.
    return image.transformed(QTransform().rotate(clockwise ? 90 : -90));
}

using PictureRotate = TSandbox;

TEST(PictureTurn, OrientationsComposeAsTheirTurns)
{
    // TurnOfOrientation and OrientationOfTurn are inverses over 1 to 8, and 0 or 9 fall back to
    // the upright turn.
    for (int o = 1; o <= 8; ++o)
        EXPECT_EQ(OrientationOfTurn(TurnOfOrientation(o)), o);
    EXPECT_EQ(TurnOfOrientation(0), TurnOfOrientation(1));
    EXPECT_EQ(TurnOfOrientation(9), TurnOfOrientation(1));
    // Orientation after a turn as shown: clockwise, then anticlockwise.
    const struct {
        int orientation, clockwise, anticlockwise;
    } cases[] = {{1, 6, 8}, {6, 3, 1}, {3, 8, 6}, {8, 1, 3}, {2, 7, 5}, {5, 2, 4}, {4, 5, 7}, {7, 4, 2}};
    // Clockwise turns cycle through 1, 6, 3, 8 and the mirrored orientations through 2, 7, 4, 5;
    // an anticlockwise turn gives the previous entry of the same cycle.
    for (const auto &c : cases) {
        EXPECT_EQ(OrientationOfTurn(TurnAfter(TurnOfOrientation(c.orientation), true)), c.clockwise) << c.orientation;
        EXPECT_EQ(OrientationOfTurn(TurnAfter(TurnOfOrientation(c.orientation), false)), c.anticlockwise)
            << c.orientation;
    }
}

TEST_F(PictureRotate, JpegTurnsLosslessly)
{
    // Both sides, 48 and 32, divide into whole blocks, so the turn rewrites the pixel data rather
    // than the tag, within 3 levels per channel.
    const QString path = Put(u"p.jpg"_s, Fixtures::Encode(Fixtures::Quadrants(48, 32), "JPEG", 95));
    const QImage before = Stored(path);
    ASSERT_TRUE(RotatePictureFile(path, true).Ok);
    EXPECT_LE(Difference(Stored(path), Turned(before, true)), 3);
    // Four turns give the very same coefficients, so the same pixels.
    for (int i = 0; i < 3; ++i) {
        const TRotateResult r = RotatePictureFile(path, true);
        ASSERT_TRUE(r.Ok) << r.Error.toStdString();
        EXPECT_FALSE(r.TagOnly);
    }
    EXPECT_EQ(Stored(path), before);
    EXPECT_EQ(Orientation(path), 1);
}

TEST_F(PictureRotate, JpegWithOrientationIsTurnedAsShownAndResetToUpright)
{
    // Stored at 48x32 with orientation 6, the picture shows as 32x48. Turning it anticlockwise
    // must write the shown picture turned and reset the tag to 1.
    const QString path = Put(u"o.jpg"_s, WithExif(Fixtures::Encode(Fixtures::Quadrants(48, 32), "JPEG", 95),
                                                  {{"Exif.Image.Orientation", "6"},
                                                   {"Exif.Photo.PixelXDimension", "48"},
                                                   {"Exif.Photo.PixelYDimension", "32"}}));
    const QImage shown = Shown(path);
    ASSERT_EQ(shown.size(), QSize(32, 48));
    ASSERT_TRUE(RotatePictureFile(path, false).Ok);
    EXPECT_EQ(Orientation(path), 1);
    EXPECT_LE(Difference(Stored(path), Turned(shown, false)), 3);
}

TEST_F(PictureRotate, JpegWithPartialBlocksTurnsByItsTag)
{
    // Neither 30 nor 21 is a multiple of 8, so the turn sets only the tag, from 1 to 6 for
    // clockwise. The turn back restores 1, and the stored pixels match the original file.
    const QString path = Put(u"odd.jpg"_s, Fixtures::Encode(Fixtures::Quadrants(30, 21), "JPEG", 95));
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const QImage shown = Shown(path);
    const TRotateResult r = RotatePictureFile(path, true);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_TRUE(r.TagOnly);
    EXPECT_EQ(Orientation(path), 6);
    EXPECT_EQ(Shown(path), Turned(shown, true)) << "the same pixels, shown turned";
    ASSERT_TRUE(RotatePictureFile(path, false).Ok);
    EXPECT_EQ(Orientation(path), 1);
    EXPECT_EQ(Stored(path), Stored(Put(u"was.jpg"_s, before)));
}

TEST_F(PictureRotate, LosslessFormatsAreWrittenAgainOthersRefused)
{
    // PNG, BMP and TIFF are decoded, turned and encoded again, keeping exact pixels and their own
    // format.
    for (const char *format : {"PNG", "BMP", "TIFF"}) {
        SCOPED_TRACE(format);
        const QImage original = Fixtures::Quadrants(20, 10);
        const QString path =
            Put(u"p."_s + QString::fromLatin1(format).toLower(), Fixtures::Encode(original, format, 95));
        const TRotateResult r = RotatePictureFile(path, false);
        ASSERT_TRUE(r.Ok) << r.Error.toStdString();
        EXPECT_EQ(Stored(path), Turned(original, false)) << "exactly the same pixels";
        EXPECT_EQ(QImageReader(path).format(), QByteArray(format).toLower());
    }
    // WebP is written again only where the result reads back pixel for pixel.
    {
        const QString path = Put(u"w.webp"_s, Fixtures::Encode(Fixtures::Quadrants(20, 10), "WEBP", 95));
        const QImage before = Stored(path);
        const QByteArray bytes = [&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        ASSERT_FALSE(before.isNull());
        // A refused turn must leave the file's bytes unchanged.
        if (RotatePictureFile(path, true).Ok) {
            EXPECT_EQ(Stored(path), Turned(before, true));
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), bytes);
        }
    }
    const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff,\x00\x00\x00\x00\x01\x00\x01"
                         "\x00\x00\x02\x02\x44\x01\x00;",
                         35);
    ASSERT_FALSE(QImage::fromData(gif).isNull());
    // The one-pixel GIF decodes yet is still refused, like text and empty data, and each refusal
    // leaves the file's bytes as they were.
    for (const QByteArray &data : {gif, QByteArray("not a picture"), QByteArray()}) {
        const QString path = Put(u"x.gif"_s, data);
        EXPECT_FALSE(RotatePictureFile(path, true).Ok);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), data) << "left as it was";
    }
    // A path that does not exist fails.
    EXPECT_FALSE(RotatePictureFile(FDir.filePath(u"missing.jpg"_s), true).Ok);
}

TEST(PictureDetails, ExposureGpsCameraAndCaption)
{
    const QByteArray jpeg = WithExif(Fixtures::Encode(Fixtures::Quadrants(16, 16), "JPEG", 95),
                                     {{"Exif.Image.Make", "Canon"},
                                      {"Exif.Image.Model", "Canon EOS 5D"},
                                      {"Exif.Photo.DateTimeOriginal", "2024:05:01 10:11:12"},
                                      {"Exif.Photo.ExposureTime", "1/250"},
                                      {"Exif.Photo.FNumber", "56/10"},
                                      {"Exif.Photo.ISOSpeedRatings", "200"},
                                      {"Exif.Photo.FocalLength", "35/1"},
                                      {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                                      {"Exif.GPSInfo.GPSLatitude", "48/1 8/1 1372/100"},
                                      {"Exif.GPSInfo.GPSLongitudeRef", "W"},
                                      {"Exif.GPSInfo.GPSLongitude", "11/1 34/1 3176/100"}},
                                     "Am See");
    const TPictureDetails d = ReadPictureDetails(jpeg);
    EXPECT_EQ(d.Camera, u"Canon EOS 5D"_s);
    EXPECT_EQ(d.DateTaken, u"2024:05:01 10:11:12"_s);
    // The parts are joined by two spaces: 56/10 becomes f/5.6 and 35/1 becomes 35 mm.
    EXPECT_EQ(d.Exposure, u"1/250 s  f/5.6  ISO 200  35 mm"_s);
    // Latitude 48 + 8/60 + 13.72/3600 gives 48.137144 to six decimals. The text names the
    // hemisphere instead of a sign, so the West longitude shows as 11.575489.
    EXPECT_EQ(d.Gps, u"48.137144° N, 11.575489° W"_s);
    EXPECT_EQ(d.Caption, u"Am See"_s);

    const TPictureDetails none = ReadPictureDetails(Fixtures::Encode(Fixtures::Quadrants(8, 8), "PNG", 95));
    EXPECT_TRUE(none.Camera.isEmpty() && none.Gps.isEmpty() && none.Exposure.isEmpty());
    // A JPEG start and an APP1 marker followed by junk give empty details instead of a failure.
    EXPECT_TRUE(ReadPictureDetails(QByteArray("\xff\xd8\xff\xe1garbage", 12)).Camera.isEmpty());

    // GpsDegrees gives no value for 91 with N, for 60 minutes, for an unknown reference letter or
    // for a negative part. S and W make the result negative, so 10° 30' S gives -10.5, while 36
    // seconds give 36/3600 = 0.01.
    const struct {
        double dms[3];
        char ref;
        std::optional<double> expected;
    } gps[] = {{{10, 30, 0}, 'S', -10.5},      {{0, 0, 36}, 'E', 0.01},         {{91, 0, 0}, 'N', std::nullopt},
               {{179, 0, 0}, 'W', -179},       {{1, 60, 0}, 'N', std::nullopt}, {{1, 0, 0}, 'X', std::nullopt},
               {{-1, 0, 0}, 'N', std::nullopt}};
    for (const auto &g : gps) {
        const auto got = GpsDegrees(g.dms, g.ref);
        ASSERT_EQ(got.has_value(), g.expected.has_value()) << g.dms[0] << g.ref;
        if (got) {
            EXPECT_NEAR(*got, *g.expected, 1e-9);
        }
    }
    // 1/60 prints as a fraction and 2.5 as a decimal, each followed by s.
    EXPECT_EQ(FormatExposureTime(1.0 / 60), u"1/60 s"_s);
    EXPECT_EQ(FormatExposureTime(2.5), u"2.5 s"_s);
}

} // namespace
#pragma GCC diagnostic pop
