// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDateTime>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTimeZone>

#include "thumbs/J2kDecoder.h"
#include "thumbs/PcxDecoder.h"
#include "thumbs/ThumbCreate.h"

#include "thumbs/PictureFixtures.h"

using namespace Qt::Literals::StringLiterals;
using namespace Fixtures;

// Extension matching ignores case and looks only at the last path component, so "/some.dir/x.Jpg"
// passes and "dir.jpg/file" fails; a bare ".jpg" counts as a picture, while "jpg" without a dot
// and "a." do not.
TEST(PictureLoad, ExtensionRules)
{
    for (const char *name : {"a.jpg", "B.JPEG", "x.bmp", "x.ico", "x.png", "x.tif", "x.TIFF", "x.pcx", "x.gif", "x.j2k",
                             "/some.dir/x.Jpg", ".jpg", "a.webp", "a.AVIF", "a.heic", "a.jxl", "a.svg", "a.tga"})
        EXPECT_TRUE(IsPictureFile(QString::fromLatin1(name))) << name;
    for (const char *name : {"a.psd", "a.jp", "a.jpgx", "jpg", "a.", "", "dir.jpg/file", "a.mp3"})
        EXPECT_FALSE(IsPictureFile(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(IsJpegExtension(u"x.JPEG"_s));
    EXPECT_FALSE(IsJpegExtension(u"x.j2k"_s));

    // PrepareJpegLoad sets ReducedJpeg only when it returns true, so a PNG name leaves the flag
    // false.
    TPicture picture;
    EXPECT_FALSE(PrepareJpegLoad(picture, u"x.png"_s));
    EXPECT_FALSE(picture.ReducedJpeg);
    EXPECT_TRUE(PrepareJpegLoad(picture, u"x.JPG"_s));
    EXPECT_TRUE(picture.ReducedJpeg);
}

// The longer side always becomes 80 and the shorter one is scaled by the same ratio and rounded
// down, but never below 1. For example, 3000x2000 gives 2000*80/3000 = 53.3, so 53, and 1x1000
// gives 0.08, raised to 1. Smaller pictures are enlarged too, so 40x30 becomes 80x60.
TEST(PictureLoad, ThumbSizeRounding)
{
    struct Case {
        int w, h, tw, th;
    } cases[] = {
        {800, 600, 80, 60}, {500, 500, 80, 80}, {40, 30, 80, 60},     {1, 1000, 1, 80}, {1000, 1, 80, 1},
        {799, 600, 80, 60}, {600, 799, 60, 80}, {3000, 2000, 80, 53}, {81, 80, 80, 79}, {1, 1, 80, 80},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ThumbSizeFor(c.w, c.h), QSize(c.tw, c.th)) << c.w << "x" << c.h;
    // A zero or negative side gives an empty size.
    EXPECT_TRUE(ThumbSizeFor(0, 10).isEmpty());
    EXPECT_TRUE(ThumbSizeFor(10, -1).isEmpty());

    // A default TPicture holds no image, so MakeThumb fails with the corrupt-image error text.
    TPicture empty;
    QString error;
    EXPECT_FALSE(MakeThumb(empty, false, error));
    EXPECT_EQ(error, QLatin1StringView(kErrCorruptImage));
}

// Every picture type of the built-in list, through files on disk.
TEST(PictureLoad, EveryFormatGivesItsThumbAndFullSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char *name;
        QByteArray bytes;
        QSize full, thumb;
    } cases[] = {
        {"photo.jpg", Encode(Quadrants(800, 600), "JPEG"), {800, 600}, {80, 60}},
        {"photo.JPEG", Encode(Quadrants(3000, 2000), "JPEG"), {3000, 2000}, {80, 53}},
        {"square.png", Encode(Quadrants(500, 500), "PNG"), {500, 500}, {80, 80}},
        {"small.gif", Gif(Quadrants(40, 30)), {40, 30}, {80, 60}},
        {"needle.png", Encode(Quadrants(1, 1000), "PNG"), {1, 1000}, {1, 80}},
        {"wide.bmp", Encode(Quadrants(300, 100), "BMP"), {300, 100}, {80, 26}},
        {"tall.tif", Encode(Quadrants(100, 200), "TIFF"), {100, 200}, {40, 80}},
        {"tall.tiff", Encode(Quadrants(100, 200), "TIFF"), {100, 200}, {40, 80}},
        {"icon.ico", Encode(Quadrants(48, 48), "ICO"), {48, 48}, {80, 80}},
        {"rgb.pcx", Pcx(Quadrants(120, 90), 8, 3), {120, 90}, {80, 60}},
        {"codestream.j2k", EncodeJ2k(Quadrants(64, 32)), {64, 32}, {80, 40}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(Write(path, c.bytes));
        // Each file is loaded in both modes, and both must give the same sizes; 300x100 becomes
        // 80x26 because 100*80/300 = 26.7 is rounded down.
        for (bool fast : {false, true}) {
            TThumbRequest request;
            request.Fast = fast;
            const TPictureThumb r = LoadPictureThumb(path, request);
            ASSERT_TRUE(r.Ok) << qPrintable(r.Error);
            EXPECT_EQ(QSize(r.PicWidth, r.PicHeight), c.full);
            EXPECT_EQ(r.Image.size(), c.thumb);
            // The corners keep their colours through every decoder and filter.
            const QImage &t = r.Image;
            // Thin thumbnails such as the 1x80 needle are skipped. Quadrants puts red at the top
            // left and white at the bottom right, and each is checked one pixel in from the edge.
            if (t.width() >= 8 && t.height() >= 8) {
                EXPECT_TRUE(Near(t.pixel(1, 1), qRgb(255, 0, 0)));
                EXPECT_TRUE(Near(t.pixel(t.width() - 2, t.height() - 2), qRgb(255, 255, 255)));
            }
        }
    }
}

// The sniffed content must agree with the extension: GIF data named .jpg or .png is Unknown, and
// so is valid PNG data behind an extension that is not a picture.
TEST(PictureLoad, FormatCheckRefusesMismatchedContent)
{
    const QByteArray gif = Gif(Quadrants(40, 30));
    const QByteArray png = Encode(Quadrants(40, 30), "PNG");
    EXPECT_EQ(CheckPictureFormat(u"a.gif"_s, gif), TPictureFormat::Gif);
    EXPECT_EQ(CheckPictureFormat(u"a.jpg"_s, gif), TPictureFormat::Unknown);
    EXPECT_EQ(CheckPictureFormat(u"a.png"_s, gif), TPictureFormat::Unknown);
    EXPECT_EQ(CheckPictureFormat(u"a.mp3"_s, png), TPictureFormat::Unknown);
    EXPECT_EQ(SniffFormat("hello"), TPictureFormat::Unknown);

    TThumbRequest request;
    // The default request checks the format, so the mismatch fails with an error text; with the
    // check off, the content decides, and IsJpeg follows the GIF content rather than the .jpg
    // name.
    const TPictureThumb refused = LoadPictureThumbFromData(gif, u"fake.jpg"_s, request);
    EXPECT_FALSE(refused.Ok);
    EXPECT_FALSE(refused.Error.isEmpty());

    // Rebuilding goes by the content.
    request.CheckFormat = false;
    const TPictureThumb loaded = LoadPictureThumbFromData(gif, u"fake.jpg"_s, request);
    ASSERT_TRUE(loaded.Ok) << qPrintable(loaded.Error);
    EXPECT_EQ(loaded.Image.size(), QSize(80, 60));
    EXPECT_FALSE(loaded.IsJpeg);
}

// Minimum sizes are inclusive: 800x600 passes MinWidth 800 and MinHeight 600, but fails once
// MinHeight is 601.
TEST(PictureLoad, MinimumSizeAndDamagedFilesFail)
{
    const QByteArray jpeg = Encode(Quadrants(800, 600), "JPEG");
    TThumbRequest request;
    request.MinWidth = 800;
    request.MinHeight = 600;
    EXPECT_TRUE(LoadPictureThumbFromData(jpeg, u"a.jpg"_s, request).Ok);
    request.MinHeight = 601;
    EXPECT_FALSE(LoadPictureThumbFromData(jpeg, u"a.jpg"_s, request).Ok);

    const QByteArray png = Encode(Quadrants(50, 50), "PNG");
    const TThumbRequest plain;
    struct Case {
        const char *name;
        QByteArray bytes;
    } damaged[] = {
        {"empty.png", {}},
        {"cut.png", png.left(40)},
        {"noise.png", "\x89PNG\r\n\x1A\n" + QByteArray(300, '\x55')},
        {"cut.jpg", jpeg.left(30)},
        {"noise.gif", "GIF89a" + QByteArray(100, '\xFF')},
        {"noise.tif", "II*\0" + QByteArray(100, '\x01')},
        {"noise.j2k", QByteArray("\xFF\x4F\xFF\x51", 4) + QByteArray(100, '\x02')},
        {"noise.bmp", "BM" + QByteArray(100, '\x7F')},
        {"noise.ico", QByteArray("\0\0\1\0\1\0", 6) + QByteArray(40, '\x7F')},
        {"tiny.pcx", QByteArray("\x0A\x05\x01\x08", 4)},
    };
    // Every damaged input, from empty data through a valid signature followed by filler to a cut
    // file, must fail with a non-empty error instead of giving an image.
    for (const Case &c : damaged) {
        const TPictureThumb r = LoadPictureThumbFromData(c.bytes, QString::fromLatin1(c.name), plain);
        EXPECT_FALSE(r.Ok) << c.name;
        EXPECT_FALSE(r.Error.isEmpty()) << c.name;
    }
    // A path that cannot be opened fails just like bad content.
    EXPECT_FALSE(LoadPictureThumb(u"/nonexistent/dir/a.png"_s, plain).Ok);
}

TEST(PictureLoad, HeadersClaimingHugeSizesAreRefused)
{
    // A BMP header of 40000 x 40000 pixels with hardly any data.
    QByteArray bmp = Encode(Quadrants(4, 4), "BMP");
    // The 26 bytes needed reach past the height field at offset 22; the width at 18 and the height
    // at 22 are rewritten to claim 40000x40000, while the pixel data stays that of a 4x4 image.
    ASSERT_GE(bmp.size(), 26);
    PutU16(bmp, 18, 40000);
    PutU16(bmp, 22, 40000);
    EXPECT_FALSE(LoadPictureThumbFromData(bmp, u"a.bmp"_s, {}).Ok);

    // In the PCX header, offsets 8 and 10 hold the maximum x and y, and 66 holds the bytes per
    // line. That is set to 65002 so the line length is no shorter than the claimed width, which
    // leaves only the size claim to refuse.
    QByteArray pcx = Pcx(Quadrants(4, 4), 8, 3);
    PutU16(pcx, 8, 65000);
    PutU16(pcx, 10, 65000);
    PutU16(pcx, 66, 65002);
    EXPECT_FALSE(LoadPictureThumbFromData(pcx, u"a.pcx"_s, {}).Ok);
}

TEST(PictureLoad, PcxVariants)
{
    const QImage q = Quadrants(21, 10); // odd width: line padding in play
    // 24-bit colour.
    const QImage rgb = DecodePcx(Pcx(q, 8, 3));
    ASSERT_EQ(rgb.size(), q.size());
    EXPECT_EQ(rgb.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(rgb.pixel(20, 0), qRgb(0, 255, 0));
    EXPECT_EQ(rgb.pixel(0, 9), qRgb(0, 0, 255));
    // 8-bit with VGA palette: index = red, palette (i, 255 - i, 7).
    const QImage indexed = DecodePcx(Pcx(q, 8, 1));
    ASSERT_EQ(indexed.size(), q.size());
    EXPECT_EQ(indexed.pixel(0, 0), qRgb(255, 0, 7));
    EXPECT_EQ(indexed.pixel(0, 9), qRgb(0, 255, 7));
    // 1-bit black and white.
    const QImage mono = DecodePcx(Pcx(q, 1, 1));
    ASSERT_EQ(mono.size(), q.size());
    EXPECT_EQ(mono.pixel(20, 9), qRgb(255, 255, 255));
    EXPECT_EQ(mono.pixel(0, 9), qRgb(0, 0, 0));

    // A line length too short for the width, and a cut file.
    QByteArray bad = Pcx(q, 8, 3);
    // A line length of 4 bytes is shorter than the 21-pixel width, so DecodePcx returns a null
    // image and fills the error.
    PutU16(bad, 66, 4);
    QString error;
    EXPECT_TRUE(DecodePcx(bad, &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    // Cut at 140 bytes, the file keeps its 128-byte header and just 12 bytes of run data, yet it
    // still decodes at the full 21x10 size.
    EXPECT_EQ(DecodePcx(Pcx(q, 8, 3).left(140)).size(), q.size()); // missing data reads as black
}

// Every EXIF orientation gives what Qt's own reader shows for the same file.
TEST(PictureLoad, JpegOrientationMatchesQtReader)
{
    const QByteArray plain = Encode(Quadrants(320, 160), "JPEG", 95);
    // Orientations 5 to 8 swap the sides, so comparing PicWidth and PicHeight with Qt's
    // auto-transformed size checks that the reported full size is the shown one, not the stored
    // 320x160.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QByteArray jpeg = WithExifOrientation(plain, orientation);

        const TPictureThumb r = LoadPictureThumbFromData(jpeg, u"o.jpg"_s, {});
        ASSERT_TRUE(r.Ok) << qPrintable(r.Error);
        QBuffer buffer;
        buffer.setData(jpeg);
        QImageReader reader(&buffer, "jpeg");
        reader.setAutoTransform(true);
        QImage expected = reader.read();
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(QSize(r.PicWidth, r.PicHeight), expected.size());
        // Qt's picture is scaled to the thumbnail size with smooth filtering so positions match;
        // the points sit two or three pixels in from each corner.
        expected = expected.scaled(r.Image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (const QPoint p : {QPoint(2, 2), QPoint(r.Image.width() - 3, 2), QPoint(2, r.Image.height() - 3),
                               QPoint(r.Image.width() - 3, r.Image.height() - 3)})
            EXPECT_TRUE(Near(r.Image.pixel(p), expected.pixel(p))) << p.x() << "," << p.y();
    }
}

TEST(PictureLoad, FileTimeToDateTimeCountsLocalDays)
{
    const QDateTime local(QDate(2005, 3, 12), QTime(14, 22, 10));
    // Whole days count from the test's base day, and the time of day adds a fraction, so 14:22:10
    // adds 51730/86400.
    const double expected = QDate(1899, 12, 30).daysTo(QDate(2005, 3, 12)) + (14 * 3600 + 22 * 60 + 10) / 86400.0;
    // The same instant given as UTC or as local time gives the same number, so the function counts
    // local days whichever time spec it receives.
    EXPECT_NEAR(FileTimeToDateTime(local.toUTC()), expected, 1e-8);
    EXPECT_NEAR(FileTimeToDateTime(local), expected, 1e-8);

    const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    // 25569 is the day count from the base day to the Unix epoch; the epoch is shifted by the
    // local offset from UTC, so in a zone one hour ahead it becomes 25569 + 3600/86400.
    EXPECT_NEAR(FileTimeToDateTime(epoch), 25569.0 + epoch.toLocalTime().offsetFromUtc() / 86400.0, 1e-9);
}
