// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/SaveDownload.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "download/PictureSize.h"
#include "scan/UrlUtils.h"
#include "util/Cp1252.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Bounds the search for a free numbered name on a folder that keeps saying "exists".
constexpr int kMaxNumber = 1'000'000;

enum class TPlace { Done, Exists, Error };

// Copies `from` into a new file `to` created exclusively; for file systems
// without hard links or an atomic no-replace rename.
TPlace CopyExclusive(const QByteArray &from, const QByteArray &to)
{
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0)
        return errno == EEXIST ? TPlace::Exists : TPlace::Error;
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0;
    char buffer[64 * 1024];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0)
                ok = errno == EINTR;
            else
                done += w;
        }
    }
    if (in >= 0)
        ::close(in);
    if (::close(out) != 0)
        ok = false;
    if (!ok) {
        ::unlink(to.constData());
        return TPlace::Error;
    }
    ::unlink(from.constData());
    return TPlace::Done;
}

// Gives `from` the name `to` unless that name exists: there is no window
// between the test and the write in which another file could be replaced.
TPlace PlaceNoReplace(const QString &from, const QString &to)
{
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return TPlace::Done;
    if (errno == EEXIST)
        return TPlace::Exists;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return TPlace::Error;
    if (::link(f.constData(), t.constData()) == 0) {
        ::unlink(f.constData());
        return TPlace::Done;
    }
    if (errno == EEXIST)
        return TPlace::Exists;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return TPlace::Error;
    return CopyExclusive(f, t);
}

// 0 when the file cannot be opened for reading.
qint64 GetFileSizeOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.size();
}

QString JoinPath(const QString &folder, const QString &name)
{
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

} // namespace

QString DownloadTargetFolder(const QString &downloadDir, const QString &galleryFolder)
{
    return downloadDir.isEmpty() ? galleryFolder : downloadDir;
}

QString DownloadFileName(const QByteArray &document)
{
    const QString name = DecodeUtf8OrCp1252(document);
    if (name.isEmpty() || name == "."_L1 || name == ".."_L1 || name.contains(u'/') || name.contains(QChar(0)))
        return u"download"_s;
    return name;
}

QString NumberedFileName(const QString &name, int n)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot < 0 ? name : name.left(dot);
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    return base + u'(' + QString::number(n) + u')' + ext;
}

std::unique_ptr<QFile> CreateDownloadTempFile(const QString &folder)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = u".lumigrab-%1.part"_s.arg(QRandomGenerator::global()->generate64(), 16, 16, QChar(u'0'));
        auto file = std::make_unique<QFile>(JoinPath(folder, name));
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file;
        if (!QFileInfo(folder).isDir())
            break;
    }
    return nullptr;
}

TSaveResult SaveDownload(const TSaveRequest &request)
{
    using TOutcome = TSaveResult::TOutcome;
    TSaveResult result;
    const qint64 received = QFileInfo(request.TempFile).size();

    QString target = JoinPath(request.Folder, request.FileName);
    TPlace place = PlaceNoReplace(request.TempFile, target);
    if (place == TPlace::Exists) {
        if (request.IgnoreDblFilenames || GetFileSizeOf(target) == received) {
            QFile::remove(request.TempFile);
            result.Outcome = TOutcome::Skipped;
            return result;
        }
        // Numbered names are never compared by size: the first free one is taken.
        for (int n = 1; place == TPlace::Exists && n <= kMaxNumber; ++n) {
            target = JoinPath(request.Folder, NumberedFileName(request.FileName, n));
            place = PlaceNoReplace(request.TempFile, target);
        }
    }
    if (place != TPlace::Done) {
        QFile::remove(request.TempFile);
        result.Outcome = TOutcome::Failed;
        return result;
    }

    result.Outcome = TOutcome::Saved;
    result.SavedAs = target;
    const qsizetype dot = request.FileName.lastIndexOf(u'.');
    const QByteArray ext = dot < 0 ? QByteArray() : request.FileName.mid(dot).toUtf8();
    if (!IsAcceptedExt(ext, kPictureExts) || request.ImgMinWidth <= 0 || request.ImgMinHeight <= 0)
        return result;
    // A picture that cannot be read is kept: it may still be worth having.
    const std::optional<QSize> size = PictureFileSize(target);
    if (!size)
        return result;
    if (size->width() >= request.ImgMinWidth && size->height() >= request.ImgMinHeight) {
        result.Measured = true;
        return result;
    }
    if (QFile::remove(target)) {
        result.Outcome = TOutcome::TooSmall;
        result.SavedAs.clear();
    }
    return result;
}
