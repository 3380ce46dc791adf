// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/Trash.h"

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "util/FileNames.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kMaxNameAttempts = 1000;
// A name in the trash leaves room for ".trashinfo" within the 255 bytes a
// file name may have.
constexpr qsizetype kMaxTrashNameBytes = 255 - qsizetype(sizeof(".trashinfo") - 1);
// Folders looked at for a mount below a folder that goes to the trash.
constexpr int kMaxFoldersChecked = 200000;

struct TTrashDir {
    QString Folder;
    QString Topdir; // set for the trash of a mount: Path= is relative to it
};

struct TTrashChoice {
    std::optional<TTrashDir> Trash;
    int Error = 0;
};

QString Parent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? u"/"_s : path.left(slash);
}

// A private folder of ours: created 0700 where missing, never through a symlink.
bool EnsureOwnFolder(const QString &path, int &error)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        error = errno;
        return false;
    }
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = ENOTDIR;
        return false;
    }
    if (::access(native.constData(), W_OK | X_OK) != 0) {
        error = errno;
        return false;
    }
    return true;
}

// The data folder of a fresh account may not exist yet; made private like the trash.
bool MakeParents(const QString &path, int &error)
{
    const QString parent = Parent(path);
    struct stat st;
    if (parent == u"/" || ::stat(QFile::encodeName(parent).constData(), &st) == 0)
        return true;
    if (!MakeParents(parent, error))
        return false;
    if (::mkdir(QFile::encodeName(parent).constData(), 0700) != 0 && errno != EEXIST) {
        error = errno;
        return false;
    }
    return true;
}

// Where a folder of that name exists, it must be ours alone: a trash folder
// another user made (or may write to) could hand our files to them.
bool ForeignFolder(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno != ENOENT;
    return !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool PrepareTrash(const QString &folder, int &error)
{
    return EnsureOwnFolder(folder, error) && EnsureOwnFolder(folder + u"/files"_s, error) &&
           EnsureOwnFolder(folder + u"/info"_s, error);
}

// The device a path is or would be on: that of its nearest existing ancestor.
dev_t DeviceOf(QString path)
{
    struct stat st = {};
    while (::stat(QFile::encodeName(path).constData(), &st) != 0 && path != u"/")
        path = Parent(path);
    return st.st_dev;
}

// The top of the mount that holds `folder` (an existing, resolved folder).
QString MountTop(QString folder, dev_t device)
{
    while (folder != u"/") {
        const QString parent = Parent(folder);
        struct stat st;
        if (::stat(QFile::encodeName(parent).constData(), &st) != 0 || st.st_dev != device)
            break;
        folder = parent;
    }
    return folder;
}

TTrashChoice ChooseTrash(const QString &parentFolder, dev_t device)
{
    TTrashChoice choice;
    const QString home = HomeTrashFolder();
    if (DeviceOf(home) == device) {
        if (MakeParents(home, choice.Error) && PrepareTrash(home, choice.Error))
            choice.Trash = TTrashDir{home, {}};
        return choice;
    }
    const QString top = MountTop(parentFolder, device);
    const QString topPrefix = top == u"/" ? QString() : top;
    const QString uid = QString::number(::getuid());
    const QString shared = topPrefix + u"/.Trash"_s;
    struct stat st;
    if (::lstat(QFile::encodeName(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QString own = shared + u'/' + uid;
        if (!ForeignFolder(own) && PrepareTrash(own, choice.Error) && !ForeignFolder(own)) {
            choice.Trash = TTrashDir{own, top};
            return choice;
        }
    }
    const QString own = topPrefix + u"/.Trash-"_s + uid;
    if (ForeignFolder(own)) {
        choice.Error = EACCES;
        return choice;
    }
    if (PrepareTrash(own, choice.Error)) {
        if (!ForeignFolder(own))
            choice.Trash = TTrashDir{own, top};
        else
            choice.Error = EACCES;
    }
    return choice;
}

// The name in the trash: the item's own, with " n" from the second attempt
// on, its stem cut where the name and its ".trashinfo" would not fit (the
// original name is kept in Path=).
QString TrashName(const QString &name, int attempt)
{
    QString extension = ExtensionWithDot(name);
    if (extension.size() == name.size() || QFile::encodeName(extension).size() > 32)
        extension.clear();
    QString stem = name.chopped(extension.size());
    const QString tail = (attempt == 1 ? QString() : u' ' + QString::number(attempt)) + extension;
    const qsizetype room = kMaxTrashNameBytes - QFile::encodeName(tail).size();
    while (!stem.isEmpty() && QFile::encodeName(stem).size() > room)
        stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
    return stem + tail;
}

// The first folder below `folder` (not following links) that belongs to
// another mount, which a rename would carry into the trash with the folder;
// `folder` itself when there are too many folders to tell.
std::optional<QString> MountBelow(const QString &folder)
{
    const auto mountOf = [](const QString &path, quint64 &mount) {
        struct statx sx;
        if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) != 0)
            return false;
        // A bind mount of the same file system differs only in the mount id.
        mount = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : (quint64(sx.stx_dev_major) << 32 | sx.stx_dev_minor);
        return true;
    };
    quint64 top = 0;
    if (!mountOf(folder, top))
        return std::nullopt;
    QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    int checked = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        if (++checked > kMaxFoldersChecked)
            return folder;
        quint64 mount = 0;
        if (it.fileInfo().isSymLink() || !mountOf(path, mount))
            continue;
        if (mount != top)
            return path;
    }
    return std::nullopt;
}

QByteArray TrashInfo(const QString &originalPath)
{
    return "[Trash Info]\nPath=" + QFile::encodeName(originalPath).toPercentEncoding("/") +
           "\nDeletionDate=" + QDateTime::currentDateTime().toString(u"yyyy-MM-ddThh:mm:ss"_s).toLatin1() + '\n';
}

bool WriteAll(int handle, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(handle, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno != EINTR)
            return false;
        if (n > 0)
            done += n;
    }
    return true;
}

TFileResult Result(TFileStatus status, int error = 0)
{
    TFileResult result;
    result.Status = status;
    if (error)
        result.Error = SystemErrorText(error);
    return result;
}

} // namespace

QString HomeTrashFolder()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!dataHome.startsWith(u'/'))
        dataHome = QDir::homePath() + u"/.local/share"_s;
    return QDir::cleanPath(dataHome + u"/Trash"_s);
}

TFileResult MoveToTrash(const QString &path)
{
    const QFileInfo info(QDir::cleanPath(path));
    const QString name = info.fileName();
    // The folder resolved, the item itself not: a symlink goes, not its target.
    const QString parentFolder = info.absoluteDir().canonicalPath();
    if (name.isEmpty() || name == u"."_s || name == u".."_s || parentFolder.isEmpty())
        return Result(TFileStatus::Failed, ENOENT);
    const QString original = (parentFolder == u"/" ? QString() : parentFolder) + u'/' + name;
    struct stat st;
    if (::lstat(QFile::encodeName(original).constData(), &st) != 0)
        return Result(TFileStatus::Failed, errno);

    if (S_ISDIR(st.st_mode)) {
        if (const std::optional<QString> mount = MountBelow(original)) {
            TFileResult refused = Result(TFileStatus::Failed);
            refused.Error = *mount == original ? u"too many folders to check for mount points"_s
                                               : u"it holds the mount point %1"_s.arg(*mount);
            return refused;
        }
    }
    const TTrashChoice choice = ChooseTrash(parentFolder, st.st_dev);
    if (!choice.Trash)
        return Result(TFileStatus::NoTrash, choice.Error);
    const TTrashDir &trash = *choice.Trash;
    const QString recorded = trash.Topdir.isEmpty() ? original
                             : trash.Topdir == u"/" ? original.mid(1)
                                                    : original.mid(trash.Topdir.size() + 1);
    const QByteArray infoText = TrashInfo(recorded);

    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const QString trashName = TrashName(name, attempt);
        // The info file, created exclusively, reserves the name.
        const QByteArray infoPath = QFile::encodeName(trash.Folder + u"/info/"_s + trashName + u".trashinfo"_s);
        const int handle = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (handle < 0) {
            if (errno == EEXIST)
                continue;
            return Result(TFileStatus::NoTrash, errno);
        }
        const bool written = WriteAll(handle, infoText);
        const int writeError = errno;
        if (::close(handle) != 0 || !written) {
            const int error = written ? errno : writeError;
            ::unlink(infoPath.constData());
            return Result(TFileStatus::NoTrash, error);
        }
        const QString target = trash.Folder + u"/files/"_s + trashName;
        int reason = 0;
        TFileResult placed = PlaceNoReplace(original, target, &reason);
        if (placed.Status == TFileStatus::Done) {
            placed.Path = target;
            return placed;
        }
        ::unlink(infoPath.constData());
        if (placed.Status == TFileStatus::Exists)
            continue; // a file left there without its info
        if (reason == EXDEV)
            placed.Status = TFileStatus::NoTrash;
        return placed;
    }
    return Result(TFileStatus::NoTrash, EEXIST);
}

std::vector<TFileResult> MoveToTrash(const QStringList &paths)
{
    std::vector<TFileResult> results;
    results.reserve(size_t(paths.size()));
    for (const QString &path : paths)
        results.push_back(MoveToTrash(path));
    return results;
}
