// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/Trash.h"

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "util/FileNames.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kMaxNameAttempts = 1000;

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
        if (PrepareTrash(own, choice.Error)) {
            choice.Trash = TTrashDir{own, top};
            return choice;
        }
    }
    const QString own = topPrefix + u"/.Trash-"_s + uid;
    if (PrepareTrash(own, choice.Error)) {
        struct stat ownStat;
        if (::lstat(QFile::encodeName(own).constData(), &ownStat) == 0 && ownStat.st_uid == ::getuid())
            choice.Trash = TTrashDir{own, top};
        else
            choice.Error = EACCES;
    }
    return choice;
}

QString TrashName(const QString &name, int attempt)
{
    if (attempt == 1)
        return name;
    const QString extension = ExtensionWithDot(name);
    const QString stem = extension.size() == name.size() ? name : name.chopped(extension.size());
    return stem + u' ' + QString::number(attempt) + (extension.size() == name.size() ? QString() : extension);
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
