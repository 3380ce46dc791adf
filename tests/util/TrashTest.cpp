// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDateTime>

#include "FileSandbox.h"
#include "util/ProtectedFolders.h"
#include "util/Trash.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using TTrash = TFileSandbox;

struct TTrashInfo {
    QByteArray Path;
    QDateTime Date;
};

TTrashInfo ReadInfo(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QList<QByteArray> lines = file.readAll().split('\n');
    EXPECT_GE(lines.size(), 3);
    EXPECT_EQ(lines.value(0), "[Trash Info]");
    TTrashInfo info;
    for (const QByteArray &line : lines) {
        if (line.startsWith("Path="))
            info.Path = line.mid(5);
        else if (line.startsWith("DeletionDate="))
            info.Date = QDateTime::fromString(QString::fromLatin1(line.mid(13)), u"yyyy-MM-ddThh:mm:ss"_s);
    }
    return info;
}

} // namespace

TEST_F(TTrash, FilesAndFoldersGoToTheHomeTrashWithTheirInfo)
{
    EXPECT_EQ(HomeTrashFolder(), Path(u"data/Trash"_s));
    const QString name = u"a b%ä.jpg"_s;
    Put(u"pics/"_s + name, "1");
    Put(u"other/"_s + name, "2");
    Put(u"folder/inner/x.jpg"_s, "x");

    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const std::vector<TFileResult> results =
        MoveToTrash({Path(u"pics/"_s + name), Path(u"other/"_s + name), Path(u"folder"_s), Path(u"missing"_s)});
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].Status, TFileStatus::Done);
    EXPECT_EQ(results[1].Status, TFileStatus::Done);
    EXPECT_EQ(results[2].Status, TFileStatus::Done);
    EXPECT_EQ(results[3].Status, TFileStatus::Failed);
    EXPECT_FALSE(results[3].Error.isEmpty());

    // Same name twice: both kept, under different names.
    EXPECT_EQ(results[0].Path, Path(u"data/Trash/files/"_s + name));
    EXPECT_NE(results[1].Path, results[0].Path);
    EXPECT_EQ(Read(results[0].Path), "1");
    EXPECT_EQ(Read(results[1].Path), "2");
    EXPECT_EQ(Read(results[2].Path + u"/inner/x.jpg"_s), "x");
    EXPECT_FALSE(Exists(u"pics/"_s + name));
    EXPECT_FALSE(Exists(u"folder"_s));

    const TTrashInfo info = ReadInfo(Path(u"data/Trash/info/"_s + name + u".trashinfo"_s));
    const QByteArray encodedRoot = QFile::encodeName(FRoot); // plain characters only
    EXPECT_EQ(info.Path, encodedRoot + "/pics/a%20b%25%C3%A4.jpg");
    EXPECT_TRUE(info.Date.isValid());
    EXPECT_GE(info.Date, before);
    EXPECT_LE(info.Date, QDateTime::currentDateTime().addSecs(1));
    const QString secondName = results[1].Path.mid(results[1].Path.lastIndexOf(u'/') + 1);
    EXPECT_EQ(ReadInfo(Path(u"data/Trash/info/"_s + secondName + u".trashinfo"_s)).Path,
              encodedRoot + "/other/a%20b%25%C3%A4.jpg");
}

TEST_F(TTrash, NoTrashWhenTheTrashCannotBeMade)
{
    Put(u"data"_s, "a file where the data folder should be");
    Put(u"a.jpg"_s);
    const TFileResult result = MoveToTrash(Path(u"a.jpg"_s));
    EXPECT_EQ(result.Status, TFileStatus::NoTrash);
    EXPECT_FALSE(result.Error.isEmpty());
    EXPECT_TRUE(Exists(u"a.jpg"_s));
}

TEST_F(TTrash, NoTrashWhenTheTrashIsReadOnly)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    QDir().mkpath(Path(u"data/Trash/files"_s));
    QDir().mkpath(Path(u"data/Trash/info"_s));
    const QByteArray info = QFile::encodeName(Path(u"data/Trash/info"_s));
    ASSERT_EQ(::chmod(info.constData(), 0500), 0);
    Put(u"a.jpg"_s);
    const TFileResult result = MoveToTrash(Path(u"a.jpg"_s));
    ::chmod(info.constData(), 0700);
    EXPECT_EQ(result.Status, TFileStatus::NoTrash);
    EXPECT_TRUE(Exists(u"a.jpg"_s));
}

TEST_F(TTrash, OtherMountsUseTheirOwnTrash)
{
    if (!MountTmpfs(u"stick"_s) || !MountTmpfs(u"plain"_s) || !MountTmpfs(u"ro"_s))
        GTEST_SKIP() << "needs root and tmpfs mounts";
    const QString uid = QString::number(::getuid());
    // A shared .Trash with the sticky bit holds one folder per user.
    QDir().mkpath(Path(u"stick/.Trash"_s));
    ASSERT_EQ(::chmod(QFile::encodeName(Path(u"stick/.Trash"_s)).constData(), 01777), 0);
    Put(u"stick/sub/a.jpg"_s);
    const TFileResult sticky = MoveToTrash(Path(u"stick/sub/a.jpg"_s));
    EXPECT_EQ(sticky.Status, TFileStatus::Done) << sticky.Error.toStdString();
    EXPECT_EQ(sticky.Path, Path(u"stick/.Trash/"_s + uid + u"/files/a.jpg"_s));
    EXPECT_EQ(ReadInfo(Path(u"stick/.Trash/"_s + uid + u"/info/a.jpg.trashinfo"_s)).Path, "sub/a.jpg");

    // Without the sticky bit (or as a symlink) .Trash is not trusted.
    QDir().mkpath(Path(u"plain/.Trash"_s));
    Put(u"plain/b.jpg"_s);
    const TFileResult own = MoveToTrash(Path(u"plain/b.jpg"_s));
    EXPECT_EQ(own.Status, TFileStatus::Done) << own.Error.toStdString();
    EXPECT_EQ(own.Path, Path(u"plain/.Trash-"_s + uid + u"/files/b.jpg"_s));
    EXPECT_TRUE(Names(u"plain/.Trash"_s).isEmpty());
    EXPECT_FALSE(Exists(u"data/Trash"_s));

    // A read-only mount has no trash; the file stays.
    Put(u"ro/c.jpg"_s);
    ASSERT_TRUE(RemountReadOnly(u"ro"_s));
    EXPECT_EQ(MoveToTrash(Path(u"ro/c.jpg"_s)).Status, TFileStatus::NoTrash);
    EXPECT_TRUE(Exists(u"ro/c.jpg"_s));
}

TEST_F(TTrash, ProtectedFolders)
{
    QDir().mkpath(Path(u"prog/bin"_s));
    QDir().mkpath(Path(u"conf"_s));
    QDir().mkpath(Path(u"dl/target"_s));
    QDir().mkpath(Path(u"mine/sub"_s));
    QDir().mkpath(Path(u"pics"_s));
    QDir().mkpath(Path(u"config"_s));
    Put(u"config/user-dirs.dirs"_s,
        "# comment\nXDG_PICTURES_DIR=\"" + QFile::encodeName(Path(u"pics"_s)) + "\"\nXDG_MUSIC_DIR=\"$HOME/\"\n");
    ASSERT_EQ(::symlink(QFile::encodeName(Path(u"prog"_s)).constData(), QFile::encodeName(Path(u"link"_s)).constData()),
              0);
    const TProtectedFolders own{Path(u"prog/bin"_s), Path(u"conf"_s), Path(u"dl/target"_s)};
    struct Case {
        QString folder;
        bool isProtected;
    };
    const Case cases[] = {
        {u"/"_s, true},
        {QDir::homePath(), true},
        {QDir::homePath() + u"/.."_s, true},
        {u"/proc"_s, true}, // a mount point
        {Path(u"prog/bin"_s), true},
        {Path(u"prog"_s), true}, // holds the program folder
        {Path(u"link"_s), true}, // resolved
        {Path(u"conf"_s), true},
        {Path(u"dl/target"_s), true},
        {Path(u"dl"_s), true},
        {Path(u"pics"_s), true}, // named in user-dirs.dirs
        {Path(u"mine"_s), false},
        {Path(u"mine/sub"_s), false},
        {Path(u"dl/../mine"_s), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsProtectedFolder(c.folder, own), c.isProtected) << c.folder.toStdString();
    EXPECT_FALSE(IsProtectedFolder(Path(u"dl"_s), {}));

    EXPECT_EQ(TrashFolder(Path(u"prog"_s), own).Status, TFileStatus::Protected);
    EXPECT_EQ(RenameFolder(Path(u"conf"_s), u"x"_s, own).Status, TFileStatus::Protected);
    EXPECT_TRUE(Exists(u"prog/bin"_s));
    EXPECT_TRUE(Exists(u"conf"_s));

    QDir().mkpath(Path(u"taken"_s));
    EXPECT_EQ(RenameFolder(Path(u"mine"_s), u"taken"_s, own).Status, TFileStatus::Exists);
    EXPECT_EQ(RenameFolder(Path(u"mine"_s), u"a/b"_s, own).Status, TFileStatus::BadName);
    const TFileResult renamed = RenameFolder(Path(u"mine"_s), u"yours"_s, own);
    EXPECT_EQ(renamed.Status, TFileStatus::Done);
    EXPECT_EQ(renamed.Path, Path(u"yours"_s));
    EXPECT_TRUE(Exists(u"yours/sub"_s));
    EXPECT_TRUE(TrashFolder(Path(u"yours/"_s), own).Ok()); // as a folder tree may give it
    EXPECT_FALSE(Exists(u"yours"_s));
}

TEST_F(TTrash, FolderHoldingAMountIsRefusedAndNamesIt)
{
    if (!MountTmpfs(u"tree/sub/disk"_s))
        GTEST_SKIP() << "needs root and tmpfs mounts";
    Put(u"tree/sub/disk/keep.jpg"_s, "mounted");
    Put(u"home/own.jpg"_s, "home");
    // A bind mount shows a folder of the same file system: only the mount table tells.
    ASSERT_TRUE(BindMount(Path(u"home"_s), u"bound/inner/home"_s));

    for (const QString &folder : {u"tree"_s, u"bound"_s}) {
        const TFileResult result = TrashFolder(Path(folder), {});
        EXPECT_EQ(result.Status, TFileStatus::Failed) << folder.toStdString();
        EXPECT_TRUE(result.Error.contains(folder + u'/')) << result.Error.toStdString();
        EXPECT_TRUE(Exists(folder));
    }
    EXPECT_EQ(Read(Path(u"tree/sub/disk/keep.jpg"_s)), "mounted");
    EXPECT_EQ(Read(Path(u"home/own.jpg"_s)), "home");
    EXPECT_FALSE(Exists(u"data/Trash/files/tree"_s));
    EXPECT_TRUE(TrashFolder(Path(u"home"_s), {}).Ok()); // no mount below it
}

TEST_F(TTrash, AnotherUsersTrashFolderOnAMountIsNotUsed)
{
    if (!MountTmpfs(u"shared"_s))
        GTEST_SKIP() << "needs root and tmpfs mounts";
    const QString uid = QString::number(::getuid());
    const QString foreign = Path(u"shared/.Trash/"_s + uid);
    QDir().mkpath(foreign);
    ASSERT_EQ(::chmod(QFile::encodeName(Path(u"shared/.Trash"_s)).constData(), 01777), 0);
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), ::getuid() + 1, ::getgid()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(foreign).constData(), 0777), 0);
    Put(u"shared/a.jpg"_s);
    const TFileResult result = MoveToTrash(Path(u"shared/a.jpg"_s));
    EXPECT_EQ(result.Status, TFileStatus::Done) << result.Error.toStdString();
    EXPECT_EQ(result.Path, Path(u"shared/.Trash-"_s + uid + u"/files/a.jpg"_s));
    EXPECT_TRUE(Names(u"shared/.Trash/"_s + uid).isEmpty());
}

TEST_F(TTrash, LongNamesGoToTheTrashUnderAShortenedName)
{
    for (const int length : {245, 250, 255}) {
        const QString name = QString(length - 4, u'n') + u".jpg"_s;
        Put(u"long/"_s + name, "long");
        for (int copy = 0; copy < 2; ++copy) {
            if (copy == 1)
                Put(u"long/"_s + name, "again");
            const TFileResult result = MoveToTrash(Path(u"long/"_s + name));
            ASSERT_EQ(result.Status, TFileStatus::Done) << length << ' ' << result.Error.toStdString();
            const QString trashed = result.Path.mid(result.Path.lastIndexOf(u'/') + 1);
            EXPECT_LE(QFile::encodeName(trashed + u".trashinfo"_s).size(), 255);
            EXPECT_TRUE(trashed.endsWith(u".jpg"_s));
            EXPECT_EQ(ReadInfo(Path(u"data/Trash/info/"_s + trashed + u".trashinfo"_s)).Path,
                      QFile::encodeName(Path(u"long/"_s + name)));
            EXPECT_FALSE(Exists(u"long/"_s + name));
        }
    }
}
