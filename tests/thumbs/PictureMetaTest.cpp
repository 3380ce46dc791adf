// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QColor>
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QTemporaryDir>

#include "thumbs/FileIcon.h"
#include "thumbs/ThumbCreate.h"

#include "thumbs/MetadataFixtures.h"
#include "thumbs/PictureFixtures.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using Fixtures::WithMetadata;

// SetUp makes German the default QLocale and TearDown restores the previous one, so the date texts
// come out in German form without the locale leaking into later tests.
class GermanLocale : public testing::Test
{
protected:
    void SetUp() override
    {
        // The default is saved before it changes, because QLocale() returns the current default.
        m_saved = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void TearDown() override { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

} // namespace

using PictureMeta = GermanLocale;

// Only the colon-separated EXIF form is rewritten, as day.month.year, two spaces, then the time.
// An impossible month or day gives an empty text. The 10-character date without a time is kept as
// it is, while the 11-character one ending in a space is already converted, with an empty time.
TEST_F(PictureMeta, ExifDateForms)
{
    struct Case {
        const char *exif, *shown;
    } cases[] = {
        {"2005:03:12 14:22:10", "12.03.2005  14:22:10"},
        {"2005-03-12 14:22:10", "2005-03-12 14:22:10"}, // not the EXIF form: kept
        {"2005:13:45 10:00:00", ""},                    // no such date
        {"2005:03:12", "2005:03:12"},                   // too short: kept
        {"2005:03:12 ", "12.03.2005  "},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatExifDate(QString::fromLatin1(c.exif)), QString::fromUtf8(c.shown)) << c.exif;
}

TEST_F(PictureMeta, CameraAndIptcRules)
{
    struct Case {
        const char *copyright, *make, *model, *expected;
    } cases[] = {
        {"", "  ", " X100 ", "X100"},
        {"", "ACME ", "X100", "ACME X100"},
        {"", "", "", ""},
        {"(c) Someone", "ACME", "X100", "(c) Someone"},
    };
    for (const Case &c : cases) {
        TPictureMeta meta;
        meta.Copyright = c.copyright;
        meta.Make = c.make;
        meta.Model = c.model;
        TThumbTexts texts;
        ApplyMetadata(texts, meta, true, true);
        EXPECT_EQ(texts.Copyright, QString::fromLatin1(c.expected)) << c.make << "/" << c.model;
    }

    // Zero bytes end the EXIF texts.
    TPictureMeta meta;
    // Each EXIF byte array is cut at its first zero byte, so the make reads only up to its zero
    // and the date's trailing zeros leave the date form intact.
    meta.Make = QByteArray("Canon\0junk", 10);
    meta.Model = QByteArray("EOS\0", 4);
    meta.DateTime = QByteArray("2005:03:12 14:22:10\0\0", 21);
    meta.Headline = "Head";
    // The caption splits at CR LF, a lone CR and a lone LF alike; a blank line in the middle stays
    // as an empty item, but the final newline adds none.
    meta.Caption = "one\r\ntwo\rthree\n\nfive\n";
    meta.Country = "Schweiz";
    TThumbTexts texts;
    ApplyMetadata(texts, meta, true, true);
    EXPECT_EQ(texts.Copyright, u"Canon EOS"_s);
    EXPECT_EQ(texts.DateTaken, u"12.03.2005  14:22:10"_s);
    EXPECT_EQ(texts.Headline, u"Head"_s);
    EXPECT_EQ(texts.Country, u"Schweiz"_s);
    ASSERT_TRUE(texts.Caption.has_value());
    EXPECT_EQ(*texts.Caption, (QStringList{u"one"_s, u"two"_s, u"three"_s, QString(), u"five"_s}));

    // Only empty fields are filled; without IPTC no caption list appears.
    TThumbTexts kept{u"H"_s, QStringList{u"c"_s}, u"C"_s, u"R"_s, u"D"_s};
    // Every text in kept is already filled, so ApplyMetadata changes none of them.
    ApplyMetadata(kept, meta, true, true);
    EXPECT_EQ(kept.Headline, u"H"_s);
    EXPECT_EQ(*kept.Caption, QStringList{u"c"_s});
    EXPECT_EQ(kept.Copyright, u"R"_s);
    EXPECT_EQ(kept.DateTaken, u"D"_s);
    TThumbTexts exifOnly;
    // With the third argument false, the IPTC texts stay empty and Caption stays unset, while the
    // camera text still comes from EXIF.
    ApplyMetadata(exifOnly, meta, false, true);
    EXPECT_FALSE(exifOnly.Caption.has_value());
    EXPECT_TRUE(exifOnly.Headline.isEmpty());
    EXPECT_EQ(exifOnly.Copyright, u"Canon EOS"_s);

    TThumbTexts emptyCaption;
    // When IPTC is asked for, Caption becomes an empty list even without a caption in the
    // metadata, which sets it apart from the unset state.
    ApplyMetadata(emptyCaption, TPictureMeta(), true, false);
    ASSERT_TRUE(emptyCaption.Caption.has_value());
    EXPECT_TRUE(emptyCaption.Caption->isEmpty());
}

TEST_F(PictureMeta, ReadsIptcAndExifFromFiles)
{
    // The fixture writes the IPTC datasets and the EXIF tags into the JPEG; the trailing space of
    // the make is trimmed in the result.
    const QByteArray jpeg = WithMetadata(
        Fixtures::Encode(Fixtures::Quadrants(200, 100), "JPEG"),
        {{{"Iptc.Application2.Headline", "Harbour"},
          {"Iptc.Application2.Caption", "Boats\nat dawn"},
          {"Iptc.Application2.CountryName", "Italia"}},
         {{"Exif.Image.Make", "ACME "}, {"Exif.Image.Model", "X100"}, {"Exif.Image.DateTime", "2005:03:12 14:22:10"}}});
    const TPictureThumb r = LoadPictureThumbFromData(jpeg, u"a.jpg"_s, {});
    ASSERT_TRUE(r.Ok) << qPrintable(r.Error);
    ASSERT_TRUE(r.HasMeta);
    EXPECT_EQ(r.Texts.Headline, u"Harbour"_s);
    EXPECT_EQ(r.Texts.Caption, (QStringList{u"Boats"_s, u"at dawn"_s}));
    EXPECT_EQ(r.Texts.Country, u"Italia"_s);
    EXPECT_EQ(r.Texts.Copyright, u"ACME X100"_s);
    EXPECT_EQ(r.Texts.DateTaken, u"12.03.2005  14:22:10"_s);

    // Thumbnails of new PNG files skip metadata; a rebuild reads it.
    const QByteArray png = WithMetadata(Fixtures::Encode(Fixtures::Quadrants(50, 50), "PNG"),
                                        {{{"Iptc.Application2.Headline", "Png head"}}, {}});
    TThumbRequest request;
    // Under the default request a PNG load reads no metadata; setting ReadMeta to All reads it.
    EXPECT_FALSE(LoadPictureThumbFromData(png, u"a.png"_s, request).HasMeta);
    request.ReadMeta = TThumbRequest::Meta::All;
    const TPictureThumb rebuilt = LoadPictureThumbFromData(png, u"a.png"_s, request);
    ASSERT_TRUE(rebuilt.HasMeta);
    EXPECT_EQ(rebuilt.Texts.Headline, u"Png head"_s);

    // Broken metadata costs the texts, not the thumbnail.
    QByteArray broken = jpeg;
    // The "Exif" payload starts with those four letters and two zero bytes, followed by the TIFF
    // header. Overwriting the 8 bytes from offset 6 leaves no valid byte-order mark there, yet the
    // load must still succeed.
    const qsizetype exif = broken.indexOf("Exif");
    ASSERT_GT(exif, 0);
    broken.replace(exif + 6, 8, QByteArray(8, '\xEE'));
    const TPictureThumb damaged = LoadPictureThumbFromData(broken, u"a.jpg"_s, {});
    EXPECT_TRUE(damaged.Ok);
}

namespace {

// The segment is 0xFF, the marker byte, then a big-endian length that counts its own two bytes
// plus the payload, so a 10-byte payload gets length 12.
QByteArray Segment(char marker, const QByteArray &payload)
{
    QByteArray s("\xFF", 1);
    s.append(marker);
    s.append(char((payload.size() + 2) >> 8));
    s.append(char((payload.size() + 2) & 0xFF));
    return s + payload;
}

// One Photoshop resource holding IPTC datasets.
QByteArray IptcResource(const QList<std::pair<int, QByteArray>> &datasets)
{
    QByteArray iptc;
    for (const auto &[tag, text] : datasets) {
        iptc.append("\x1C\x02", 2);
        iptc.append(char(tag));
        iptc.append(char(text.size() >> 8));
        iptc.append(char(text.size() & 0xFF));
        iptc.append(text);
    }
    QByteArray r("8BIM\x04\x04\0\0", 8);
    for (int shift : {24, 16, 8, 0})
        r.append(char((iptc.size() >> shift) & 0xFF));
    r.append(iptc);
    if (iptc.size() & 1)
        r.append('\0');
    return r;
}

// The two SOI bytes stay first, so the new segments come before every segment the encoder wrote.
QByteArray InsertAfterSoi(const QByteArray &jpeg, const QByteArray &segments)
{
    return jpeg.left(2) + segments + jpeg.mid(2);
}

} // namespace

// The thumbnail road reads metadata from the segments the decoder keeps; it
// must find exactly what exiv2 finds reading the whole file.
TEST_F(PictureMeta, SegmentsGiveWhatAFileReadGives)
{
    const QByteArray plain = Fixtures::Encode(Fixtures::Quadrants(160, 120), "JPEG");
    const QByteArray ps("Photoshop 3.0\0", 14);
    // Dataset 120 is the caption, 105 the headline and 101 the country. The cut at 11 bytes falls
    // inside the first resource's 12-byte header, so the reader must join both APP13 payloads
    // before parsing.
    const QByteArray resources = IptcResource({{120, "Split caption"}, {105, "Split head"}}) +
                                 IptcResource({{101, "Second block"}});
    const QByteArray later = IptcResource({{116, "after a complete set"}});
    // An exiv2-written file with another Exif segment behind its own.
    QByteArray twoExif = WithMetadata(plain, {{}, {{"Exif.Image.Make", "First"}}});
    // The extra Exif comes from an orientation-3 JPEG. Dropping its SOI and everything from the
    // first quantisation-table marker on leaves only its leading segments, which are inserted
    // before twoExif's own table, behind the exiv2-written Exif.
    QByteArray secondExif = Fixtures::WithExifOrientation(plain, 3).mid(2);
    secondExif.truncate(secondExif.indexOf("\xFF\xDB"));
    twoExif.insert(twoExif.indexOf("\xFF\xDB"), secondExif);

    struct Case {
        const char *name;
        QByteArray jpeg;
    } cases[] = {
        {"written by exiv2, turned",
         WithMetadata(plain, {{{"Iptc.Application2.Caption", "Boats\nat dawn"},
                               {"Iptc.Application2.Headline", "Harbour"},
                               {"Iptc.Application2.Copyright", "(c) Someone"}},
                              {{"Exif.Image.Orientation", "6"},
                               {"Exif.Image.Make", "ACME\0\0"},
                               {"Exif.Image.Model", " X100 "},
                               {"Exif.Image.DateTime", "2005:03:12 14:22:10"}}})},
        {"none", plain},
        {"resources over two segments, a later one ignored",
         InsertAfterSoi(plain, Segment('\xED', ps + resources.left(11)) + Segment('\xED', ps + resources.mid(11)) +
                                   Segment('\xED', ps + later))},
        {"second Exif segment ignored", twoExif},
        {"damaged IPTC", InsertAfterSoi(plain, Segment('\xED', ps + QByteArray("8BIM\x04\x04\0\0\0\0\0\x09\x1C\x02\x78\xFF\xFF"
                                                                                 "abcd\0",
                                                                                 22)))},
    };

    // Each case is read by ReadPictureMeta over the whole data and again through the thumbnail
    // load, and every field must match.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TPictureMeta whole;
        ReadPictureMeta(c.jpeg, whole);
        const TPictureThumb r = LoadPictureThumbFromData(c.jpeg, u"a.jpg"_s, {});
        ASSERT_TRUE(r.Ok) << qPrintable(r.Error);
        ASSERT_TRUE(r.HasMeta);
        EXPECT_EQ(r.Meta.Headline, whole.Headline);
        EXPECT_EQ(r.Meta.Caption, whole.Caption);
        EXPECT_EQ(r.Meta.Country, whole.Country);
        EXPECT_EQ(r.Meta.Copyright, whole.Copyright);
        EXPECT_EQ(r.Meta.Make, whole.Make);
        EXPECT_EQ(r.Meta.Model, whole.Model);
        EXPECT_EQ(r.Meta.DateTime, whole.DateTime);
    }
    // The cases show what they are meant to show.
    TPictureMeta m;
    // These whole-file reads confirm the fixtures hold what their names claim: zeros cut from the
    // make, the split caption joined, the later resource ignored and the first Exif winning.
    ReadPictureMeta(cases[0].jpeg, m);
    EXPECT_EQ(m.Caption, "Boats\nat dawn");
    EXPECT_EQ(m.Make, "ACME");
    ReadPictureMeta(cases[2].jpeg, m);
    EXPECT_EQ(m.Caption, "Split caption");
    EXPECT_EQ(m.Country, "Second block");
    EXPECT_TRUE(m.Copyright.isEmpty());
    ReadPictureMeta(cases[3].jpeg, m);
    EXPECT_EQ(m.Make, "First");
    // Orientation 6 swaps the sides, so the stored 160x120 picture is reported as 120x160.
    const TPictureThumb turned = LoadPictureThumbFromData(cases[0].jpeg, u"a.jpg"_s, {});
    EXPECT_EQ(QSize(turned.PicWidth, turned.PicHeight), QSize(120, 160));
}

TEST(FileIcon, DesktopIconOnButtonColour)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"song.mp3"_s);
    ASSERT_TRUE(Fixtures::Write(path, QByteArray("ID3", 3)));
    const QImage icon = BuildFileIcon(path);
    ASSERT_FALSE(icon.isNull()) << "needs an installed icon theme";
    EXPECT_EQ(icon.size(), QSize(32, 31));
    // Transparent parts of the icon show the button colour.
    const QRgb button = QGuiApplication::palette().color(QPalette::Button).rgb();
    // Each pixel either equals the palette's button colour exactly or counts as icon, and both
    // kinds must appear.
    bool sawButton = false, sawIcon = false;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            const QRgb p = icon.pixel(x, y);
            (p == button ? sawButton : sawIcon) = true;
        }
    EXPECT_TRUE(sawButton);
    EXPECT_TRUE(sawIcon);
}
