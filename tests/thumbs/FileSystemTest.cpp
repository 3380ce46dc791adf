// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "thumbs/FileSystem.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Records are plain byte runs here: the store must not care what they hold.
void SaveBytes(TFileSystem &store, void *data)
{
    store.WriteBuffer(*static_cast<QByteArray *>(data));
}

void LoadBytes(TFileSystem &store, void *data)
{
    *static_cast<QByteArray *>(data) = store.ReadBuffer(store.RecordBytesLeft());
}

void InstallByteHooks(TFileSystem &store)
{
    store.SaveRecord = SaveBytes;
    store.LoadRecord = LoadBytes;
}

qint32 IntAt(const QByteArray &file, qint64 offset)
{
    return qFromLittleEndian<qint32>(file.constData() + offset);
}

void PutInt(QByteArray &file, qint64 offset, qint32 value)
{
    qToLittleEndian<qint32>(value, file.data() + offset);
}

QByteArray ReadWhole(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteWhole(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray Payload(int n)
{
    return QByteArray("record-") + QByteArray::number(n);
}

// Live records as (number, payload), in number order.
std::vector<std::pair<int, QByteArray>> LiveRecords(TFileSystem &store)
{
    std::vector<std::pair<int, QByteArray>> out;
    QByteArray data;
    for (int n = store.FirstRecord(&data); n != -1; n = store.NextRecord(&data))
        out.emplace_back(n, data);
    return out;
}

class FileSystemTest : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    QString Path() const { return Dir.filePath(u"Thumbs.Lib"_s); }

    // A store with records 1..count holding Payload(n).
    std::unique_ptr<TFileSystem> StoreWith(int count)
    {
        auto store = std::make_unique<TFileSystem>(Path());
        InstallByteHooks(*store);
        for (int n = 1; n <= count; ++n) {
            QByteArray p = Payload(n);
            EXPECT_EQ(store->AddRecord(&p), n);
        }
        return store;
    }
};

TEST_F(FileSystemTest, NewFileIsHeaderAndEmptyBlockAndGoesAwayWhenEmpty)
{
    {
        TFileSystem store(Path());
        EXPECT_FALSE(store.ReadOnly());
        EXPECT_EQ(store.RecordCount(), 0);
        EXPECT_EQ(store.BlockCount(), 1);
        EXPECT_EQ(ReadWhole(Path()), QByteArray(808, '\0'));
    }
    EXPECT_FALSE(QFileInfo::exists(Path()));
}

TEST_F(FileSystemTest, AddRecordWritesTheLayout)
{
    {
        auto store = StoreWith(2);
        EXPECT_EQ(store->CurrentRecord(), 2);
    }
    const QByteArray file = ReadWhole(Path());
    const QByteArray r1 = Payload(1);
    const QByteArray r2 = Payload(2);
    ASSERT_EQ(file.size(), 808 + r1.size() + r2.size());
    EXPECT_EQ(IntAt(file, 0), 2); // RecordCount
    EXPECT_EQ(IntAt(file, 4), 0); // DeletedCount
    EXPECT_EQ(IntAt(file, 8), 0); // link
    EXPECT_EQ(IntAt(file, 12), 0);
    EXPECT_EQ(IntAt(file, 16), 808); // slot 1
    EXPECT_EQ(IntAt(file, 20), r1.size());
    EXPECT_EQ(IntAt(file, 24), 808 + r1.size()); // slot 2
    EXPECT_EQ(IntAt(file, 28), r2.size());
    EXPECT_EQ(IntAt(file, 32), 0); // slot 3 never used
    EXPECT_EQ(file.mid(808, r1.size()), r1);
    EXPECT_EQ(file.mid(808 + r1.size()), r2);
}

TEST_F(FileSystemTest, HundredthRecordOpensSecondBlock)
{
    {
        auto store = StoreWith(100);
        EXPECT_EQ(store->BlockCount(), 2);
    }
    const QByteArray file = ReadWhole(Path());
    const qint32 link = IntAt(file, 8);
    ASSERT_GT(link, 808);
    EXPECT_EQ(IntAt(file, link), 0); // last block has no link
    const qint32 offset100 = IntAt(file, link + 8);
    EXPECT_EQ(file.mid(offset100, IntAt(file, link + 12)), Payload(100));
    EXPECT_EQ(IntAt(file, link + 16), 0);

    TFileSystem store(Path());
    InstallByteHooks(store);
    const auto live = LiveRecords(store);
    ASSERT_EQ(live.size(), 100u);
    for (int n = 1; n <= 100; ++n)
        EXPECT_EQ(live[n - 1].second, Payload(n)) << n;
}

TEST_F(FileSystemTest, DeleteAndIterate)
{
    auto store = StoreWith(4);
    store->DeleteRecord(2);
    store->DeleteRecord(2);
    store->DeleteRecord(0);
    store->DeleteRecord(5);
    EXPECT_EQ(store->DeletedCount(), 1);
    QByteArray data;
    EXPECT_FALSE(store->ReadRecord(&data, 2));
    EXPECT_FALSE(store->ReadRecord(&data, 5));
    EXPECT_TRUE(store->ReadRecord(&data, 3));
    EXPECT_EQ(data, Payload(3));

    const auto live = LiveRecords(*store);
    ASSERT_EQ(live.size(), 3u);
    EXPECT_EQ(live[0].first, 1);
    EXPECT_EQ(live[1].first, 3);
    EXPECT_EQ(live[2].first, 4);
    EXPECT_EQ(store->NextRecord(&data), -1);

    for (int n : {1, 3, 4})
        store->DeleteRecord(n);
    EXPECT_EQ(store->FirstRecord(&data), -1);
    // Deleted slots keep their length; the header counts them.
    const QByteArray file = ReadWhole(Path());
    EXPECT_EQ(IntAt(file, 4), 4);
    EXPECT_EQ(IntAt(file, 24), -1);
    EXPECT_EQ(IntAt(file, 28), Payload(2).size());
}

TEST_F(FileSystemTest, PackDropsDeletedRecordsAndRenumbers)
{
    {
        auto store = StoreWith(5);
        store->DeleteRecord(2);
        store->DeleteRecord(4);
        EXPECT_TRUE(store->Pack());
        EXPECT_EQ(store->RecordCount(), 3);
        EXPECT_EQ(store->DeletedCount(), 0);
        const auto live = LiveRecords(*store);
        ASSERT_EQ(live.size(), 3u);
        EXPECT_EQ(live[0], std::make_pair(1, Payload(1)));
        EXPECT_EQ(live[1], std::make_pair(2, Payload(3)));
        EXPECT_EQ(live[2], std::make_pair(3, Payload(5)));
        // The store goes on working on the packed file.
        QByteArray p = Payload(6);
        EXPECT_EQ(store->AddRecord(&p), 4);
    }
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(u"Thumbs.TMP"_s)));
    const QByteArray file = ReadWhole(Path());
    EXPECT_EQ(IntAt(file, 0), 4);
    EXPECT_EQ(IntAt(file, 4), 0);
    EXPECT_EQ(file.size(), 808 + Payload(1).size() + Payload(3).size() + Payload(5).size() + Payload(6).size());
}

TEST_F(FileSystemTest, PackAcrossBlocksKeepsOrder)
{
    auto store = StoreWith(250);
    for (int n = 1; n <= 250; n += 3)
        store->DeleteRecord(n);
    std::vector<QByteArray> expected;
    for (int n = 1; n <= 250; ++n) {
        if ((n - 1) % 3 != 0)
            expected.push_back(Payload(n));
    }
    ASSERT_TRUE(store->Pack());
    const auto live = LiveRecords(*store);
    ASSERT_EQ(live.size(), expected.size());
    for (size_t i = 0; i < live.size(); ++i) {
        EXPECT_EQ(live[i].first, int(i) + 1);
        EXPECT_EQ(live[i].second, expected[i]);
    }
    EXPECT_EQ(store->BlockCount(), int((expected.size() + 98) / 99));
}

TEST_F(FileSystemTest, PackRefusedWhenNothingDeletedOrFileShared)
{
    auto store = StoreWith(3);
    EXPECT_FALSE(store->Pack());
    store->DeleteRecord(1);
    {
        TFileSystem second(Path());
        EXPECT_FALSE(store->Pack());
    }
    EXPECT_TRUE(store->Pack());
    EXPECT_EQ(store->RecordCount(), 2);
}

TEST_F(FileSystemTest, TwoStoresOnOneFileSeeEachOthersRecords)
{
    auto first = StoreWith(1);
    TFileSystem second(Path());
    InstallByteHooks(second);
    EXPECT_TRUE(second.Entry()->Shared);
    EXPECT_EQ(second.Entry()->RefCount, 2);
    QByteArray p = Payload(2);
    EXPECT_EQ(second.AddRecord(&p), 2);
    p = Payload(3);
    EXPECT_EQ(first->AddRecord(&p), 3);
    EXPECT_EQ(LiveRecords(second).size(), 3u);
    EXPECT_EQ(LiveRecords(*first).size(), 3u);
}

TEST_F(FileSystemTest, MissingHooksRaiseTheirErrors)
{
    TFileSystem store(Path());
    QByteArray p = "x";
    try {
        store.AddRecord(&p);
        FAIL() << "no error";
    } catch (const TStoreError &e) {
        EXPECT_STREQ(e.what(), "SaveRecord procedure not assigned.");
    }
    EXPECT_FALSE(store.Entry()->Busy);
    store.SaveRecord = SaveBytes;
    ASSERT_EQ(store.AddRecord(&p), 1);
    try {
        store.ReadRecord(&p, 1);
        FAIL() << "no error";
    } catch (const TStoreError &e) {
        EXPECT_STREQ(e.what(), "LoadRecord procedure not assigned.");
    }
}

TEST_F(FileSystemTest, ReadOnlyFileIsReadButNeverWritten)
{
    StoreWith(2).reset();
    const QByteArray before = ReadWhole(Path());
    // Root writes any file whatever its mode; the immutable flag stops it too.
    const bool root = ::geteuid() == 0;
    if (root)
        QProcess::execute(u"chattr"_s, {u"+i"_s, Path()});
    else
        QFile::setPermissions(Path(), QFile::ReadOwner);
    QFile probe(Path());
    if (probe.open(QIODevice::ReadWrite))
        GTEST_SKIP() << "cannot make the file read-only here";
    {
        TFileSystem store(Path());
        InstallByteHooks(store);
        EXPECT_TRUE(store.ReadOnly());
        EXPECT_EQ(LiveRecords(store).size(), 2u);
        QByteArray p = Payload(3);
        EXPECT_EQ(store.AddRecord(&p), -1);
        store.DeleteRecord(1);
        EXPECT_EQ(store.CurrentRecord(), 1);
        EXPECT_FALSE(store.Pack());
    }
    EXPECT_EQ(ReadWhole(Path()), before);
    if (root)
        QProcess::execute(u"chattr"_s, {u"-i"_s, Path()});
}

TEST_F(FileSystemTest, CannotCreateThrows)
{
    EXPECT_THROW(TFileSystem(Dir.filePath(u"missing/Thumbs.Lib"_s)), TStoreError);
}

// Damaged or hostile files: the store refuses them with TStoreError, never
// crashes, loops or allocates what the file only claims to hold.
struct TDamage {
    const char *Name;
    std::function<void(QByteArray &file)> Spoil;
};

class DamagedFileTest : public FileSystemTest, public ::testing::WithParamInterface<TDamage>
{
};

TEST_P(DamagedFileTest, IsReportedAsStoreError)
{
    StoreWith(120).reset(); // two blocks
    QByteArray file = ReadWhole(Path());
    GetParam().Spoil(file);
    WriteWhole(Path(), file);
    auto iterate = [this] {
        TFileSystem store(Path());
        InstallByteHooks(store);
        LiveRecords(store);
    };
    EXPECT_THROW(iterate(), TStoreError);
    EXPECT_TRUE(QFileInfo::exists(Path())); // a damaged file is never deleted by the store
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFileTest,
    ::testing::Values(TDamage{"Empty", [](QByteArray &f) { f.clear(); }},
                      TDamage{"ShorterThanFirstBlock", [](QByteArray &f) { f.truncate(500); }},
                      TDamage{"LinkBeyondEnd", [](QByteArray &f) { PutInt(f, 8, f.size() + 10); }},
                      TDamage{"LinkIntoHeader", [](QByteArray &f) { PutInt(f, 8, 4); }},
                      TDamage{"LinkLoopsBack",
                              [](QByteArray &f) {
                                  const qint32 second = IntAt(f, 8);
                                  PutInt(f, second, 8);
                              }},
                      TDamage{"LinkLoopsToItself", [](QByteArray &f) { PutInt(f, IntAt(f, 8), IntAt(f, 8)); }},
                      TDamage{"NegativeRecordCount", [](QByteArray &f) { PutInt(f, 0, -5); }},
                      TDamage{"RecordCountBeyondBlocks", [](QByteArray &f) { PutInt(f, 0, 199); }},
                      TDamage{"DeletedBeyondRecords", [](QByteArray &f) { PutInt(f, 4, 121); }},
                      TDamage{"SlotIntoHeader", [](QByteArray &f) { PutInt(f, 16 + 8 * 4, 100); }},
                      TDamage{"NegativeLength", [](QByteArray &f) { PutInt(f, 20 + 8 * 4, -100); }},
                      // Hostile: every slot pointing at the same bytes would make one pass
                      // read the file many times over.
                      TDamage{"RecordsOverlap", [](QByteArray &f) { PutInt(f, 24, IntAt(f, 16)); }}),
    [](const auto &p) { return std::string(p.param.Name); });

TEST_F(FileSystemTest, ChainOfMoreThanThousandBlocksIsDamage)
{
    // 1001 linked empty blocks, each pointing at the next.
    QByteArray file(8 + 1001 * 800, '\0');
    for (int b = 0; b < 1000; ++b)
        PutInt(file, 8 + b * 800, 8 + (b + 1) * 800);
    WriteWhole(Path(), file);
    EXPECT_THROW(TFileSystem store(Path()), TStoreError);
}

TEST_F(FileSystemTest, CutShortWritesLeaveAFileThatOpens)
{
    StoreWith(3).reset();
    QByteArray file = ReadWhole(Path());
    // A record whose bytes never reached the file, and one whose slot was
    // written but not yet counted in the header.
    PutInt(file, 28, 5000); // record 2 longer than the file
    PutInt(file, 40, 808);  // slot 4 filled behind the count
    PutInt(file, 44, 3);
    file.append("trailing bytes of an append that got no slot");
    WriteWhole(Path(), file);

    TFileSystem store(Path());
    InstallByteHooks(store);
    const auto live = LiveRecords(store);
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].first, 1);
    EXPECT_EQ(live[1].first, 3);
    QByteArray p = Payload(4);
    EXPECT_EQ(store.AddRecord(&p), 4);
    QByteArray data;
    ASSERT_TRUE(store.ReadRecord(&data, 4));
    EXPECT_EQ(data, Payload(4));
    // Packing drops the lost record too.
    store.DeleteRecord(1);
    ASSERT_TRUE(store.Pack());
    EXPECT_EQ(store.RecordCount(), 2);
}

TEST_F(FileSystemTest, FieldReadersStayInsideTheRecord)
{
    auto store = std::make_unique<TFileSystem>(Path());
    store->SaveRecord = [](TFileSystem &s, void *) {
        s.WriteInteger(7);
        s.WriteString("abc");
        s.WriteStrings(QList<QByteArray>{"l1", "l2"});
        s.WriteInteger(0x7fffffff); // a string length far beyond the record
    };
    ASSERT_EQ(store->AddRecord(nullptr), 1);
    store->SaveRecord = [](TFileSystem &s, void *) {
        s.WriteInteger(1 << 30); // a list count far beyond the record
        s.WriteByte(1);
    };
    ASSERT_EQ(store->AddRecord(nullptr), 2);

    store->LoadRecord = [](TFileSystem &s, void *) {
        EXPECT_EQ(s.ReadInteger(), 7);
        EXPECT_EQ(s.ReadString(), "abc");
        QList<QByteArray> lines{"kept"};
        s.ReadStrings(lines);
        EXPECT_EQ(lines, (QList<QByteArray>{"kept", "l1", "l2"}));
        EXPECT_THROW(s.ReadString(), TStoreError);
    };
    EXPECT_TRUE(store->ReadRecord(nullptr, 1));
    store->LoadRecord = [](TFileSystem &s, void *) {
        QList<QByteArray> lines;
        EXPECT_THROW(s.ReadStrings(lines), TStoreError);
        EXPECT_EQ(s.ReadBuffer(100), QByteArray(1, '\1')); // short read is no error
        EXPECT_THROW(s.ReadByte(), TStoreError);
    };
    EXPECT_TRUE(store->ReadRecord(nullptr, 2));
}

} // namespace

// Writes never nest; a nested one is a program error, never a wait.
TEST_F(FileSystemTest, NestedWriteIsAnErrorAtOnce)
{
    TEntryRec *entry = AcquireEntry(Path());
    LockEntry(entry);
#ifdef QT_NO_DEBUG
    EXPECT_THROW(LockEntry(entry), TStoreError);
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(LockEntry(entry), "re-entrant write");
#endif
    UnlockEntry(entry);
    ReleaseEntry(entry);
}

// The pack's copy never takes a name a user's file may have.
TEST_F(FileSystemTest, PackLeavesTheUsersFilesAlone)
{
    const QString mine = Dir.filePath(u"Thumbs.TMP"_s);
    WriteWhole(mine, "my own file");
    auto store = StoreWith(6);
    for (int n : {1, 2, 3, 4})
        store->DeleteRecord(n);
    EXPECT_TRUE(store->Pack());
    EXPECT_EQ(LiveRecords(*store), (std::vector<std::pair<int, QByteArray>>{{1, Payload(5)}, {2, Payload(6)}}));
    store.reset();
    EXPECT_EQ(ReadWhole(mine), "my own file");
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
              (QStringList{u"Thumbs.Lib"_s, u"Thumbs.TMP"_s}));
}

// A header whose deleted count disagrees with the slots is set right on
// open, so that writing never turns it into a file the next open refuses.
TEST_F(FileSystemTest, DeletedCountIsCheckedAgainstTheSlots)
{
    for (const qint32 claimed : {0, 2, 3}) {
        {
            auto store = StoreWith(3);
            store->DeleteRecord(1);
        }
        QByteArray bytes = ReadWhole(Path());
        PutInt(bytes, 4, claimed);
        WriteWhole(Path(), bytes);
        {
            TFileSystem store(Path());
            InstallByteHooks(store);
            EXPECT_EQ(store.DeletedCount(), 1) << claimed;
            store.DeleteRecord(2);
            QByteArray p = Payload(4);
            EXPECT_EQ(store.AddRecord(&p), 4);
        }
        TFileSystem again(Path());
        InstallByteHooks(again);
        EXPECT_EQ(again.RecordCount(), 4) << claimed;
        EXPECT_EQ(again.DeletedCount(), 2) << claimed;
        EXPECT_EQ(LiveRecords(again), (std::vector<std::pair<int, QByteArray>>{{3, Payload(3)}, {4, Payload(4)}}));
        QFile::remove(Path());
    }
}

// A cache with more than one name (a hard link, as "cp -al" leaves) belongs
// to another folder as well: it is read, never written in place.
TEST_F(FileSystemTest, HardLinkedFileIsOnlyRead)
{
    StoreWith(3).reset();
    const QString other = Dir.filePath(u"other.Lib"_s);
    ASSERT_EQ(::link(QFile::encodeName(Path()).constData(), QFile::encodeName(other).constData()), 0);
    const QByteArray before = ReadWhole(Path());
    {
        TFileSystem store(Path());
        InstallByteHooks(store);
        EXPECT_TRUE(store.ReadOnly());
        store.DeleteRecord(1);
        QByteArray p = Payload(9);
        EXPECT_EQ(store.AddRecord(&p), -1);
        EXPECT_EQ(LiveRecords(store).size(), 3u);
    }
    EXPECT_EQ(ReadWhole(other), before);
}

// One writer at a time: a store that finds the file locked by another
// writer waits briefly, then only reads.
TEST_F(FileSystemTest, SecondWriterOnlyReads)
{
    StoreWith(2).reset();
    {
        auto writer = std::make_unique<TFileSystem>(Path());
        EXPECT_FALSE(writer->ReadOnly());
        const int probe = ::open(QFile::encodeName(Path()).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(probe, 0);
        EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0); // held while the writer has the file open
        ::close(probe);
    }
    const int other = ::open(QFile::encodeName(Path()).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    {
        TFileSystem store(Path());
        InstallByteHooks(store);
        EXPECT_TRUE(store.ReadOnly());
        QByteArray p = Payload(3);
        EXPECT_EQ(store.AddRecord(&p), -1);
        EXPECT_EQ(LiveRecords(store).size(), 2u);
    }
    ::close(other);
    TFileSystem free(Path());
    EXPECT_FALSE(free.ReadOnly());
}
