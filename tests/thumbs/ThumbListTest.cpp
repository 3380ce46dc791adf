// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <map>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <unistd.h>

#include "thumbs/FileSystem.h"
#include "thumbs/ThumbList.h"
#include "thumbs/ThumbRecord.h"
#include "util/EventWait.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// One recorded notice. Name is read when the notice arrives, because a later rename or delete
// would change what the index points at.
struct TEvent {
    TThumbNotifyType Type;
    int Index;
    QString Name; // the entry's name at the time of the event
};

// A folder sandbox with generated files and a list that records its events.
class ThumbListTest : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    TThumbList List{false};
    // Every notice in arrival order. Progress holds each percentage reported by OnProgress.
    std::vector<TEvent> Events;
    std::vector<int> Progress;

    // Turns the list's signals into TEvent entries. A changed range first..last, both inclusive,
    // becomes one tnUpdateFile per index. The list itself is the context object, so the
    // connections end with it.
    void SetUp() override
    {
        QObject::connect(&List, &TThumbList::OnThumbInserted, &List, [this](int index) {
            Events.push_back({tnNewFile, index, List.FileNames(index)});
        });
        QObject::connect(&List, &TThumbList::OnThumbsChanged, &List, [this](int first, int last) {
            for (int i = first; i <= last; ++i)
                Events.push_back({tnUpdateFile, i, List.FileNames(i)});
        });
        QObject::connect(&List, &TThumbList::OnScanStarted, &List, [this] {
            Events.push_back({tnStartDirScan, -1, QString()});
        });
        QObject::connect(&List, &TThumbList::OnScanEnded, &List, [this] {
            Events.push_back({tnEndDirScan, -1, QString()});
        });
        QObject::connect(&List, &TThumbList::OnProgress, &List, [this](int percent) { Progress.push_back(percent); });
    }
    // Closing here runs while the temporary folder still exists, since Dir is destroyed only after
    // teardown.
    void TearDown() override { List.Close(); }

    QString D() const { return Dir.path() + u'/'; }
    QString CachePath() const { return D() + u"Thumbs.Lib"_s; }

    // Writes a single-colour picture of the given size. The test fails if Qt cannot save it in
    // that format.
    void Picture(const QString &name, int w, int h, const char *format = "JPG", QColor color = Qt::darkGreen)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(D() + name, format)) << name.toStdString();
    }
    void File(const QString &name, const QByteArray &bytes = "some bytes")
    {
        QFile f(D() + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The sort order is set before OpenDirectory so entries arrive already in that order. The
    // second argument true starts a scan; SortedInsertAndAddFile shows that no scan runs when it
    // is false.
    void OpenAndScan(TSortOrder order = soFileName)
    {
        List.SetSortOrder(order);
        List.OpenDirectory(D(), true, nullptr, true);
        WaitForScan();
    }
    // Waits up to 60000 ms for the scan to end and fails the test otherwise.
    void WaitForScan()
    {
        ASSERT_TRUE(EventWait::Until([this] { return !List.Scanning(); }, 60000));
    }
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < List.Count(); ++i)
            names << List.FileNames(i);
        return names;
    }
    std::vector<TEvent> EventsOf(TThumbNotifyType type) const
    {
        std::vector<TEvent> out;
        for (const TEvent &e : Events) {
            if (e.Type == type)
                out.push_back(e);
        }
        return out;
    }
};

// The live records of a cache file, read without a list.
std::vector<std::unique_ptr<TThumb>> CacheRecords(const QString &path)
{
    // Reads the cache file through its own TFileSystem with the summary loader, walking
    // FirstRecord and NextRecord until they return -1. Each filled TThumb is moved into the
    // result, and a fresh one is made for the next record. The number each call returns is kept as
    // RecordNo.
    std::vector<std::unique_ptr<TThumb>> out;
    TFileSystem store(path);
    store.LoadRecord = ReadThumbSummary;
    auto t = std::make_unique<TThumb>(nullptr);
    for (int n = store.FirstRecord(t.get()); n != -1; n = store.NextRecord(t.get())) {
        t->RecordNo = n;
        out.push_back(std::move(t));
        t = std::make_unique<TThumb>(nullptr);
    }
    return out;
}

QStringList CacheNames(const QString &path)
{
    QStringList names;
    for (const auto &t : CacheRecords(path))
        names << t->FileName;
    // Sorted as plain strings, so it matches Names() only where name order and string order agree,
    // as they do for the names used with it.
    names.sort();
    return names;
}

TEST_F(ThumbListTest, FirstScanListsKnownKindsAndWritesTheCache)
{
    Picture(u"a.jpg"_s, 200, 100);
    Picture(u"b.png"_s, 50, 100, "PNG");
    File(u"s.mp3"_s);
    File(u"v.avi"_s);
    File(u"notes.txt"_s);
    Picture(u".hidden.jpg"_s, 10, 10);
    File(u"broken.jpg"_s, "not a picture");
    // A folder whose name looks like a picture must not be listed.
    QDir(D()).mkdir(u"sub.jpg"_s);

    List.SetSortOrder(soFileName);
    List.OpenDirectory(D(), true, nullptr, true);
    // The start notice arrives during OpenDirectory itself, before the scan is waited for.
    ASSERT_FALSE(Events.empty());
    EXPECT_EQ(Events.front().Type, tnStartDirScan);
    EXPECT_EQ(Events.front().Index, -1);
    WaitForScan();

    // notes.txt, the hidden file and the folder are left out, while broken.jpg is kept as an
    // entry.
    EXPECT_EQ(Names(), (QStringList{u"a.jpg"_s, u"b.png"_s, u"broken.jpg"_s, u"s.mp3"_s, u"v.avi"_s}));
    ASSERT_EQ(EventsOf(tnNewFile).size(), 5u);
    EXPECT_EQ(Events.back().Type, tnEndDirScan);
    EXPECT_EQ(Events.back().Index, -1);
    ASSERT_FALSE(Progress.empty());
    EXPECT_EQ(Progress.back(), 100);
    // Progress never falls and ends at 100.
    EXPECT_TRUE(std::is_sorted(Progress.begin(), Progress.end()));

    const TThumb *a = List.Items(0);
    EXPECT_EQ(a->Kind, fkPicture);
    EXPECT_EQ(a->PicWidth, 200);
    EXPECT_EQ(a->PicHeight, 100);
    EXPECT_EQ(a->Origin, D());
    EXPECT_FALSE(a->Added);
    EXPECT_TRUE(a->Image.isNull()); // dropped once stored
    // A positive record number shows the entry was written to the cache.
    EXPECT_GT(a->RecordNo, 0);
    EXPECT_TRUE(List.Items(2)->IsBroken());
    EXPECT_FALSE(List.Items(2)->BrokenReason.isEmpty());
    EXPECT_EQ(List.Items(3)->Kind, fkSound);
    EXPECT_TRUE(List.Items(3)->NoPicture);
    EXPECT_EQ(List.Items(4)->Kind, fkVideo);

    // LoadThumbImage reads the picture back from the cache record: 200 × 100 gives 80 × 40, and 50
    // × 100 gives 40 × 80.
    List.LoadThumbImage(*List.Items(0));
    EXPECT_EQ(List.Items(0)->Image.size(), QSize(80, 40));
    List.LoadThumbImage(*List.Items(1));
    EXPECT_EQ(List.Items(1)->Image.size(), QSize(40, 80));

    EXPECT_EQ(CacheNames(CachePath()), Names());
    // Out-of-range indices give nullptr and an empty name rather than failing.
    EXPECT_EQ(List.Items(-1), nullptr);
    EXPECT_EQ(List.Items(List.Count()), nullptr);
    EXPECT_EQ(List.FileNames(List.Count()), QString());
}

TEST_F(ThumbListTest, EventsFollowTheFolderOrder)
{
    // Decoding runs ahead on workers; entries must still arrive in the
    // folder's enumeration order.
    for (int i = 0; i < 24; ++i) {
        if (i % 3 == 0)
            File(u"f%1.wav"_s.arg(i));
        else
            Picture(u"p%1.jpg"_s.arg(i), 30 + 7 * i, 40);
    }
    QStringList expected;
    // The expected order is the one QDirIterator yields, taken before the list creates its cache
    // file.
    QDirIterator it(D(), QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext())
        expected << QFileInfo(it.next()).fileName();

    OpenAndScan(soNone);
    QStringList seen;
    for (const TEvent &e : EventsOf(tnNewFile))
        seen << e.Name;
    EXPECT_EQ(seen, expected);
    // With soNone the custom positions are simply 0, 1, 2 and so on, in arrival order.
    for (int i = 0; i < List.Count(); ++i)
        EXPECT_EQ(List.Items(i)->OrderIndex, i);
    // One report per directory entry (the cache file among them), then 100.
    EXPECT_EQ(Progress.size(), size_t(QDir(D()).entryList(QDir::Files).size()) + 1);
}

TEST_F(ThumbListTest, ReopenFillsFromCacheAndRefreshesChangedFiles)
{
    Picture(u"a.jpg"_s, 100, 100);
    Picture(u"b.jpg"_s, 100, 100);
    File(u"s.mp3"_s, "sound");
    File(u"v.avi"_s, "video");
    OpenAndScan();
    List.Close();

    // Between the two opens, b.jpg is removed, a.jpg is rewritten at a new size, and s.mp3 only
    // has its modification time set three days back.
    QFile::remove(D() + u"b.jpg"_s);
    Picture(u"a.jpg"_s, 300, 150, "JPG", Qt::yellow); // new size
    QFile s(D() + u"s.mp3"_s);
    ASSERT_TRUE(s.open(QIODevice::ReadWrite));
    ASSERT_TRUE(s.setFileTime(QDateTime::currentDateTimeUtc().addDays(-3), QFileDevice::FileModificationTime));
    s.close();
    Events.clear();

    List.OpenDirectory(D(), true, nullptr, true);
    // Listed from the cache before the scan handed over anything.
    EXPECT_EQ(Names(), (QStringList{u"a.jpg"_s, u"s.mp3"_s, u"v.avi"_s}));
    // Right after opening, a.jpg still shows the cached width of 100, and b.jpg's record has
    // already gone from the file.
    EXPECT_EQ(List.Items(0)->PicWidth, 100);
    EXPECT_EQ(CacheNames(CachePath()), Names());
    WaitForScan();

    // Only a.jpg is refreshed. Neither the moved date of s.mp3 nor the unchanged v.avi gives an
    // update, and no file counts as new.
    const auto updates = EventsOf(tnUpdateFile);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].Name, u"a.jpg"_s);
    EXPECT_TRUE(EventsOf(tnNewFile).empty());
    EXPECT_EQ(List.Items(0)->PicWidth, 300);
    List.LoadThumbImage(*List.Items(0));
    // 300 × 150 gives 80 × 40.
    EXPECT_EQ(List.Items(0)->Image.size(), QSize(80, 40));
}

TEST_F(ThumbListTest, NamesDifferingInCaseAreTwoEntries)
{
    Picture(u"a.jpg"_s, 20, 20);
    Picture(u"A.jpg"_s, 40, 20);
    OpenAndScan();
    ASSERT_EQ(List.Count(), 2);
    EXPECT_NE(List.IndexOf(u"a.jpg"_s), List.IndexOf(u"A.jpg"_s));
    List.Close();
    Events.clear();
    OpenAndScan();
    // The second open matches both cache records by exact name, so nothing is refreshed or added.
    EXPECT_EQ(List.Count(), 2);
    EXPECT_TRUE(EventsOf(tnUpdateFile).empty());
    EXPECT_TRUE(EventsOf(tnNewFile).empty());
}

TEST_F(ThumbListTest, SortedInsertAndAddFile)
{
    Picture(u"a.jpg"_s, 20, 20);
    Picture(u"c.jpg"_s, 20, 20);
    Picture(u"B.jpg"_s, 20, 20);
    File(u".hidden.mp3"_s);
    List.SetSortOrder(soFileName);
    List.OpenDirectory(D(), false, nullptr, false);
    EXPECT_FALSE(List.Scanning());
    // Without a scan, entries come only from AddFile, which returns the index where each one was
    // inserted.
    EXPECT_EQ(List.AddFile(D() + u"a.jpg"_s, u"page"_s, QString(), 0, 0), 0);
    EXPECT_EQ(List.AddFile(D() + u"c.jpg"_s, u"page"_s, QString(), 0, 0), 1);
    Events.clear();
    // In name order a < B < c, with case ignored, so B.jpg goes between the other two and exactly
    // one insert notice names index 1.
    EXPECT_EQ(List.AddFile(D() + u"B.jpg"_s, u"page"_s, QString(), 0, 0), 1);
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_EQ(Events[0].Type, tnNewFile);
    EXPECT_EQ(Events[0].Index, 1);
    EXPECT_EQ(List.AddedCount(), 3);

    // A missing file and a hidden one are refused with -1.
    EXPECT_EQ(List.AddFile(D() + u"missing.jpg"_s, QString(), QString(), 0, 0), -1);
    EXPECT_EQ(List.AddFile(D() + u".hidden.mp3"_s, QString(), QString(), 0, 0), -1);
    EXPECT_EQ(List.AddFile(D() + u"a.jpg"_s, QString(), QString(), 50, 50), 0); // known: no size check
    // Below the minimum size: no entry.
    Picture(u"small.jpg"_s, 20, 20);
    // 20 × 20 is below a minimum width of 21.
    EXPECT_EQ(List.AddFile(D() + u"small.jpg"_s, QString(), QString(), 21, 0), -1);
    EXPECT_EQ(List.Count(), 3);
}

TEST_F(ThumbListTest, AddFileMarksKnownEntryOnce)
{
    File(u"s.mp3"_s);
    OpenAndScan();
    ASSERT_EQ(List.Count(), 1);
    EXPECT_EQ(List.AddedCount(), 0);
    // The known entry is marked Added but keeps the folder as its origin; the given origin is not
    // taken.
    EXPECT_EQ(List.AddFile(D() + u"s.mp3"_s, u"other origin"_s, QString(), 0, 0), 0);
    EXPECT_TRUE(List.Items(0)->Added);
    EXPECT_EQ(List.Items(0)->Origin, D());
    EXPECT_EQ(List.AddedCount(), 1);
    // Adding it again changes nothing, so AddedCount stays 1.
    EXPECT_EQ(List.AddFile(D() + u"s.mp3"_s, u"other origin"_s, QString(), 0, 0), 0);
    EXPECT_EQ(List.AddedCount(), 1);
    // AddedItems indexes only the entries marked Added, so index 1 is past them.
    EXPECT_EQ(List.AddedItems(0), List.Items(0));
    EXPECT_EQ(List.AddedItems(1), nullptr);
    // Deleting the entry also removes it from the added ones.
    List.Delete(0);
    EXPECT_EQ(List.AddedCount(), 0);
}

// A download's thumbnail is made on a worker; the entry arrives later, on
// this thread, with its record written and its picture handed over with
// the notice (and dropped after it, the list keeping no pictures).
TEST_F(ThumbListTest, QueuedFilesArriveWithTheirPictureInTheNotice)
{
    Picture(u"a.jpg"_s, 200, 100);
    File(u"s.mp3"_s);
    Picture(u"small.jpg"_s, 20, 20);
    List.SetSortOrder(soFileName);
    List.OpenDirectory(D(), false, nullptr, false);
    QSize pictureInNotice;
    QObject::connect(&List, &TThumbList::OnThumbInserted, &List,
                     [&](int index) { pictureInNotice = List.Items(index)->Image.size(); });
    std::map<QString, int> added;
    QObject::connect(&List, &TThumbList::OnFileAdded, &List,
                     [&](const QString &path, int index) { added[QFileInfo(path).fileName()] = index; });

    List.QueueFile(D() + u"a.jpg"_s, u"page"_s, QString(), 0, 0, false);
    EXPECT_EQ(List.Count(), 0) << "nothing is made on this thread";
    // PendingFiles counts queued files not yet handed back. It returns to 0 below once both later
    // files are done.
    EXPECT_EQ(List.PendingFiles(), 1);
    // OnFileAdded reports each queued file by path with its index, or -1 when no entry was made.
    ASSERT_TRUE(EventWait::Until([&] { return added.count(u"a.jpg"_s) == 1; }, 20000));
    ASSERT_EQ(List.Count(), 1);
    EXPECT_EQ(added[u"a.jpg"_s], 0);
    // 200 × 100 arrives as 80 × 40 in the insert notice, yet both Image and Encoded are empty
    // afterwards.
    EXPECT_EQ(pictureInNotice, QSize(80, 40));
    const TThumb &a = *List.Items(0);
    EXPECT_TRUE(a.Image.isNull());
    EXPECT_TRUE(a.Encoded.isEmpty());
    EXPECT_TRUE(a.Added);
    // A new queued file takes the given origin, unlike AddFile on an entry that is already known.
    EXPECT_EQ(a.Origin, u"page"_s);
    EXPECT_EQ(a.PicWidth, 200);
    List.LoadThumbImage(*List.Items(0));
    EXPECT_EQ(List.Items(0)->Image.size(), QSize(80, 40)) << "the record holds the picture";

    List.QueueFile(D() + u"s.mp3"_s, QString(), QString(), 0, 0, true);
    // small.jpg is 20 × 20, against a minimum width of 21.
    List.QueueFile(D() + u"small.jpg"_s, QString(), QString(), 21, 0, false);
    ASSERT_TRUE(EventWait::Until([&] { return List.PendingFiles() == 0; }, 20000));
    EXPECT_EQ(added[u"s.mp3"_s], 1);
    EXPECT_EQ(added[u"small.jpg"_s], -1) << "below the minimum size";
    EXPECT_EQ(Names(), (QStringList{u"a.jpg"_s, u"s.mp3"_s}));

    // A file whose folder was closed meanwhile makes no entry.
    Picture(u"late.jpg"_s, 30, 30);
    // Close comes straight after queueing, before the worker's result is handed over, so the file
    // reports -1.
    List.QueueFile(D() + u"late.jpg"_s, QString(), QString(), 0, 0, false);
    List.Close();
    ASSERT_TRUE(EventWait::Until([&] { return added.count(u"late.jpg"_s) == 1; }, 20000));
    EXPECT_EQ(added[u"late.jpg"_s], -1);
    EXPECT_EQ(List.Count(), 0);
}

// Files that appear or vanish from outside are taken in by a quiet scan of
// the watched folder.
TEST_F(ThumbListTest, WatchedFolderFollowsChangesFromOutside)
{
    Picture(u"a.jpg"_s, 20, 20);
    File(u"gone.mp3"_s);
    OpenAndScan();
    // Watching starts only after the scan has ended.
    List.SetWatching(true);
    ASSERT_EQ(Names(), (QStringList{u"a.jpg"_s, u"gone.mp3"_s}));
    Events.clear();
    Progress.clear();

    Picture(u"b.jpg"_s, 20, 20);
    ASSERT_TRUE(QFile::remove(D() + u"gone.mp3"_s));
    // The addition and the removal are picked up without calling OpenDirectory again.
    ASSERT_TRUE(EventWait::Until([&] { return Names() == QStringList{u"a.jpg"_s, u"b.jpg"_s}; }, 20000));
    WaitForScan();
    EXPECT_TRUE(EventsOf(tnStartDirScan).empty()) << "a refresh is no folder read";
    EXPECT_TRUE(EventsOf(tnEndDirScan).empty());
    EXPECT_TRUE(Progress.empty());
    const auto records = CacheRecords(CachePath());
    QStringList stored;
    for (const auto &r : records)
        stored << r->FileName;
    stored.sort();
    EXPECT_EQ(stored, (QStringList{u"a.jpg"_s, u"b.jpg"_s})) << "the vanished file's record is deleted";

    // Not watching: changes wait for the next read.
    List.SetWatching(false);
    Picture(u"c.jpg"_s, 20, 20);
    // Waits 900 ms with nothing to wait for, giving a watcher time to react if it were still on.
    EventWait::Until([] { return false; }, 900);
    EXPECT_EQ(List.Count(), 2);
}

TEST_F(ThumbListTest, CustomOrderRenumbersAndRewritesRecords)
{
    for (const char *name : {"x.mp3", "y.mp3", "z.mp3"})
        File(QString::fromLatin1(name));
    // No sort order is set here, so each AddFile appends and the positions are 0, 1 and 2.
    List.OpenDirectory(D(), false, nullptr, false);
    for (const char *name : {"x.mp3", "y.mp3", "z.mp3"})
        List.AddFile(D() + QString::fromLatin1(name), QString(), QString(), 0, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(List.Items(i)->OrderIndex, i);
    // Deleting the first entry shifts both others down one position.
    List.Delete(0);
    EXPECT_EQ(Names(), (QStringList{u"y.mp3"_s, u"z.mp3"_s}));
    EXPECT_EQ(List.Items(0)->OrderIndex, 0);
    EXPECT_EQ(List.Items(1)->OrderIndex, 1);
    List.Close();
    // After Close, the cache's two records hold the renumbered positions 0 and 1.
    const auto records = CacheRecords(CachePath());
    ASSERT_EQ(records.size(), 2u);
    for (const auto &r : records)
        EXPECT_EQ(r->OrderIndex, r->FileName == u"y.mp3"_s ? 0 : 1);
}

TEST_F(ThumbListTest, CloseCompactsWhenMoreThanHalfIsDeleted)
{
    // The number of entries to delete, and the header's expected record count and deleted count
    // after Close.
    struct TCase {
        int Deleted;
        qint32 HeaderCount, HeaderDeleted;
    };
    // Six of ten deleted is more than half, so the file is compacted to 4 records with none
    // deleted. Five is not more than half, so the file keeps 10 records, 5 of them deleted.
    for (const TCase c : {TCase{6, 4, 0}, TCase{5, 10, 5}}) {
        SCOPED_TRACE(c.Deleted);
        QTemporaryDir dir;
        const QString d = dir.path() + u'/';
        for (int i = 0; i < 10; ++i) {
            QFile f(d + u"s%1.wav"_s.arg(i));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        TThumbList list(false);
        list.SetSortOrder(soFileName); // deleting does not renumber here
        list.OpenDirectory(d, false, nullptr, true);
        for (int i = 0; i < 10; ++i)
            list.AddFile(d + u"s%1.wav"_s.arg(i), QString(), QString(), 0, 0);
        for (int i = 0; i < c.Deleted; ++i)
            list.Delete(0);
        list.Close();
        QFile f(d + u"Thumbs.Lib"_s);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The first eight bytes hold two little-endian 32-bit counts: records, then deleted
        // records.
        const QByteArray header = f.read(8);
        EXPECT_EQ(qFromLittleEndian<qint32>(header.constData()), c.HeaderCount);
        EXPECT_EQ(qFromLittleEndian<qint32>(header.constData() + 4), c.HeaderDeleted);
        // No temporary file from compacting may remain.
        EXPECT_FALSE(QFileInfo::exists(d + u"Thumbs.TMP"_s));
    }
}

// Makes a folder unwritable also for root (immutable flag), or by mode.
bool MakeUnwritable(const QString &path, bool on)
{
    // Root is not stopped by mode bits, so for root the immutable flag is set or cleared with
    // chattr. Otherwise the owner keeps read and search rights and loses write. A false result
    // makes the callers skip.
    if (::geteuid() != 0)
        return QFile::setPermissions(path, on ? QFile::ReadOwner | QFile::ExeOwner
                                              : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QProcess::execute(u"chattr"_s, {on ? u"+i"_s : u"-i"_s, path}) == 0;
}

TEST_F(ThumbListTest, UnwritableFolderUsesATemporaryCache)
{
    Picture(u"a.jpg"_s, 60, 30);
    File(u"s.mp3"_s);
    if (!MakeUnwritable(Dir.path(), true))
        GTEST_SKIP() << "cannot make a folder unwritable here";
    OpenAndScan();
    // The list falls back to a cache outside the folder, whose file name begins with THBS.
    const QString temp = List.TempCacheName();
    EXPECT_TRUE(List.TempCache());
    EXPECT_TRUE(QFileInfo(temp).fileName().startsWith(u"THBS"_s));
    EXPECT_TRUE(QFileInfo::exists(temp));
    EXPECT_EQ(List.Count(), 2);
    List.LoadThumbImage(*List.Items(0));
    EXPECT_EQ(List.Items(0)->Image.size(), QSize(80, 40));
    List.Close();
    // The temporary cache is removed on Close, and no Thumbs.Lib was left in the folder.
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_FALSE(QFileInfo::exists(CachePath()));
    // Writability is restored so the temporary folder can be removed.
    MakeUnwritable(Dir.path(), false);
}

TEST_F(ThumbListTest, ReadOnlyCacheFillsTheListAndStaysAsItIs)
{
    Picture(u"a.jpg"_s, 60, 30);
    Picture(u"b.jpg"_s, 60, 30);
    OpenAndScan();
    List.Close();
    QFile::remove(D() + u"b.jpg"_s);
    Picture(u"new.jpg"_s, 30, 60);
    // Done after the first scan wrote the cache, so the file exists and holds records for a.jpg
    // and b.jpg.
    if (!MakeUnwritable(CachePath(), true))
        GTEST_SKIP() << "cannot make a file read-only here";
    // The file's bytes before reopening, used to show afterwards that nothing was written.
    const QByteArray before = [this] {
        QFile f(CachePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    OpenAndScan();
    EXPECT_TRUE(List.Cache()->ReadOnly());
    // b.jpg leaves the list even though its record stays in the unchanged file.
    EXPECT_EQ(Names(), (QStringList{u"a.jpg"_s, u"new.jpg"_s}));
    // The new entry could not be stored, so it keeps its picture.
    const TThumb *added = List.Items(1);
    // RecordNo ≤ 0 means no record was stored, so new.jpg keeps its 40 × 80 picture in memory.
    EXPECT_LE(added->RecordNo, 0);
    EXPECT_EQ(added->Image.size(), QSize(40, 80));
    List.LoadThumbImage(*List.Items(0));
    EXPECT_EQ(List.Items(0)->Image.size(), QSize(80, 40));
    List.Close();
    MakeUnwritable(CachePath(), false);
    QFile f(CachePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(ThumbListTest, DamagedCacheIsReplacedKeepingWhatWasRead)
{
    Picture(u"a.jpg"_s, 60, 30);
    Picture(u"b.jpg"_s, 30, 60);
    Picture(u"c.jpg"_s, 60, 60);
    OpenAndScan(soNone);
    List.Close();
    // Spoil the slot of record 3: reading stops there with a store error.
    QFile f(CachePath());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // The slot table follows the 8-byte header at 8 bytes a slot, so record 3's slot starts at 8 +
    // 3 × 8 = 32.
    qToLittleEndian<qint32>(100, bytes.data() + 8 + 3 * 8);
    f.seek(0);
    f.write(bytes);
    f.close();
    Events.clear();

    List.SetSortOrder(soFileName);
    List.OpenDirectory(D(), true, nullptr, true);
    EXPECT_EQ(List.Count(), 2); // the two records read before the damage
    WaitForScan();
    EXPECT_EQ(Names(), (QStringList{u"a.jpg"_s, u"b.jpg"_s, u"c.jpg"_s}));
    // Only c.jpg is new to the scan; a.jpg and b.jpg came from the damaged file.
    EXPECT_EQ(EventsOf(tnNewFile).size(), 1u);
    for (int i = 0; i < 3; ++i) {
        TThumb &t = *List.Items(i);
        List.LoadThumbImage(t);
        // Every entry's picture loads, so the records read before the damage were carried into the
        // replacement file.
        EXPECT_FALSE(t.Image.isNull()) << t.FileName.toStdString();
    }
    EXPECT_EQ(CacheNames(CachePath()), Names());

    // A file that is no cache at all.
    List.Close();
    QFile junk(CachePath());
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // 5000 bytes of 0xFF with no usable header. The list still fills from the scan and writes a
    // new cache.
    junk.write(QByteArray(5000, '\xff'));
    junk.close();
    OpenAndScan();
    EXPECT_EQ(List.Count(), 3);
    EXPECT_EQ(CacheNames(CachePath()), Names());
}

TEST_F(ThumbListTest, SkippedRecordsLeaveNothingToTheNext)
{
    File(u"old.mp3"_s);
    {
        // The inner scope ends this store before the list opens the same file.
        TFileSystem store(CachePath());
        // A newer record of a file that is gone, then an old one without Note
        // and OrderIndex; and a record whose name leaves the folder.
        store.SaveRecord = [](TFileSystem &s, void *data) {
            // Each record is a pair of a leading integer and a file name. The integer decides the
            // trailing fields: 104 and up adds an integer, and 105 and up also adds a string.
            const auto *r = static_cast<const std::pair<int, QByteArray> *>(data);
            s.WriteInteger(r->first);
            s.WriteString(r->second);
            s.WriteInteger(5);
            s.WriteDouble(1);
            s.WriteByte(fkSound);
            s.WriteString("o");
            s.WriteString("h");
            s.WriteInteger(0);
            s.WriteInteger(0);
            s.WriteByte(1);
            s.WriteInteger(0);
            s.WriteInteger(0);
            s.WriteString("");
            s.WriteString("");
            s.WriteString("");
            if (r->first >= 104)
                s.WriteInteger(9);
            if (r->first >= 105)
                s.WriteString("gone's note");
        };
        std::pair<int, QByteArray> gone{105, "gone.mp3"}, old{103, "old.mp3"}, outside{105, "../old.mp3"};
        store.AddRecord(&gone);
        store.AddRecord(&old);
        store.AddRecord(&outside);
    }
    List.OpenDirectory(D(), true, nullptr, true);
    // Only old.mp3 is listed: gone.mp3 no longer exists, and ../old.mp3 names a file outside the
    // folder.
    ASSERT_EQ(List.Count(), 1);
    EXPECT_EQ(List.Items(0)->FileName, u"old.mp3"_s);
    // The note of the preceding gone.mp3 record must not carry over into old.mp3, which has none.
    EXPECT_EQ(List.Items(0)->Note, QString());
    EXPECT_EQ(List.Items(0)->OrderIndex, 0); // renumbered from "none"
    WaitForScan();
    // After the scan the cache keeps only old.mp3's record.
    EXPECT_EQ(CacheNames(CachePath()), QStringList{u"old.mp3"_s});
}

TEST_F(ThumbListTest, ClosedOrReopenedListGetsNoStaleHandOver)
{
    for (int i = 0; i < 400; ++i)
        File(u"s%1.wav"_s.arg(i, 3, 10, QChar(u'0')));
    QTemporaryDir other;
    QFile mine(other.path() + u"/mine.mp3"_s);
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.close();

    bool switched = false;
    // On the first insert, the slot closes the list and opens another folder that holds only
    // mine.mp3.
    QObject::connect(&List, &TThumbList::OnThumbInserted, &List, [&] {
        if (!switched) {
            switched = true;
            List.Close();
            List.OpenDirectory(other.path(), true, nullptr, false);
        }
    });
    List.OpenDirectory(D(), true, nullptr, false);
    WaitForScan();
    // Let any hand-over of the first scan arrive.
    EventWait::Until([] { return false; }, 300);
    EXPECT_TRUE(switched);
    EXPECT_EQ(Names(), QStringList{u"mine.mp3"_s});
    int afterSwitch = 0;
    bool seenSecondStart = false;
    // Starts at 1 to pass the first scan's start notice. Every insert after the second start must
    // be mine.mp3, and there must be exactly one.
    for (size_t i = 1; i < Events.size(); ++i) {
        if (Events[i].Type == tnStartDirScan)
            seenSecondStart = true;
        if (seenSecondStart && Events[i].Type == tnNewFile) {
            ++afterSwitch;
            EXPECT_EQ(Events[i].Name, u"mine.mp3"_s);
        }
    }
    EXPECT_EQ(afterSwitch, 1);
}

TEST_F(ThumbListTest, StopScanEndsWithEndEvent)
{
    for (int i = 0; i < 300; ++i)
        File(u"s%1.wav"_s.arg(i));
    // Each insert asks the scan to stop, yet the end notice and a final 100 must still come.
    QObject::connect(&List, &TThumbList::OnThumbInserted, &List, [&] { List.StopScan(); });
    List.OpenDirectory(D(), true, nullptr, false);
    WaitForScan();
    EXPECT_LT(List.Count(), 300);
    EXPECT_EQ(Events.back().Type, tnEndDirScan);
    EXPECT_EQ(Progress.back(), 100);
}

TEST_F(ThumbListTest, RenameUpdateAndCopy)
{
    Picture(u"a.jpg"_s, 60, 30);
    OpenAndScan();
    TThumb &a = *List.Items(0);
    ASSERT_TRUE(QFile::rename(D() + u"a.jpg"_s, D() + u"renamed.jpg"_s));
    Events.clear();
    // The file is renamed on disk first. Rename then updates the entry, its index lookup and its
    // cache record, with one change notice.
    a.Rename(D() + u"renamed.jpg"_s);
    EXPECT_EQ(a.FileName, u"renamed.jpg"_s);
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_EQ(Events[0].Type, tnUpdateFile);
    EXPECT_EQ(List.IndexOf(u"renamed.jpg"_s), 0);
    EXPECT_EQ(List.IndexOf(u"a.jpg"_s), -1);
    EXPECT_EQ(CacheNames(CachePath()), QStringList{u"renamed.jpg"_s});

    a.Headline = u"new headline"_s;
    // Update rewrites the record with the new headline.
    a.Update();
    const auto records = CacheRecords(CachePath());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->Headline, u"new headline"_s);
    List.LoadThumbImage(a);
    EXPECT_EQ(a.Image.size(), QSize(80, 40)); // the picture survived both rewrites

    // An entry that is not in its list is refused, not thrown at the caller.
    TThumb loose(&List);
    loose.FileName = u"loose.jpg"_s;
    // An entry created for the list but never added to it gets false, and no record is written.
    EXPECT_FALSE(loose.Update());
    EXPECT_EQ(CacheRecords(CachePath()).size(), 1u);

    // Drag-and-drop: a copy goes into a list on another folder, thumbnail and all.
    QTemporaryDir target;
    TThumbList drop(false);
    drop.OpenDirectory(target.path(), false, nullptr, false);
    // A copy starts with no position and no record but keeps the texts.
    auto copy = TThumb::CreateCopy(a, &drop);
    EXPECT_EQ(copy->OrderIndex, -1);
    EXPECT_EQ(copy->RecordNo, -1);
    EXPECT_EQ(copy->Headline, u"new headline"_s);
    // AddThumb takes the pointer by reference and clears it when the list keeps the entry.
    EXPECT_EQ(drop.AddThumb(copy), 0);
    EXPECT_EQ(copy, nullptr); // taken by the list
    auto again = TThumb::CreateCopy(a, &drop);
    // A second copy with the same name finds the existing entry at index 0, so the list does not
    // take it.
    EXPECT_EQ(drop.AddThumb(again), 0);
    EXPECT_NE(again, nullptr); // a second one is left to the caller
    drop.Close();
    const auto copied = CacheRecords(target.path() + u"/Thumbs.Lib"_s);
    ASSERT_EQ(copied.size(), 1u);
    TFileSystem store(target.path() + u"/Thumbs.Lib"_s);
    // Read with ReadThumbFull so the stored picture comes back with the record: 80 × 40 from the
    // 60 × 30 source.
    store.LoadRecord = ReadThumbFull;
    TThumb full(nullptr);
    ASSERT_TRUE(store.ReadRecord(&full, copied[0]->RecordNo));
    EXPECT_EQ(full.Image.size(), QSize(80, 40));
}

TEST_F(ThumbListTest, FileKindsAndFileTypes)
{
    EXPECT_EQ(List.GetFileKind(u"x.JPG"_s), fkPicture);
    // Only the last extension counts, and case does not matter: .JPG, .mid after x.tar, and .Mpeg.
    EXPECT_EQ(List.GetFileKind(u"x.tar.mid"_s), fkSound);
    EXPECT_EQ(List.GetFileKind(u"x.Mpeg"_s), fkVideo);
    EXPECT_EQ(List.GetFileKind(u"x.txt"_s), fkNone);
    EXPECT_EQ(List.GetFileKind(u"noext"_s), fkNone);
    // Each entry gives a kind digit and an extension, separated by a space or a colon: 1 picture,
    // 2 sound, 3 video, 4 other, while 9 gives no kind. The new list replaces the built-in one, so
    // .jpg is no longer a picture.
    List.SetFileTypes({u"1 webp"_s, u"2:ogg"_s, u"3 mkv"_s, u"4 pdf"_s, u"9 zip"_s, u"1"_s});
    EXPECT_EQ(List.PictureExts(), u";webp;;"_s);
    EXPECT_EQ(List.GetFileKind(u"x.webp"_s), fkPicture);
    EXPECT_EQ(List.GetFileKind(u"x.jpg"_s), fkNone);
    EXPECT_EQ(List.GetFileKind(u"x.ogg"_s), fkSound);
    EXPECT_EQ(List.GetFileKind(u"x.mkv"_s), fkVideo);
    EXPECT_EQ(List.GetFileKind(u"x.pdf"_s), fkOther);
    EXPECT_EQ(List.GetFileKind(u"x.zip"_s), fkNone);
}

TEST(ThumbCompare, TextOrderFoldsOnlyAscii)
{
    struct TCase {
        const char16_t *A, *B;
        int Expected;
    };
    // ASCII letters fold to upper case: 'z' becomes 'Z' (0x5A), which is below '_' (0x5F), so both
    // z and Z sort before the underscore. Letters outside ASCII are not folded, so ä (U+00E4)
    // sorts after Ä (U+00C4). U+1F600 after U+FFFD shows comparison by code point, since its first
    // UTF-16 unit 0xD83D would sort before 0xFFFD.
    const TCase cases[] = {
        {u"a", u"B", -1}, {u"B", u"a", 1},  {u"abc", u"ABC", 0}, {u"abc", u"abcd", -1}, {u"z", u"_", -1},
        {u"Z", u"_", -1}, {u"z", u"é", -1}, {u"ä", u"Ä", 1},     {u"", u"a", -1},       {u"\U0001F600", u"\uFFFD", 1},
    };
    for (const TCase &c : cases) {
        const QString a = QString::fromUtf16(c.A);
        const QString b = QString::fromUtf16(c.B);
        EXPECT_EQ(CompareText(a, b), c.Expected) << a.toStdString() << " / " << b.toStdString();
    }
}

TEST(ThumbCompare, SortOrders)
{
    TThumbList list(false);
    TThumb a(&list), b(&list);
    // 3 << 31 is 6442450944, beyond 32 bits, and must still compare as the larger size.
    a.FileSize = 3LL << 31;
    b.FileSize = 5;
    a.PicWidth = a.PicHeight = 100000; // the product does not fit 32 bits
    b.PicWidth = b.PicHeight = 1;
    a.FileDate = 2.5;
    b.FileDate = 2.25;
    a.Origin = u"x"_s;
    // Origins differing only in case compare equal.
    b.Origin = u"X"_s;
    list.SetSortOrder(soFileSize);
    EXPECT_GT(list.Compare(a, b), 0);
    list.SetSortOrder(soPicSize);
    EXPECT_GT(list.Compare(a, b), 0);
    list.SetSortOrder(soFileDate);
    EXPECT_EQ(list.Compare(a, b), 1);
    EXPECT_EQ(list.Compare(b, a), -1);
    list.SetSortOrder(soOrigin);
    EXPECT_EQ(list.Compare(a, b), 0);

    // The date taken wins over the file date; without one the file date counts.
    a.DateTaken = u"1900:01:01 12:00:00"_s; // 2.5 days after the base
    b.DateTaken.clear();
    list.SetSortOrder(soDateTaken);
    // 12:00 on a day 2 days after the base is 2.5, above b's file date of 2.25. At 03:00 it is
    // 2.125, which is below it.
    EXPECT_EQ(list.Compare(a, b), 1);
    a.DateTaken = u"1900:01:01 03:00:00"_s;
    EXPECT_EQ(list.Compare(a, b), -1);
    a.DateTaken = u"0000:00:00 00:00:00"_s; // cameras without a clock write this
    // The all-zero date counts as none, so a falls back to its file date of 2.5.
    EXPECT_EQ(list.Compare(a, b), 1);

    // Kind, then extension, then name.
    a.Kind = b.Kind = fkPicture;
    a.FileName = u"img10.png"_s;
    b.FileName = u"img9.jpg"_s;
    list.SetSortOrder(soFileType);
    // Both have the same kind, and png sorts after jpg by extension before the names are looked
    // at.
    EXPECT_EQ(list.Compare(a, b), 1);
    b.FileName = u"img9.png"_s;
    // Same kind and extension: img10 sorts after img9 by number.
    EXPECT_EQ(list.Compare(a, b), 1);
    b.Kind = fkVideo;
    EXPECT_EQ(list.Compare(a, b), -1) << "pictures before videos";
}

TEST(ThumbCompare, NamesInTheOrderPeopleRead)
{
    const struct {
        const char16_t *A, *B;
        int Expected;
    } cases[] = {
        {u"img9.jpg", u"img10.jpg", -1},
        {u"img10.jpg", u"img9.jpg", 1},
        {u"IMG2.jpg", u"img10.jpg", -1},
        {u"a.jpg", u"B.jpg", -1},
        {u"2 b", u"10 a", -1},
        {u"x", u"x", 0},
        {u"abc", u"ABC", 0},
        {u"img010", u"img10", -1},
        {u"img", u"img1", -1},
    };
    // Each pair is checked both ways. Among equal numbers, img010 with its leading zero sorts
    // before img10, and a name that is a prefix, such as img, sorts first.
    for (const auto &c : cases) {
        const QString a = QString::fromUtf16(c.A), b = QString::fromUtf16(c.B);
        EXPECT_EQ(CompareNames(a, b), c.Expected) << a.toStdString() << " / " << b.toStdString();
        EXPECT_EQ(CompareNames(b, a), -c.Expected) << "antisymmetric: " << a.toStdString();
    }
}

TEST_F(ThumbListTest, FilesOfTwoGigabytesAndMore)
{
    {
        QFile big(D() + u"big.avi"_s);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // A 3 GiB file is created sparse where the file system allows it; otherwise the test is
        // skipped.
        if (!big.resize(3LL << 30))
            GTEST_SKIP() << "no sparse file";
    }
    OpenAndScan();
    ASSERT_EQ(List.Count(), 1);
    EXPECT_EQ(List.Items(0)->FileSize, 3LL << 30);
    // The cache record holds 0x7fffffff, the largest 32-bit value, while the list keeps the real
    // 64-bit size.
    EXPECT_EQ(CacheRecords(CachePath())[0]->FileSize, 0x7fffffff);
    List.Close();
    Events.clear();
    OpenAndScan();
    EXPECT_EQ(List.Items(0)->FileSize, 3LL << 30);
    // On reopen the real size is read again, and the clamped record does not count as a change.
    EXPECT_TRUE(EventsOf(tnUpdateFile).empty());
}

} // namespace
