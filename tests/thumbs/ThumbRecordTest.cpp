// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>

#include "thumbs/FileSystem.h"
#include "thumbs/ThumbList.h"
#include "thumbs/ThumbRecord.h"

using namespace Qt::Literals::StringLiterals;

namespace {

class ThumbRecordTest : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    std::unique_ptr<TFileSystem> Store = std::make_unique<TFileSystem>(Dir.filePath(u"Thumbs.Lib"_s));

    int Write(TThumb &thumb)
    {
        Store->SaveRecord = WriteThumbRecord;
        return Store->AddRecord(&thumb);
    }
    // Writes a record byte by byte.
    int WriteRaw(std::function<void(TFileSystem &)> fields)
    {
        Store->SaveRecord = [fields](TFileSystem &s, void *) { fields(s); };
        return Store->AddRecord(nullptr);
    }
    TThumbRecordInfo Read(TThumb &thumb, int n, TThumbReadMode mode)
    {
        TThumbRecordInfo info;
        Store->LoadRecord = [&](TFileSystem &s, void *) { ReadThumbRecord(s, thumb, mode, &info); };
        EXPECT_TRUE(Store->ReadRecord(nullptr, n));
        return info;
    }
};

void FillTexts(TThumb &t)
{
    t.FileName = u"Grüße.jpg"_s;
    t.FileSize = 123456;
    t.FileDate = 45000.75;
    t.Kind = fkPicture;
    t.Origin = u"Page title"_s;
    t.Headline = u"Headline"_s;
    t.PicWidth = 800;
    t.PicHeight = 600;
    t.Caption = QStringList{u"line 1"_s, u"line 2"_s};
    t.DateTaken = u"12.03.2005  14:22:10"_s;
    t.Country = u"Country"_s;
    t.Copyright = u"ACME X100"_s;
    t.OrderIndex = 7;
    t.Note = u"note"_s;
}

void ExpectSameTexts(const TThumb &a, const TThumb &b)
{
    EXPECT_EQ(a.FileName, b.FileName);
    EXPECT_EQ(a.FileSize, b.FileSize);
    EXPECT_EQ(a.FileDate, b.FileDate);
    EXPECT_EQ(a.Kind, b.Kind);
    EXPECT_EQ(a.Origin, b.Origin);
    EXPECT_EQ(a.Headline, b.Headline);
    EXPECT_EQ(a.PicWidth, b.PicWidth);
    EXPECT_EQ(a.PicHeight, b.PicHeight);
    EXPECT_EQ(a.NoPicture, b.NoPicture);
    EXPECT_EQ(a.Caption, b.Caption);
    EXPECT_EQ(a.DateTaken, b.DateTaken);
    EXPECT_EQ(a.Country, b.Country);
    EXPECT_EQ(a.Copyright, b.Copyright);
    EXPECT_EQ(a.OrderIndex, b.OrderIndex);
    EXPECT_EQ(a.Note, b.Note);
}

TEST_F(ThumbRecordTest, PictureEntryRoundTrip)
{
    TThumb written(nullptr);
    FillTexts(written);
    written.Image = QImage(80, 60, QImage::Format_RGB32);
    written.Image.fill(Qt::red);
    const int n = Write(written);
    ASSERT_EQ(n, 1);

    TThumb summary(nullptr);
    const TThumbRecordInfo info = Read(summary, n, TThumbReadMode::Raw);
    ExpectSameTexts(summary, written);
    EXPECT_TRUE(summary.Image.isNull());
    EXPECT_EQ(info.Version, 105);

    // "JFIF", 0, N, then a baseline JPEG of N bytes.
    const QByteArray &p = info.Picture;
    ASSERT_EQ(p.size(), info.PictureLength);
    ASSERT_GT(p.size(), 12);
    EXPECT_EQ(p.left(4), "JFIF");
    EXPECT_EQ(qFromLittleEndian<qint32>(p.constData() + 4), 0);
    EXPECT_EQ(qFromLittleEndian<qint32>(p.constData() + 8), p.size() - 12);
    EXPECT_TRUE(p.mid(12).startsWith("\xFF\xD8"));
    EXPECT_TRUE(p.contains("\xFF\xC0")); // baseline frame
    EXPECT_FALSE(p.contains("\xFF\xC2"));

    TThumb full(nullptr);
    Read(full, n, TThumbReadMode::Full);
    ExpectSameTexts(full, written);
    ASSERT_FALSE(full.Image.isNull());
    EXPECT_EQ(full.Image.size(), QSize(80, 60));
    const QColor c = full.Image.pixelColor(40, 30);
    EXPECT_GT(c.red(), 200);
    EXPECT_LT(c.green(), 60);
}

// The bytes a worker encoded go into the record as they are, but only for
// the picture they were made from.
TEST_F(ThumbRecordTest, PictureEncodedAheadIsStoredOnlyForItsImage)
{
    QImage red(80, 60, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(80, 60, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const struct {
        const char *name;
        bool replaceImage; // the picture changed after it was encoded
        bool dropImage;    // bytes copied from an old record, no picture loaded
        QColor expected;
    } cases[] = {{"encoded ahead", false, false, Qt::blue},
                 {"picture changed since", true, false, Qt::red},
                 {"copied from the old record", false, true, Qt::blue}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TThumb written(nullptr);
        FillTexts(written);
        // A marker: the bytes of another picture than Image shows.
        written.SetPicture(red, EncodeThumbPicture(blue));
        if (c.replaceImage)
            written.Image = red.copy();
        if (c.dropImage)
            written.Image = QImage();
        const int n = Write(written);
        ASSERT_GT(n, 0);
        TThumb full(nullptr);
        Read(full, n, TThumbReadMode::Full);
        ASSERT_FALSE(full.Image.isNull());
        const QColor got = full.Image.pixelColor(40, 30);
        EXPECT_NEAR(got.red(), c.expected.red(), 40);
        EXPECT_NEAR(got.blue(), c.expected.blue(), 40);
    }
}

TEST_F(ThumbRecordTest, SoundEntryWithoutPictureKeepsItsTexts)
{
    TThumb written(nullptr);
    FillTexts(written);
    written.FileName = u"song.mp3"_s;
    written.Kind = fkSound;
    written.NoPicture = true;
    written.Image = QImage(32, 31, QImage::Format_RGB32); // an icon is never stored
    const int n = Write(written);
    TThumb read(nullptr);
    const TThumbRecordInfo info = Read(read, n, TThumbReadMode::Raw);
    EXPECT_EQ(info.PictureLength, 0);
    ExpectSameTexts(read, written);
}

TEST_F(ThumbRecordTest, OlderVersionsLeaveMissingFieldsAlone)
{
    struct TCase {
        int Version;
        bool HasNoPicture, HasCaption, HasTexts, HasOrder, HasNote;
    };
    const TCase cases[] = {
        {100, false, false, false, false, false}, {101, true, false, false, false, false},
        {102, true, true, false, false, false},   {103, true, true, true, false, false},
        {104, true, true, true, true, false},     {105, true, true, true, true, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Version);
        const int n = WriteRaw([&c](TFileSystem &s) {
            s.WriteInteger(c.Version);
            s.WriteString("old.mp3");
            s.WriteInteger(42);
            s.WriteDouble(40000.5);
            s.WriteByte(fkSound);
            s.WriteString("origin");
            s.WriteString("headline");
            s.WriteInteger(0);
            s.WriteInteger(0);
            if (c.HasNoPicture)
                s.WriteByte(1);
            s.WriteInteger(0);
            if (c.HasCaption)
                s.WriteStrings(QList<QByteArray>{"cap"});
            if (c.HasTexts) {
                s.WriteString("date");
                s.WriteString("country");
                s.WriteString("copy");
            }
            if (c.HasOrder)
                s.WriteInteger(3);
            if (c.HasNote)
                s.WriteString("note");
        });
        TThumb t(nullptr);
        t.Country = u"before"_s;
        t.Note = u"before"_s;
        const TThumbRecordInfo info = Read(t, n, TThumbReadMode::Raw);
        EXPECT_EQ(info.Version, c.Version);
        EXPECT_EQ(t.FileName, u"old.mp3"_s);
        EXPECT_EQ(t.FileSize, 42);
        EXPECT_EQ(t.Headline, u"headline"_s);
        EXPECT_EQ(t.NoPicture, c.HasNoPicture);
        EXPECT_EQ(t.Caption.has_value(), c.HasCaption);
        EXPECT_EQ(t.Country, c.HasTexts ? u"country"_s : u"before"_s);
        EXPECT_EQ(t.OrderIndex, c.HasOrder ? 3 : -1);
        EXPECT_EQ(t.Note, c.HasNote ? u"note"_s : u"before"_s);
    }
}

TEST_F(ThumbRecordTest, DamagedRecordsKeepWhatWasRead)
{
    // Cut after the origin; a huge picture length; a caption count beyond the record.
    const int cut = WriteRaw([](TFileSystem &s) {
        s.WriteInteger(105);
        s.WriteString("cut.jpg");
        s.WriteInteger(1);
        s.WriteDouble(1);
        s.WriteByte(fkPicture);
        s.WriteString("origin");
        s.WriteInteger(1000); // headline length beyond the end
    });
    const int hugePicture = WriteRaw([](TFileSystem &s) {
        s.WriteInteger(105);
        s.WriteString("huge.jpg");
        s.WriteInteger(1);
        s.WriteDouble(1);
        s.WriteByte(fkPicture);
        s.WriteString("");
        s.WriteString("");
        s.WriteInteger(10);
        s.WriteInteger(10);
        s.WriteByte(0);
        s.WriteInteger(0x7fffffff);
        s.WriteBuffer("not a jpeg");
    });
    TThumb a(nullptr);
    a.Headline = u"kept"_s;
    Read(a, cut, TThumbReadMode::Full);
    EXPECT_EQ(a.FileName, u"cut.jpg"_s);
    EXPECT_EQ(a.Origin, u"origin"_s);
    EXPECT_EQ(a.Headline, u"kept"_s);

    for (TThumbReadMode mode : {TThumbReadMode::Summary, TThumbReadMode::Full, TThumbReadMode::Raw}) {
        TThumb b(nullptr);
        Read(b, hugePicture, mode);
        EXPECT_EQ(b.FileName, u"huge.jpg"_s);
        EXPECT_EQ(b.PicWidth, 10);
        EXPECT_TRUE(b.Image.isNull());
        EXPECT_EQ(b.OrderIndex, -1);
    }
}

TEST_F(ThumbRecordTest, PictureWithoutHeaderIsJpegFromFirstByte)
{
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(image.save(&buffer, "JPG"));
    EXPECT_EQ(DecodeThumbPicture(jpeg).size(), QSize(20, 10));
    EXPECT_EQ(DecodeThumbPicture(EncodeThumbPicture(image)).size(), QSize(20, 10));
    EXPECT_TRUE(DecodeThumbPicture("JFIF").isNull());
    EXPECT_TRUE(DecodeThumbPicture(QByteArray("JFIF\0\0\0\0\xff\xff\xff\x7f", 12)).isNull());
}

TEST_F(ThumbRecordTest, TextsAreUtf8OrWindows1252)
{
    const int n = WriteRaw([](TFileSystem &s) {
        s.WriteInteger(100);
        s.WriteString("caf\xe9.mp3"); // written by an 8-bit program
        s.WriteInteger(1);
        s.WriteDouble(1);
        s.WriteByte(fkSound);
        s.WriteString("\xc3\xa4rger"); // UTF-8
        s.WriteString("");
        s.WriteInteger(0);
        s.WriteInteger(0);
        s.WriteInteger(0);
    });
    TThumb t(nullptr);
    Read(t, n, TThumbReadMode::Summary);
    EXPECT_EQ(t.FileName, u"café.mp3"_s);
    EXPECT_EQ(t.Origin, u"ärger"_s);
}

} // namespace
