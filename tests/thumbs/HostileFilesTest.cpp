// SPDX-License-Identifier: GPL-3.0-or-later
// Folders that fight back: special files, linked caches, cut caches, records
// that name what is no picture, and very large legitimate pictures.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "thumbs/FileSystem.h"
#include "thumbs/ThumbCreate.h"
#include "thumbs/ThumbList.h"
#include "thumbs/ThumbRecord.h"
#include "util/EventWait.h"

using namespace Qt::Literals::StringLiterals;

namespace {

void SavePicture(const QString &path, int w, int h, const char *format = "JPG")
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(path, format)) << path.toStdString();
}

QStringList Names(const TThumbList &list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.FileNames(i);
    return names;
}

QStringList LiveNames(const QString &cachePath)
{
    QStringList names;
    TFileSystem store(cachePath, true);
    store.LoadRecord = ReadThumbSummary;
    TThumb t(nullptr);
    for (int n = store.FirstRecord(&t); n != -1; n = store.NextRecord(&t))
        names << t.FileName;
    names.sort();
    return names;
}

void ScanFolder(TThumbList &list, const QString &dir)
{
    list.SetSortOrder(soFileName);
    list.OpenDirectory(dir, true, nullptr, false);
    ASSERT_TRUE(EventWait::Until([&list] { return !list.Scanning(); }, 60000));
}

} // namespace

// A picture that became a FIFO after the folder was listed must not block
// the reader: nobody will ever write into it.
TEST(HostileFiles, FifoInPlaceOfAPictureIsRefusedWithoutBlocking)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(u"a.jpg"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // Should the reader block, a writer that opens and closes the FIFO after
    // a while releases it, and the test fails instead of hanging.
    std::atomic<bool> done{false};
    std::atomic<bool> released{false};
    std::thread guard([&] {
        for (int i = 0; i < 500 && !done; ++i)
            ::usleep(10000);
        if (done)
            return;
        released = true;
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });

    TThumbList list(false);
    list.OpenDirectory(dir.path(), false, nullptr, false);
    const TFileInfo listed{u"a.jpg"_s, 5000, QDateTime::currentDateTimeUtc()};
    const int r = list.AddOrUpdateFile(dir.path() + u'/', listed, QString(), QString(), 0, 0, true);
    const TPictureThumb direct = LoadPictureThumb(fifo, TThumbRequest());
    done = true;
    guard.join();
    EXPECT_FALSE(released) << "reading the FIFO blocked";
    EXPECT_EQ(r, -1);
    EXPECT_FALSE(direct.Ok);
    EXPECT_EQ(list.Count(), 0);
}

// A cache that is a link to another folder's cache is that folder's: this
// folder must neither read nor change it.
TEST(HostileFiles, LinkedCacheIsLeftAloneAndATemporaryOneUsed)
{
    QTemporaryDir root;
    const QString other = root.filePath(u"other"_s);
    const QString here = root.filePath(u"here"_s);
    ASSERT_TRUE(QDir().mkpath(other) && QDir().mkpath(here));
    for (const QString &name : {u"x.jpg"_s, u"y.jpg"_s, u"z.jpg"_s})
        SavePicture(other + u'/' + name, 120, 90);
    SavePicture(here + u"/own.jpg"_s, 120, 90);
    {
        TThumbList list(false);
        ScanFolder(list, other);
    }
    const QString otherCache = other + u"/Thumbs.Lib"_s;
    const QStringList before = LiveNames(otherCache);
    ASSERT_EQ(before, QStringList({u"x.jpg"_s, u"y.jpg"_s, u"z.jpg"_s}));
    ASSERT_TRUE(QFile::link(otherCache, here + u"/Thumbs.Lib"_s));

    TThumbList list(false);
    ScanFolder(list, here);
    EXPECT_EQ(Names(list), QStringList{u"own.jpg"_s});
    EXPECT_TRUE(list.TempCache());
    list.Close();
    EXPECT_EQ(LiveNames(otherCache), before);
    EXPECT_TRUE(QFileInfo(here + u"/Thumbs.Lib"_s).isSymLink());
}

// Repairing a cut cache: slots that point past the end are lost; records
// appended afterwards must not make the next open see overlapping records.
TEST(HostileFiles, CutCacheRepairedByWritingStaysReadable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Thumbs.Lib"_s);
    auto save = [](TFileSystem &s, void *d) { s.WriteBuffer(*static_cast<QByteArray *>(d)); };
    auto load = [](TFileSystem &s, void *d) { *static_cast<QByteArray *>(d) = s.ReadBuffer(s.RecordBytesLeft()); };
    {
        TFileSystem store(path);
        store.SaveRecord = save;
        for (int n = 1; n <= 3; ++n) {
            QByteArray p(1000, char('a' + n));
            ASSERT_EQ(store.AddRecord(&p), n);
        }
    }
    // Cut in the middle of record 3, as a crash during its write would.
    ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() - 500));
    {
        TFileSystem store(path);
        store.SaveRecord = save;
        for (int n = 4; n <= 5; ++n) {
            QByteArray p(1000, char('a' + n));
            ASSERT_EQ(store.AddRecord(&p), n);
        }
    }
    std::vector<int> live;
    ASSERT_NO_THROW({
        TFileSystem store(path);
        store.LoadRecord = load;
        QByteArray data;
        for (int n = store.FirstRecord(&data); n != -1; n = store.NextRecord(&data)) {
            live.push_back(n);
            EXPECT_EQ(data, QByteArray(1000, char('a' + n)));
        }
    });
    EXPECT_EQ(live, (std::vector<int>{1, 2, 4, 5}));
}

// Records naming the cache itself or a file of no known kind are refused
// when the list is filled (and the scan does not list them either).
TEST(HostileFiles, RecordsOfTheCacheItselfOrUnknownKindsAreNotListed)
{
    QTemporaryDir dir;
    const QString d = dir.path() + u'/';
    SavePicture(d + u"a.jpg"_s, 120, 90);
    QFile notes(d + u"notes.txt"_s);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("text");
    notes.close();
    {
        TFileSystem store(d + u"Thumbs.Lib"_s);
        store.SaveRecord = WriteThumbRecord;
        for (const QString &name : {u"Thumbs.Lib"_s, u"notes.txt"_s}) {
            TThumb t(nullptr);
            t.FileName = name;
            t.Kind = fkPicture;
            t.FileSize = QFileInfo(d + name).size();
            t.OrderIndex = 0;
            ASSERT_GT(store.AddRecord(&t), 0);
        }
    }
    TThumbList list(false);
    ScanFolder(list, d);
    EXPECT_EQ(Names(list), QStringList{u"a.jpg"_s});
}

// 36-megapixel PNG and TIFF pictures are within our own bound and must be
// listed, although they decode to more than Qt's default allocation limit.
TEST(HostileFiles, LargeLegitimatePicturesAreRead)
{
    QTemporaryDir dir;
    QImage image(7360, 4912, QImage::Format_RGB32);
    image.fill(qRgb(30, 90, 150));
    for (const char *format : {"png", "tif"}) {
        const QString path = dir.filePath(u"big."_s + QLatin1StringView(format));
        ASSERT_TRUE(image.save(path, format)) << format;
        const TPictureThumb r = LoadPictureThumb(path, TThumbRequest());
        EXPECT_TRUE(r.Ok) << format << ": " << r.Error.toStdString();
        EXPECT_EQ(r.PicWidth, 7360) << format;
        EXPECT_EQ(r.Image.size(), QSize(80, 53)) << format;
    }
}

// A hard-linked cache (after "cp -al") is read, never changed in place: the
// other folder keeps its records and this folder gets a file of its own.
TEST(HostileFiles, HardLinkedCacheGivesTheFolderItsOwnFile)
{
    QTemporaryDir root;
    const QString other = root.filePath(u"other"_s);
    const QString here = root.filePath(u"here"_s);
    ASSERT_TRUE(QDir().mkpath(other) && QDir().mkpath(here));
    for (const QString &name : {u"u.jpg"_s, u"v.jpg"_s, u"w.jpg"_s, u"x.jpg"_s, u"y.jpg"_s, u"z.jpg"_s})
        SavePicture(other + u'/' + name, 120, 90);
    SavePicture(here + u"/x.jpg"_s, 120, 90);
    {
        TThumbList list(false);
        ScanFolder(list, other);
    }
    const QString otherCache = other + u"/Thumbs.Lib"_s;
    const QString ownCache = here + u"/Thumbs.Lib"_s;
    ASSERT_EQ(LiveNames(otherCache).size(), 6);
    ASSERT_EQ(::link(QFile::encodeName(otherCache).constData(), QFile::encodeName(ownCache).constData()), 0);
    QFile before(otherCache);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();

    {
        TThumbList list(false);
        ScanFolder(list, here);
        EXPECT_EQ(Names(list), QStringList{u"x.jpg"_s});
        EXPECT_FALSE(list.TempCache());
        list.Close();
    }
    QFile after(otherCache);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(ownCache).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(LiveNames(ownCache), QStringList{u"x.jpg"_s});
    EXPECT_EQ(QDir(here).entryList(QDir::Files | QDir::Hidden), (QStringList{u"Thumbs.Lib"_s, u"x.jpg"_s}));
}
