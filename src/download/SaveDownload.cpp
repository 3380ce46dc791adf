// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/SaveDownload.h"

#include <sys/stat.h>

#include <QFile>

#include "download/PictureSize.h"
#include "download/ReceiveFile.h"
#include "scan/UrlUtils.h"
#include "util/Cp1252.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Bounds the search for a free numbered name on a folder that keeps saying "exists".
constexpr int kMaxNumber = 1'000'000;

// The size of the regular file at path, -1 for anything else. Nothing is
// opened: a FIFO or device under a download's name would block a reader.
qint64 RegularFileSize(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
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

TSaveResult SaveDownload(const TSaveRequest &request)
{
    using TOutcome = TSaveResult::TOutcome;
    using TPlace = TReceiveFile::TPlace;
    TSaveResult result;
    if (!request.File)
        return result;
    const qint64 received = request.File->Size();

    QString target = JoinPath(request.Folder, request.FileName);
    TPlace place = request.File->Place(target);
    if (place == TPlace::Exists) {
        // Only a regular file can be the same download; a name taken by
        // anything else (a FIFO, a folder, a link) gets a numbered name.
        const qint64 existing = RegularFileSize(target);
        if (existing >= 0 && (request.IgnoreDblFilenames || existing == received)) {
            result.Outcome = TOutcome::Skipped;
            return result;
        }
        // Numbered names are never compared by size: the first free one is
        // taken, searching on from the number the last file of this name got.
        int first = 1;
        if (request.NextNumbers)
            first = qMax(1, request.NextNumbers->value(target, 1));
        int n = first;
        for (; place == TPlace::Exists && n <= kMaxNumber; ++n) {
            const QString candidate = JoinPath(request.Folder, NumberedFileName(request.FileName, n));
            place = request.File->Place(candidate);
            if (place == TPlace::Done)
                result.SavedAs = candidate;
        }
        if (request.NextNumbers)
            request.NextNumbers->insert(target, n);
        target = result.SavedAs;
    }
    if (place != TPlace::Done) {
        result.SavedAs.clear();
        result.Outcome = TOutcome::Failed;
        return result;
    }

    result.Outcome = TOutcome::Saved;
    result.SavedAs = target;
    const qsizetype dot = request.FileName.lastIndexOf(u'.');
    const QByteArray ext = dot < 0 ? QByteArray() : request.FileName.mid(dot).toUtf8();
    if (!IsAcceptedExt(ext, kMeasuredPictureExts) || request.ImgMinWidth <= 0 || request.ImgMinHeight <= 0)
        return result;
    // A picture that cannot be read is kept: it may still be worth having.
    const std::optional<QSize> size = PictureFileSize(target, request.File->Head(), received);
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
