// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's shared thumbnail cache: names, round trip, other programs'
// files, stale and failed entries, and cache folders that must not be used.
#include <gtest/gtest.h>

#include <utime.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

#include "thumbs/DesktopThumbs.h"
#include "thumbs/LargeThumbLoader.h"

#include "PictureFixtures.h"

using namespace Qt::Literals::StringLiterals;

namespace {

class DesktopThumbsTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    QString Path(const QString &name) const { return FDir.filePath(name); }
    QString Root() const { return Path(u"cache/thumbnails"_s); }
    TDesktopThumbStore Store() const { return TDesktopThumbStore(Root(), u"lumigrab-test"_s); }
    QString Photo(const QString &name = u"photo.jpg"_s) const
    {
        const QString path = Path(name);
        EXPECT_TRUE(Fixtures::Write(path, Fixtures::Encode(Fixtures::Quadrants(600, 400), "JPEG")));
        return path;
    }
    static TDesktopThumbKey Key(const QString &path)
    {
        TDesktopThumbKey key;
        EXPECT_TRUE(DesktopThumbKeyOf(path, key));
        return key;
    }
    static void SetMTime(const QString &path, qint64 seconds)
    {
        const utimbuf times{time_t(seconds), time_t(seconds)};
        ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    }
    static int Mode(const QString &path)
    {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

    QTemporaryDir FDir;
};

} // namespace

TEST(DesktopThumbNames, BucketsFoldersAndNames)
{
    const struct {
        int Pixels, Bucket;
        const char *Folder;
    } cases[] = {{80, 128, "normal"},   {128, 128, "normal"},     {129, 256, "large"},
                 {320, 512, "x-large"}, {1024, 1024, "xx-large"}, {5000, 1024, "xx-large"}};
    for (const auto &c : cases) {
        EXPECT_EQ(DesktopThumbBucket(c.Pixels), c.Bucket) << c.Pixels;
        EXPECT_EQ(DesktopThumbFolder(c.Bucket), QLatin1StringView(c.Folder));
    }
    // The name every desktop program computes for the same file.
    TDesktopThumbStore store(u"/c"_s, u"x"_s);
    TDesktopThumbKey key;
    key.Path = u"/home/jens/photos/me.png"_s;
    EXPECT_EQ(store.ThumbPath(key, 128), u"/c/normal/c6ee772d9e49320e97ec29a7eb5b1697.png"_s);
    EXPECT_EQ(DesktopThumbUri(u"/tmp/a b/ü#.jpg"_s), QByteArray("file:///tmp/a%20b/%C3%BC%23.jpg"));
}

TEST_F(DesktopThumbsTest, MadeOnceStoredPrivatelyAndReadBack)
{
    const QString photo = Photo();
    const TLargeThumb made = MakeLargeThumb(Store(), photo, 256);
    ASSERT_FALSE(made.Image.isNull()) << made.Error.toStdString();
    EXPECT_FALSE(made.Cached);
    EXPECT_EQ(made.Image.size(), QSize(256, 170));

    const QString file = Store().ThumbPath(Key(photo), 256);
    EXPECT_EQ(Mode(file), 0600);
    EXPECT_EQ(Mode(Root()), 0700);
    EXPECT_EQ(Mode(Root() + u"/large"_s), 0700);
    EXPECT_EQ(QDir(Root() + u"/large"_s).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(file).fileName()})
        << "no temporary file is left";
    QImageReader reader(file);
    const QImage stored = reader.read();
    EXPECT_EQ(stored.text(u"Thumb::URI"_s), QString::fromUtf8(DesktopThumbUri(photo)));
    EXPECT_EQ(stored.text(u"Thumb::MTime"_s).toLongLong(), Key(photo).MTime);
    EXPECT_EQ(stored.text(u"Thumb::Size"_s).toLongLong(), QFileInfo(photo).size());
    EXPECT_EQ(stored.text(u"Thumb::Image::Width"_s), u"600"_s);
    EXPECT_EQ(stored.text(u"Thumb::Image::Height"_s), u"400"_s);
    EXPECT_EQ(stored.convertToFormat(QImage::Format_RGB32), made.Image.convertToFormat(QImage::Format_RGB32))
        << "stored losslessly";

    const TLargeThumb again = MakeLargeThumb(Store(), photo, 256);
    EXPECT_TRUE(again.Cached);
    EXPECT_EQ(again.Image.size(), QSize(256, 170));

    // A picture smaller than the size class is not enlarged.
    const QString small = Path(u"small.png"_s);
    ASSERT_TRUE(Fixtures::Write(small, Fixtures::Encode(Fixtures::Quadrants(100, 50), "PNG")));
    EXPECT_EQ(MakeLargeThumb(Store(), small, 512).Image.size(), QSize(100, 50));
}

TEST_F(DesktopThumbsTest, TransparencyIsStored)
{
    // Left half clear, right half opaque red.
    QImage source(400, 200, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    for (int y = 0; y < 200; ++y)
        for (int x = 200; x < 400; ++x)
            source.setPixel(x, y, qRgba(255, 0, 0, 255));
    const QString path = Path(u"clear.png"_s);
    ASSERT_TRUE(Fixtures::Write(path, Fixtures::Encode(source, "PNG")));
    ASSERT_FALSE(MakeLargeThumb(Store(), path, 256).Image.isNull());

    const QImage stored = QImageReader(Store().ThumbPath(Key(path), 256)).read();
    ASSERT_EQ(stored.size(), QSize(256, 128));
    EXPECT_TRUE(stored.hasAlphaChannel());
    EXPECT_EQ(qAlpha(stored.pixel(10, 64)), 0);
    EXPECT_EQ(stored.pixel(246, 64), qRgba(255, 0, 0, 255));
}

TEST_F(DesktopThumbsTest, AnotherProgramsThumbnailIsUsedUntilTheFileChanges)
{
    const QString photo = Photo();
    SetMTime(photo, 1'600'000'000);
    // Written as another desktop program would: its own pixels, the two
    // keys the standard asks for.
    QImage theirs(128, 85, QImage::Format_RGB32);
    theirs.fill(Qt::green);
    const QString file = Store().ThumbPath(Key(photo), 128);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    ASSERT_TRUE(QFile::setPermissions(Root(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    theirs.setText(u"Thumb::URI"_s, QString::fromUtf8(DesktopThumbUri(photo)));
    theirs.setText(u"Thumb::MTime"_s, u"1600000000"_s);
    ASSERT_TRUE(theirs.save(file, "png"));

    const TLargeThumb read = MakeLargeThumb(Store(), photo, 128);
    ASSERT_TRUE(read.Cached);
    EXPECT_TRUE(Fixtures::Near(read.Image.pixel(10, 10), qRgb(0, 255, 0), 0));

    // The file changed since: the thumbnail is stale, made anew and replaced.
    SetMTime(photo, 1'700'000'000);
    const TLargeThumb fresh = MakeLargeThumb(Store(), photo, 128);
    ASSERT_FALSE(fresh.Image.isNull());
    EXPECT_FALSE(fresh.Cached);
    EXPECT_TRUE(Fixtures::Near(fresh.Image.pixel(10, 10), qRgb(255, 0, 0)));
    EXPECT_EQ(QImageReader(file).read().text(u"Thumb::MTime"_s), u"1700000000"_s);
}

TEST_F(DesktopThumbsTest, OurFailuresAreHonouredOthersAreNot)
{
    const QString broken = Path(u"broken.jpg"_s);
    ASSERT_TRUE(Fixtures::Write(broken, "\xFF\xD8\xFF not really"));
    const TLargeThumb failed = MakeLargeThumb(Store(), broken, 256);
    EXPECT_TRUE(failed.Image.isNull());
    EXPECT_FALSE(failed.Error.isEmpty());
    const QString mark = Store().FailPath(Key(broken));
    EXPECT_TRUE(mark.startsWith(Root() + u"/fail/lumigrab-test/"_s));
    EXPECT_TRUE(QFileInfo::exists(mark));

    // A good picture with our failure record for its current state is not
    // tried; another program's record does not stop us.
    const QString photo = Photo();
    ASSERT_TRUE(Store().WriteFailure(Key(photo)));
    EXPECT_TRUE(MakeLargeThumb(Store(), photo, 256).Image.isNull());
    const TDesktopThumbStore other(Root(), u"otherviewer-2.0"_s);
    const QString second = Photo(u"second.jpg"_s);
    ASSERT_TRUE(other.WriteFailure(Key(second)));
    EXPECT_FALSE(MakeLargeThumb(Store(), second, 256).Image.isNull());
}

TEST_F(DesktopThumbsTest, LinkedOrForeignCacheFoldersAreNeverWritten)
{
    const QString photo = Photo();
    const QString elsewhere = Path(u"elsewhere"_s);
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(Path(u"cache"_s)));
    ASSERT_TRUE(QFile::link(elsewhere, Root()));
    const TLargeThumb viaLink = MakeLargeThumb(Store(), photo, 256);
    EXPECT_FALSE(viaLink.Image.isNull()) << "the picture is still shown";
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    // A size folder that is a link inside a real cache folder.
    ASSERT_TRUE(QFile::remove(Root()));
    ASSERT_TRUE(QDir().mkpath(Root()));
    ASSERT_TRUE(QFile::link(elsewhere, Root() + u"/large"_s));
    EXPECT_FALSE(MakeLargeThumb(Store(), photo, 256).Image.isNull());
    EXPECT_TRUE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    // A planted link at the thumbnail's own name is replaced, not followed.
    const QString victim = Path(u"victim.txt"_s);
    ASSERT_TRUE(Fixtures::Write(victim, "keep me"));
    const QString file = Store().ThumbPath(Key(photo), 512);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    ASSERT_TRUE(QFile::link(victim, file));
    EXPECT_FALSE(MakeLargeThumb(Store(), photo, 512).Image.isNull());
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo(file).isSymLink());
}
