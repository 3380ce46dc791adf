// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/stat.h>

#include "FileSandbox.h"
#include "support/FifoGuard.h"
#include "util/FileOps.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using TFileOps = TFileSandbox;

QStringList Numbered(const QString &format, int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names.append(format.arg(i, 2, 10, QChar(u'0')));
    return names;
}

} // namespace

TEST_F(TFileOps, PlaceNoReplaceNeverReplaces)
{
    Put(u"a"_s, "A");
    Put(u"b"_s, "B");
    EXPECT_EQ(PlaceNoReplace(Path(u"a"_s), Path(u"b"_s)).Status, TFileStatus::Exists);
    EXPECT_EQ(Read(Path(u"a"_s)), "A");
    EXPECT_EQ(Read(Path(u"b"_s)), "B");
    EXPECT_TRUE(PlaceNoReplace(Path(u"a"_s), Path(u"c"_s)).Ok());
    EXPECT_EQ(Read(Path(u"c"_s)), "A");
    EXPECT_FALSE(Exists(u"a"_s));

    // A file where a folder should be fails whoever runs the test.
    const TFileResult failed = PlaceNoReplace(Path(u"c"_s), Path(u"b/c"_s));
    EXPECT_EQ(failed.Status, TFileStatus::Failed);
    EXPECT_FALSE(failed.Error.isEmpty());
    EXPECT_TRUE(Exists(u"c"_s));
}

TEST_F(TFileOps, RenameOneFile)
{
    Put(u"a.jpg"_s, "A");
    Put(u"taken.jpg"_s, "T");
    struct Case {
        QString typed;
        TFileStatus status;
        QString onDisk; // the name a.jpg has afterwards
    };
    const Case cases[] = {
        {u"b.png"_s, TFileStatus::NoChangeExt, u"a.jpg"_s}, {u"A.JPG"_s, TFileStatus::Unchanged, u"a.jpg"_s},
        {u"taken"_s, TFileStatus::Exists, u"a.jpg"_s},      {u".x"_s, TFileStatus::BadName, u"a.jpg"_s},
        {u"x/y.jpg"_s, TFileStatus::Done, u"y.jpg"_s},
    };
    QString current = u"a.jpg"_s;
    for (const Case &c : cases) {
        const TFileResult result = RenameFile(FRoot, current, c.typed);
        EXPECT_EQ(result.Status, c.status) << c.typed.toStdString();
        EXPECT_EQ(Read(Path(c.onDisk)), "A") << c.typed.toStdString();
        current = c.onDisk;
    }
    EXPECT_EQ(RenameFile(FRoot, u"a.jpg"_s, u"b.png"_s).OldExtension, u".jpg"_s);
    EXPECT_EQ(RenameFile(FRoot, u"y.jpg"_s, u"taken"_s).NewName, u"taken.jpg"_s);
    EXPECT_EQ(Read(Path(u"taken.jpg"_s)), "T");

    const TFileResult gone = RenameFile(FRoot, u"gone.jpg"_s, u"b"_s);
    EXPECT_EQ(gone.Status, TFileStatus::Failed);
    EXPECT_FALSE(gone.Error.isEmpty());
    EXPECT_EQ(Names(), (QStringList{u"taken.jpg"_s, u"y.jpg"_s}));
}

TEST_F(TFileOps, SeriesRenameCases)
{
    struct Case {
        const char *label;
        QStringList files;    // in the folder beforehand
        QStringList selected; // in display order
        QString pattern, start;
        TFileStatus status;
        QStringList after; // the folder afterwards, sorted
    };
    QStringList twelveAfter;
    for (int i = 1; i <= 12; ++i)
        twelveAfter.append(u"Image %1.jpg"_s.arg(i));
    twelveAfter.sort();
    const Case cases[] = {
        {"start 1, twelve files", Numbered(u"f%1.jpg"_s, 12), Numbered(u"f%1.jpg"_s, 12), u"Image %n"_s, u"1"_s,
         TFileStatus::Done, twelveAfter},
        {"leading zeros",
         {u"a.jpg"_s, u"b.jpg"_s},
         {u"a.jpg"_s, u"b.jpg"_s},
         u"P%n"_s,
         u"0001"_s,
         TFileStatus::Done,
         {u"P0001.jpg"_s, u"P0002.jpg"_s}},
        {"taken name in the middle",
         {u"a.jpg"_s, u"b.png"_s, u"c.jpg"_s, u"Image 002.png"_s},
         {u"a.jpg"_s, u"b.png"_s, u"c.jpg"_s},
         u"Image %n"_s,
         u"001"_s,
         TFileStatus::Done,
         {u"Image 001.jpg"_s, u"Image 002.png"_s, u"Image 003.png"_s, u"Image 004.jpg"_s}},
        {"named so apart from case keeps its name and number",
         {u"x.jpg"_s, u"image 2.JPG"_s, u"y.jpg"_s},
         {u"x.jpg"_s, u"image 2.JPG"_s, u"y.jpg"_s},
         u"Image %n"_s,
         u"1"_s,
         TFileStatus::Done,
         {u"Image 1.jpg"_s, u"Image 3.jpg"_s, u"image 2.JPG"_s}},
        {"no extension",
         {u"readme"_s, u"b.txt"_s},
         {u"readme"_s, u"b.txt"_s},
         u"doc%n"_s,
         u""_s,
         TFileStatus::Done,
         {u"doc1"_s, u"doc2.txt"_s}},
        {"display order, not name order",
         {u"a.jpg"_s, u"z.jpg"_s},
         {u"z.jpg"_s, u"a.jpg"_s},
         u"%n"_s,
         u"7"_s,
         TFileStatus::Done,
         {u"7.jpg"_s, u"8.jpg"_s}},
        {"old names of later files are not overwritten",
         {u"x.jpg"_s, u"1.jpg"_s},
         {u"x.jpg"_s, u"1.jpg"_s},
         u"%n"_s,
         u"1"_s,
         TFileStatus::Done,
         {u"2.jpg"_s, u"3.jpg"_s}},
        {"pattern without placeholder",
         {u"a.jpg"_s},
         {u"a.jpg"_s},
         u"Image"_s,
         u"1"_s,
         TFileStatus::BadName,
         {u"a.jpg"_s}},
        {"pattern with a folder", {u"a.jpg"_s}, {u"a.jpg"_s}, u"../%n"_s, u"1"_s, TFileStatus::BadName, {u"a.jpg"_s}},
        {"hidden pattern", {u"a.jpg"_s}, {u"a.jpg"_s}, u".%n"_s, u"1"_s, TFileStatus::BadName, {u"a.jpg"_s}},
        {"start not a number", {u"a.jpg"_s}, {u"a.jpg"_s}, u"%n"_s, u"1x"_s, TFileStatus::BadNumber, {u"a.jpg"_s}},
        {"a vanished file stops the run",
         {u"a.jpg"_s, u"c.jpg"_s},
         {u"a.jpg"_s, u"b.jpg"_s, u"c.jpg"_s},
         u"%n"_s,
         u"1"_s,
         TFileStatus::Failed,
         {u"1.jpg"_s, u"c.jpg"_s}},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        for (const QString &name : c.files) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(name.toUtf8());
        }
        const TSeriesResult result = SeriesRename(dir.path(), c.selected, c.pattern, c.start);
        EXPECT_EQ(result.Status, c.status) << c.label;
        QStringList after = QDir(dir.path()).entryList(QDir::Files);
        after.sort();
        EXPECT_EQ(after, c.after) << c.label;
        // Every pair reported happened: the new file holds the old one's bytes.
        for (const TRenamedFile &renamed : result.Renamed) {
            EXPECT_EQ(c.selected.at(renamed.Index), renamed.OldName) << c.label;
            EXPECT_EQ(Read(dir.filePath(renamed.NewName)), renamed.OldName.toUtf8()) << c.label;
        }
    }
}

TEST_F(TFileOps, SeriesRenameReportsTheFailureAndWhatWasDone)
{
    Put(u"a.jpg"_s);
    const TSeriesResult result = SeriesRename(FRoot, {u"a.jpg"_s, u"gone.jpg"_s}, u"%n"_s, u"1"_s);
    EXPECT_EQ(result.Status, TFileStatus::Failed);
    EXPECT_EQ(result.FailedName, u"gone.jpg"_s);
    EXPECT_FALSE(result.Error.isEmpty());
    ASSERT_EQ(result.Renamed.size(), 1u);
    EXPECT_EQ(result.Renamed[0].NewName, u"1.jpg"_s);
}

TEST_F(TFileOps, MoveWithinOneFileSystem)
{
    Put(u"src/a.jpg"_s, "A");
    Put(u"src/b.jpg"_s, "B");
    Put(u"dst/b.jpg"_s, "other");
    EXPECT_TRUE(MoveFileTo(Path(u"src/a.jpg"_s), Path(u"dst"_s)).Ok());
    EXPECT_EQ(MoveFileTo(Path(u"src/b.jpg"_s), Path(u"dst"_s)).Status, TFileStatus::Exists);
    EXPECT_EQ(Names(u"src"_s), QStringList{u"b.jpg"_s});
    EXPECT_EQ(Read(Path(u"dst/a.jpg"_s)), "A");
    EXPECT_EQ(Read(Path(u"dst/b.jpg"_s)), "other");

    // A file in place of the target folder.
    Put(u"notafolder"_s);
    const TFileResult failed = MoveFileTo(Path(u"src/b.jpg"_s), Path(u"notafolder"_s));
    EXPECT_EQ(failed.Status, TFileStatus::Failed);
    EXPECT_FALSE(failed.Error.isEmpty());
    EXPECT_EQ(Read(Path(u"src/b.jpg"_s)), "B");
}

TEST_F(TFileOps, MoveOntoReadOnlyFolderLeavesTheSource)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    Put(u"src/a.jpg"_s, "A");
    QDir().mkpath(Path(u"ro"_s));
    ASSERT_EQ(::chmod(QFile::encodeName(Path(u"ro"_s)).constData(), 0555), 0);
    const TFileResult result = MoveFileTo(Path(u"src/a.jpg"_s), Path(u"ro"_s));
    ::chmod(QFile::encodeName(Path(u"ro"_s)).constData(), 0755);
    EXPECT_EQ(result.Status, TFileStatus::Failed);
    EXPECT_FALSE(result.Error.isEmpty());
    EXPECT_EQ(Read(Path(u"src/a.jpg"_s)), "A");
    EXPECT_TRUE(Names(u"ro"_s).isEmpty());
}

TEST_F(TFileOps, MoveAcrossFileSystems)
{
    if (!MountTmpfs(u"dst"_s) || !MountTmpfs(u"small"_s, "size=64k") || !MountTmpfs(u"ro"_s))
        GTEST_SKIP() << "needs root and tmpfs mounts";
    const QByteArray big(600 * 1024, 'x');
    Put(u"src/a.jpg"_s, big);
    Put(u"src/b.jpg"_s, "B");
    Put(u"dst/b.jpg"_s, "other");
    const QByteArray aPath = QFile::encodeName(Path(u"src/a.jpg"_s));
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, aPath.constData(), old, 0), 0);

    qint64 lastDone = -1, lastTotal = -1;
    const TFileResult moved = MoveFileTo(Path(u"src/a.jpg"_s), Path(u"dst"_s), [&](qint64 done, qint64 total) {
        EXPECT_GT(done, lastDone);
        lastDone = done;
        lastTotal = total;
    });
    EXPECT_EQ(moved.Status, TFileStatus::Done) << moved.Error.toStdString();
    EXPECT_EQ(Read(Path(u"dst/a.jpg"_s)), big);
    EXPECT_EQ(lastDone, big.size());
    EXPECT_EQ(lastTotal, big.size());
    EXPECT_FALSE(Exists(u"src/a.jpg"_s));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(Path(u"dst/a.jpg"_s)).constData(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);

    EXPECT_EQ(MoveFileTo(Path(u"src/b.jpg"_s), Path(u"dst"_s)).Status, TFileStatus::Exists);
    EXPECT_EQ(Read(Path(u"dst/b.jpg"_s)), "other");
    EXPECT_EQ(Names(u"dst"_s), (QStringList{u"a.jpg"_s, u"b.jpg"_s})); // no hidden copy left

    // The copy does not fit: nothing partial stays behind.
    Put(u"src/c.jpg"_s, big);
    const TFileResult full = MoveFileTo(Path(u"src/c.jpg"_s), Path(u"small"_s));
    EXPECT_EQ(full.Status, TFileStatus::Failed);
    EXPECT_FALSE(full.Error.isEmpty());
    EXPECT_TRUE(Names(u"small"_s).isEmpty());
    EXPECT_EQ(Read(Path(u"src/c.jpg"_s)), big);

    // The source cannot be removed: copied, and both files stay.
    Put(u"ro/d.jpg"_s, "D");
    ASSERT_TRUE(RemountReadOnly(u"ro"_s));
    const TFileResult copied = MoveFileTo(Path(u"ro/d.jpg"_s), Path(u"dst"_s));
    EXPECT_EQ(copied.Status, TFileStatus::CopiedNotMoved);
    EXPECT_FALSE(copied.Error.isEmpty());
    EXPECT_EQ(Read(Path(u"ro/d.jpg"_s)), "D");
    EXPECT_EQ(Read(Path(u"dst/d.jpg"_s)), "D");
}

TEST_F(TFileOps, CreateFolder)
{
    const TFileResult nested = CreateFolder(FRoot, u"a/b/c"_s);
    EXPECT_EQ(nested.Status, TFileStatus::Done);
    EXPECT_EQ(nested.Path, Path(u"a/b/c"_s));
    EXPECT_TRUE(QFileInfo(Path(u"a/b/c"_s)).isDir());

    const TFileResult again = CreateFolder(FRoot + u'/', u"a/b"_s);
    EXPECT_EQ(again.Status, TFileStatus::Exists);
    EXPECT_EQ(again.Path, Path(u"a/b"_s));

    const QString outside = u"../"_s + QFileInfo(FRoot).fileName() + u"-outside"_s;
    EXPECT_EQ(CreateFolder(FRoot, outside).Status, TFileStatus::BadName);
    EXPECT_FALSE(QFileInfo::exists(FRoot + u'/' + outside));

    Put(u"file"_s);
    for (const QString &name : {u"file"_s, u"file/sub"_s}) {
        const TFileResult failed = CreateFolder(FRoot, name);
        EXPECT_EQ(failed.Status, TFileStatus::Failed) << name.toStdString();
        EXPECT_FALSE(failed.Error.isEmpty());
    }
}

TEST_F(TFileOps, PermanentDeleteTakesFilesOnly)
{
    Put(u"a.jpg"_s);
    QDir().mkpath(Path(u"folder"_s));
    EXPECT_TRUE(DeleteFilePermanently(Path(u"a.jpg"_s)).Ok());
    EXPECT_EQ(DeleteFilePermanently(Path(u"a.jpg"_s)).Status, TFileStatus::Failed);
    EXPECT_EQ(DeleteFilePermanently(Path(u"folder"_s)).Status, TFileStatus::Failed);
    EXPECT_EQ(Names(), QStringList{u"folder"_s});
}

TEST_F(TFileOps, MoveAcrossFileSystemsOpensNothingButRegularFiles)
{
    if (!MountTmpfs(u"dst"_s))
        GTEST_SKIP() << "needs root and tmpfs mounts";
    QDir().mkpath(Path(u"src"_s));
    ASSERT_TRUE(MakeFifo(Path(u"src/pipe.jpg"_s)));
    Put(u"src/target.jpg"_s, "T");
    ASSERT_EQ(::symlink("target.jpg", QFile::encodeName(Path(u"src/link.jpg"_s)).constData()), 0);

    TFileResult fifo;
    EXPECT_TRUE(EndsWithoutBlockingOn(Path(u"src/pipe.jpg"_s),
                                      [&] { fifo = MoveFileTo(Path(u"src/pipe.jpg"_s), Path(u"dst"_s)); }));
    EXPECT_EQ(fifo.Status, TFileStatus::Failed);
    const TFileResult link = MoveFileTo(Path(u"src/link.jpg"_s), Path(u"dst"_s));
    EXPECT_EQ(link.Status, TFileStatus::Failed);
    EXPECT_TRUE(Exists(u"src/pipe.jpg"_s));
    EXPECT_EQ(Read(Path(u"src/link.jpg"_s)), "T");
    EXPECT_TRUE(Names(u"dst"_s).isEmpty());
}
