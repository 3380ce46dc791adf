// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/FileOps.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "util/FileNames.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr size_t kCopyChunk = 256 * 1024;

QString JoinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? QString(folder + name) : QString(folder + u'/' + name);
}

TFileResult Failure(int error, TFileStatus status = TFileStatus::Failed)
{
    TFileResult result;
    result.Status = status;
    result.Error = SystemErrorText(error);
    return result;
}

TFileResult Status(TFileStatus status)
{
    TFileResult result;
    result.Status = status;
    return result;
}

bool Exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// The file system cannot do an atomic no-replace rename.
bool NoReplaceUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Copies the regular file open as `in` into a new hidden file in `folder`,
// synced and checked for its size; returns the copy's path, or empty with
// errno set (and nothing left behind).
QByteArray CopyToHiddenFile(int in, const struct stat &source, const QString &folder, const TCopyProgress &progress)
{
    QByteArray temp = QFile::encodeName(JoinPath(folder, u".lumigrab-move-XXXXXX"_s));
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0)
        return {};
    int error = 0;
    struct stat copied;
    if (!CopyFileData(in, out, progress, source.st_size) || ::fsync(out) != 0 || ::fstat(out, &copied) != 0)
        error = errno;
    else if (copied.st_size != source.st_size)
        error = EIO;
    if (!error) {
        // A move keeps what the file was: its mode and its times.
        ::fchmod(out, source.st_mode & 07777);
        const struct timespec times[2] = {source.st_atim, source.st_mtim};
        ::futimens(out, times);
    }
    if (::close(out) != 0 && !error)
        error = errno;
    if (error) {
        ::unlink(temp.constData());
        errno = error;
        return {};
    }
    return temp;
}

} // namespace

QString SystemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

TFileResult PlaceNoReplace(const QString &from, const QString &to, int *error)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    int reason = 0;
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return Status(TFileStatus::Done);
    reason = errno;
    if (NoReplaceUnsupported(reason)) {
        // link() never replaces either; the old name goes only once the new one holds.
        if (::link(source.constData(), target.constData()) == 0) {
            if (::unlink(source.constData()) == 0)
                return Status(TFileStatus::Done);
            reason = errno;
            ::unlink(target.constData());
        } else {
            reason = errno;
        }
    }
    if (error)
        *error = reason;
    return reason == EEXIST ? Status(TFileStatus::Exists) : Failure(reason);
}

bool CopyFileData(int in, int out, const TCopyProgress &progress, qint64 total)
{
    std::vector<char> buffer(kCopyChunk);
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(in, buffer.data(), buffer.size(), offset);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        offset += n;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += w;
        }
        if (progress)
            progress(offset, total);
    }
}

TFileResult RenameFile(const QString &folder, const QString &oldName, const QString &typed)
{
    const TRenamePlan plan = PlanRename(oldName, typed);
    TFileResult result;
    result.NewName = plan.NewName;
    result.OldExtension = plan.OldExtension;
    switch (plan.Step) {
    case TRenameStep::Unchanged:
        result.Status = TFileStatus::Unchanged;
        return result;
    case TRenameStep::NoChangeExt:
        result.Status = TFileStatus::NoChangeExt;
        return result;
    case TRenameStep::BadName:
        result.Status = TFileStatus::BadName;
        return result;
    case TRenameStep::Rename:
        break;
    }
    const TFileResult placed = PlaceNoReplace(JoinPath(folder, oldName), JoinPath(folder, plan.NewName));
    result.Status = placed.Status;
    result.Error = placed.Error;
    return result;
}

TSeriesResult SeriesRename(const QString &folder, const QStringList &names, const QString &pattern,
                           const QString &startText)
{
    TSeriesResult result;
    const std::optional<TSeriesStart> start = ParseStartNumber(startText);
    if (!CheckSeriesPattern(pattern)) {
        result.Status = TFileStatus::BadName;
        return result;
    }
    if (!start) {
        result.Status = TFileStatus::BadNumber;
        return result;
    }
    qint64 counter = start->Counter;
    int width = start->Width;
    for (int i = 0; i < names.size(); ++i) {
        const QString &oldName = names.at(i);
        const QString extension = ExtensionWithDot(oldName);
        for (;;) {
            // Every attempt uses up its number.
            const QString newName = SeriesName(pattern, counter++, width, extension);
            if (SameNameIgnoringCase(newName, oldName))
                break;
            const TFileResult placed = PlaceNoReplace(JoinPath(folder, oldName), JoinPath(folder, newName));
            if (placed.Status == TFileStatus::Done) {
                result.Renamed.push_back({i, oldName, newName});
                break;
            }
            if (placed.Status != TFileStatus::Exists) {
                result.Status = placed.Status;
                result.Error = placed.Error;
                result.FailedName = oldName;
                return result;
            }
        }
    }
    return result;
}

TFileResult MoveFileTo(const QString &sourcePath, const QString &targetFolder, const TCopyProgress &progress)
{
    const QString name = sourcePath.mid(sourcePath.lastIndexOf(u'/') + 1);
    const QString targetPath = JoinPath(targetFolder, name);
    int reason = 0;
    TFileResult result = PlaceNoReplace(sourcePath, targetPath, &reason);
    if (result.Status != TFileStatus::Failed || reason != EXDEV)
        return result;

    const QByteArray source = QFile::encodeName(sourcePath);
    // Spares a long copy that could not be placed anyway; the placing itself
    // still refuses a name taken meanwhile.
    if (Exists(QFile::encodeName(targetPath)))
        return Status(TFileStatus::Exists);
    // Never through a link and never blocking: a FIFO put in the file's place
    // must not hang the caller; only a regular file is copied.
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (in < 0)
        return Failure(errno);
    struct stat st;
    const int statError = ::fstat(in, &st) != 0 ? errno
                          : S_ISREG(st.st_mode) ? 0
                          : S_ISDIR(st.st_mode) ? EISDIR
                                                : EINVAL;
    if (statError) {
        ::close(in);
        return Failure(statError);
    }
    const QByteArray copy = CopyToHiddenFile(in, st, targetFolder, progress);
    const int copyError = errno;
    ::close(in);
    if (copy.isEmpty())
        return Failure(copyError);
    result = PlaceNoReplace(QFile::decodeName(copy), targetPath);
    if (result.Status != TFileStatus::Done) {
        ::unlink(copy.constData());
        return result;
    }
    if (::unlink(source.constData()) != 0)
        return Failure(errno, TFileStatus::CopiedNotMoved);
    return result;
}

TFileResult CreateFolder(const QString &parent, const QString &name)
{
    if (!CheckFolderName(name))
        return Status(TFileStatus::BadName);
    QString path = parent.endsWith(u'/') ? parent.chopped(1) : parent;
    bool created = false;
    for (const QString &part : name.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        const QByteArray native = QFile::encodeName(path);
        if (::mkdir(native.constData(), 0777) == 0) {
            created = true;
            continue;
        }
        const int error = errno;
        struct stat st;
        if (error != EEXIST || ::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return Failure(error == EEXIST ? ENOTDIR : error);
        created = false;
    }
    TFileResult result = Status(created ? TFileStatus::Done : TFileStatus::Exists);
    result.Path = path;
    return result;
}

TFileResult DeleteFilePermanently(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
        return Failure(errno);
    if (S_ISDIR(st.st_mode))
        return Failure(EISDIR);
    if (::unlink(native.constData()) != 0)
        return Failure(errno);
    return Status(TFileStatus::Done);
}
