// SPDX-License-Identifier: GPL-3.0-or-later
// Thumbnail creation as the list uses it: CreatePictureThumb and Rebuild.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "thumbs/ThumbCreate.h"
#include "thumbs/ThumbList.h"

#include "thumbs/MetadataFixtures.h"
#include "thumbs/PictureFixtures.h"

using namespace Qt::Literals::StringLiterals;
using namespace Fixtures;

namespace {

// Embeds the given text as the IPTC headline, with no other metadata, through the fixture helper
// WithMetadata.
QByteArray WithHeadline(const QByteArray &picture, const char *headline)
{
    return WithMetadata(picture, {{{"Iptc.Application2.Headline", headline}}, {}});
}

// Each test gets a fresh temporary folder. m_path keeps a trailing slash so Path can simply append
// a file name.
class ThumbCreateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.path() + u'/';
    }
    QString Path(const QString &name) const { return m_path + name; }

    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace

TEST_F(ThumbCreateTest, CreatePictureThumbFillsOrRefusesTheEntry)
{
    // Three files: a JPEG with a headline, GIF bytes under a .jpg name, and a PNG with a headline.
    ASSERT_TRUE(Write(Path(u"photo.jpg"_s), WithHeadline(Encode(Quadrants(800, 600), "JPEG"), "Pier")));
    ASSERT_TRUE(Write(Path(u"gif.jpg"_s), Gif(Quadrants(40, 30))));
    ASSERT_TRUE(Write(Path(u"head.png"_s), WithHeadline(Encode(Quadrants(50, 40), "PNG"), "Png")));

    TThumbList list(true);
    list.FastResample = false;
    TThumb photo(&list);
    photo.FileName = u"photo.jpg"_s;
    // The two zeros are the minimum width and height, as the refused cases below show, and the
    // last argument asks for metadata. For 800 × 600 the long side becomes 80, giving 80 × 60.
    ASSERT_TRUE(list.CreatePictureThumb(m_path, 0, 0, photo, true));
    EXPECT_FALSE(photo.NoPicture);
    EXPECT_EQ(photo.PicWidth, 800);
    EXPECT_EQ(photo.PicHeight, 600);
    EXPECT_EQ(photo.Image.size(), QSize(80, 60));
    EXPECT_EQ(photo.Headline, u"Pier"_s);

    TThumb noMeta(&list);
    noMeta.FileName = u"photo.jpg"_s;
    // The same file with the last argument false leaves Headline empty.
    ASSERT_TRUE(list.CreatePictureThumb(m_path, 0, 0, noMeta, false));
    EXPECT_TRUE(noMeta.Headline.isEmpty());

    // PNG files are not asked for metadata here.
    TThumb png(&list);
    png.FileName = u"head.png"_s;
    ASSERT_TRUE(list.CreatePictureThumb(m_path, 0, 0, png, true));
    EXPECT_TRUE(png.Headline.isEmpty());
    // 50 × 40 is enlarged: the long side becomes 80, and 40 × 80 / 50 = 64.
    EXPECT_EQ(png.Image.size(), QSize(80, 64));

    struct Refused {
        const char *name;
        int minWidth, minHeight;
    } refused[] = {{"photo.jpg", 801, 0}, {"photo.jpg", 0, 601}, {"missing.png", 0, 0}};
    for (const Refused &r : refused) {
        TThumb t(&list);
        t.FileName = QString::fromLatin1(r.name);
        EXPECT_FALSE(list.CreatePictureThumb(m_path, r.minWidth, r.minHeight, t, true)) << r.name;
    }
    // Unreadable ones stay as broken entries that know why.
    for (const char *name : {"gif.jpg"}) {
        TThumb t(&list);
        t.Kind = fkPicture;
        t.FileName = QString::fromLatin1(name);
        ASSERT_TRUE(list.CreatePictureThumb(m_path, 0, 0, t, true)) << name;
        EXPECT_TRUE(t.IsBroken()) << name;
        EXPECT_FALSE(t.BrokenReason.isEmpty()) << name;
        EXPECT_TRUE(t.Image.isNull()) << name;
    }

    // A picture kind the built-in list does not know shows an icon.
    TThumb other(&list);
    other.FileName = u"picture.psd"_s;
    other.Image = Quadrants(4, 4);
    ASSERT_TRUE(list.CreatePictureThumb(m_path, 0, 0, other, true));
    EXPECT_TRUE(other.NoPicture);
    EXPECT_TRUE(other.Image.isNull());
}

TEST_F(ThumbCreateTest, RebuildRemakesThumbAndKeepsOldOneOnFailure)
{
    const QString path = Path(u"pic.png"_s);
    ASSERT_TRUE(Write(path, Encode(Quadrants(200, 100), "PNG")));
    TThumbList list(true);
    list.FastResample = false;
    list.OpenDirectory(m_dir.path(), false, nullptr, false);
    // AddFile returns the entry's index, negative when no entry was made.
    const int index = list.AddFile(path, u"origin"_s, QString(), 0, 0);
    ASSERT_GE(index, 0);
    TThumb *entry = list.Items(index);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->PicWidth, 200);
    EXPECT_TRUE(entry->Headline.isEmpty());

    // New content: the thumbnail, the size and (for a PNG too) the texts follow.
    ASSERT_TRUE(Write(path, WithHeadline(Encode(Quadrants(100, 300), "PNG"), "Rebuilt")));
    entry->Rebuild(true);
    EXPECT_EQ(entry->PicWidth, 100);
    EXPECT_EQ(entry->PicHeight, 300);
    // 100 × 80 / 300 = 26.67, and the expected width is 26.
    EXPECT_EQ(entry->Image.size(), QSize(26, 80));
    EXPECT_EQ(entry->Headline, u"Rebuilt"_s);
    const int recordAfterRebuild = entry->RecordNo;

    // Damaged content: the entry stays, with its previous thumbnail.
    ASSERT_TRUE(Write(path, QByteArray("\x89PNG\r\n\x1A\nbroken")));
    entry->Rebuild(true);
    ASSERT_EQ(list.Count(), 1);
    // The failed rebuild leaves the size and thumbnail from the previous content in place.
    EXPECT_EQ(entry->PicWidth, 100);
    EXPECT_EQ(entry->Image.size(), QSize(26, 80));
    EXPECT_NE(entry->RecordNo, recordAfterRebuild) << "the record is written again";
    list.Close();
}
