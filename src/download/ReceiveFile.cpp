// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/ReceiveFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "download/PartFile.h"
#include "util/FileOps.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPartPrefix = u".lumigrab-"_s;
const QString kPartSuffix = u".part"_s;

QString JoinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? QString(folder + name) : QString(folder + u'/' + name);
}

using TPlace = TReceiveFile::TPlace;

TPlace PlaceResult(int error)
{
    return error == EEXIST ? TPlace::Exists : TPlace::Error;
}

// Copies the open file into a new file `to` created exclusively; for file
// systems without hard links or an atomic no-replace rename.
TPlace CopyExclusive(int in, const QByteArray &to)
{
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0)
        return PlaceResult(errno);
    bool ok = CopyFileData(in, out);
    const int reason = errno;
    if (::close(out) != 0)
        ok = false;
    else
        errno = reason;
    if (!ok) {
        const int kept = errno;
        ::unlink(to.constData());
        errno = kept;
        return TPlace::Error;
    }
    return TPlace::Done;
}

} // namespace

std::unique_ptr<TReceiveFile> TReceiveFile::Create(const QString &folder, QString *error)
{
    const QByteArray dir = QFile::encodeName(folder.isEmpty() ? u"."_s : folder);
    std::unique_ptr<TReceiveFile> file(new TReceiveFile);
    file->FHandle = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666); // read back when kept as a part
    if (file->FHandle >= 0) {
        file->FAnonymous = true;
        return file;
    }
    int reason = errno;
    if (reason == EOPNOTSUPP || reason == EISDIR || reason == EINVAL) {
        for (int attempt = 0; attempt < 16; ++attempt) {
            const QString name =
                kPartPrefix + u"%1"_s.arg(QRandomGenerator::global()->generate64(), 16, 16, QChar(u'0')) + kPartSuffix;
            const QString path = JoinPath(folder, name);
            file->FHandle = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (file->FHandle >= 0) {
                // Held until the file is placed or removed: a sweep spares it meanwhile.
                ::flock(file->FHandle, LOCK_EX | LOCK_NB);
                file->FPath = path;
                return file;
            }
            reason = errno;
            if (reason != EEXIST)
                break;
        }
    }
    if (error)
        *error = SystemErrorText(reason);
    return nullptr;
}

std::unique_ptr<TReceiveFile> TReceiveFile::OpenPart(const QString &partPath, const QByteArray &url, TPartInfo *info)
{
    const QByteArray path = QFile::encodeName(partPath);
    const int handle = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (handle < 0)
        return nullptr;
    struct stat st;
    if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(handle, LOCK_EX | LOCK_NB) != 0) {
        ::close(handle); // not ours, or another transfer's
        return nullptr;
    }
    std::unique_ptr<TReceiveFile> file(new TReceiveFile);
    file->FHandle = handle;
    file->FHeadKept = false;
    file->FPath = partPath;
    file->FInfoPath = PartInfoPath(partPath);
    const std::optional<TPartInfo> read = ReadPartInfo(file->FInfoPath);
    bool fits = read && read->Url == url && read->Length == st.st_size && read->Length > 0 &&
                (read->Total < 0 || read->Length < read->Total) &&
                !ResumeValidator(read->ETag, read->LastModified).isEmpty();
    // The bytes must be the ones the info file vouches for; hashing them is also
    // where the hash of the whole file starts.
    if (fits) {
        QByteArray buffer(1024 * 1024, Qt::Uninitialized);
        qint64 total = 0;
        for (;;) {
            const ssize_t n = ::read(handle, buffer.data(), size_t(buffer.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                fits = n == 0;
                break;
            }
            file->FHash.AddData(QByteArrayView(buffer.constData(), n));
            total += n;
        }
        fits = fits && total == read->Length && file->FHash.Result() == read->Sha256;
    }
    if (!fits)
        return nullptr; // the destructor removes the part and its info file
    file->FSize = read->Length;
    if (info)
        *info = *read;
    return file;
}

TReceiveFile::~TReceiveFile()
{
    if (FHandle >= 0) {
        if (!FPath.isEmpty())
            ::unlink(QFile::encodeName(FPath).constData());
        if (!FInfoPath.isEmpty())
            QFile::remove(FInfoPath);
        ::close(FHandle);
    }
}

void TReceiveFile::Release()
{
    if (FHandle >= 0)
        ::close(FHandle); // and with it the lock
    FHandle = -1;
    FPath.clear();
    FInfoPath.clear();
}

QByteArray TReceiveFile::Sha256()
{
    return HashWritten() ? FHash.Result() : QByteArray();
}

bool TReceiveFile::HashWritten()
{
    if (FHashing)
        return true;
    if (FHandle < 0)
        return false;
    FHash.Reset();
    QByteArray buffer(qsizetype(std::min<qint64>(FSize, 1024 * 1024)) + 1, Qt::Uninitialized);
    for (off_t offset = 0; offset < FSize;) {
        const ssize_t n = ::pread(FHandle, buffer.data(), size_t(buffer.size()), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        FHash.AddData(QByteArrayView(buffer.constData(), n));
        offset += n;
    }
    FHashing = true;
    return true;
}

bool TReceiveFile::Restart()
{
    if (FHandle < 0 || ::ftruncate(FHandle, 0) != 0 || ::lseek(FHandle, 0, SEEK_SET) != 0) {
        FError = SystemErrorText(errno);
        return false;
    }
    // Until it is kept again, the part vouches for nothing.
    if (!FInfoPath.isEmpty())
        QFile::remove(FInfoPath);
    FHash.Reset();
    FSize = 0;
    FHead.clear();
    FHeadKept = true;
    return true;
}

bool TReceiveFile::KeepAsPart(const QString &partPath, TPartInfo info)
{
    if (FHandle < 0)
        return false;
    info.Length = FSize;
    // Rare enough to read the bytes back: a part must vouch for its content.
    if (!HashWritten())
        return false;
    info.Sha256 = FHash.Result();
    const QByteArray target = QFile::encodeName(partPath);
    // The name first: a part of that name that is not ours stays untouched.
    bool named = false;
    if (FAnonymous) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(FHandle);
        named = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0 ||
                ::linkat(FHandle, "", AT_FDCWD, target.constData(), AT_EMPTY_PATH) == 0;
    } else if (FPath == partPath) {
        named = true;
    } else {
        named = PlaceNoReplace(FPath, partPath).Ok();
    }
    if (!named)
        return false; // the destructor removes what we have
    FPath = partPath;
    FInfoPath = PartInfoPath(partPath);
    if (!WritePartInfo(FInfoPath, info) || ::fsync(FHandle) != 0)
        return false;
    // Let go: the part and its info stay, and the lock goes with the handle.
    FPath.clear();
    FInfoPath.clear();
    ::close(FHandle);
    FHandle = -1;
    return true;
}

bool TReceiveFile::Write(const char *data, qint64 size)
{
    if (FHandle < 0)
        return false;
    while (size > 0) {
        const ssize_t n = ::write(FHandle, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            FError = SystemErrorText(errno);
            return false;
        }
        if (FHashing)
            FHash.AddData(QByteArrayView(data, n));
        if (FHeadKept && FSize < kHeadBytes)
            FHead.append(data, qsizetype(qMin<qint64>(n, kHeadBytes - FSize)));
        data += n;
        size -= n;
        FSize += n;
    }
    return true;
}

bool TReceiveFile::CloseChecked()
{
    const int handle = FHandle;
    FHandle = -1;
    if (::close(handle) == 0)
        return true;
    FError = SystemErrorText(errno);
    return false;
}

qint64 FreeDiskSpace(const QString &folder)
{
    struct statvfs st;
    if (::statvfs(QFile::encodeName(folder.isEmpty() ? u"."_s : folder).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

TReceiveFile::TPlace TReceiveFile::Place(const QString &path)
{
    if (FHandle < 0)
        return TPlace::Error;
    const QByteArray target = QFile::encodeName(path);
    TPlace placed = TPlace::Error;
    if (FAnonymous) {
        // Every byte went through write() without an error; the link makes it visible whole.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(FHandle);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0)
            placed = TPlace::Done;
        else if (errno == EEXIST)
            return TPlace::Exists;
        else if (::linkat(FHandle, "", AT_FDCWD, target.constData(), AT_EMPTY_PATH) == 0)
            placed = TPlace::Done;
        else if (errno == EEXIST)
            return TPlace::Exists;
        else
            placed = CopyExclusive(FHandle, target);
    } else {
        const TFileResult moved = PlaceNoReplace(FPath, path);
        if (moved.Status == TFileStatus::Exists)
            return TPlace::Exists;
        if (moved.Ok()) {
            placed = TPlace::Done;
        } else {
            // No rename and no hard links on this file system.
            placed = CopyExclusive(FHandle, target);
            if (placed == TPlace::Done)
                ::unlink(QFile::encodeName(FPath).constData());
        }
        if (placed == TPlace::Done) {
            FPath.clear();
            if (!FInfoPath.isEmpty())
                QFile::remove(FInfoPath);
            FInfoPath.clear();
        }
    }
    if (placed != TPlace::Done) {
        if (FError.isEmpty())
            FError = SystemErrorText(errno);
        return placed;
    }
    if (!CloseChecked()) {
        ::unlink(target.constData());
        return TPlace::Error;
    }
    return TPlace::Done;
}

void SweepStaleReceiveFiles(const QString &folder)
{
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({kPartPrefix + u'*' + kPartSuffix}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        // Ours are regular files: anything else of that name (a FIFO would
        // block the open) is left alone.
        const int handle = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (handle < 0)
            continue;
        struct stat st;
        if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(handle);
            continue;
        }
        // A lock we can take belongs to nobody: its transfer is gone.
        if (::flock(handle, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
        ::close(handle);
    }
}
