// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/DesktopThumbs.h"

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

// A cached thumbnail is small; anything larger at its name is not one.
constexpr qint64 kMaxThumbFileBytes = 16LL * 1024 * 1024;

// True when `path` is a real folder (not a link to one) that the user owns
// and may write.
bool IsOwnFolder(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

bool MakeFolder(const QString &path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return IsOwnFolder(path);
}

} // namespace

int DesktopThumbBucket(int pixels)
{
    for (const int size : kDesktopThumbSizes)
        if (pixels <= size)
            return size;
    return kDesktopThumbSizes[std::size(kDesktopThumbSizes) - 1];
}

QString DesktopThumbFolder(int bucket)
{
    switch (bucket) {
    case 128:
        return u"normal"_s;
    case 256:
        return u"large"_s;
    case 512:
        return u"x-large"_s;
    case 1024:
        return u"xx-large"_s;
    default:
        return {};
    }
}

QByteArray DesktopThumbUri(const QString &absolutePath)
{
    return QUrl::fromLocalFile(QDir::cleanPath(absolutePath)).toEncoded();
}

bool DesktopThumbKeyOf(const QString &path, TDesktopThumbKey &key)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    key.Path = QFileInfo(path).absoluteFilePath();
    key.MTime = qint64(st.st_mtim.tv_sec);
    key.Size = qint64(st.st_size);
    return true;
}

TDesktopThumbStore::TDesktopThumbStore(QString root, QString failFolder)
    : FRoot(std::move(root)), FFailFolder(std::move(failFolder))
{
}

QString TDesktopThumbStore::DefaultRoot()
{
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // The base directory rules ignore a relative path.
    if (!cache.isEmpty() && QDir::isAbsolutePath(cache))
        return cache + u"/thumbnails"_s;
    return QDir::homePath() + u"/.cache/thumbnails"_s;
}

static QString HashName(const TDesktopThumbKey &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(DesktopThumbUri(key.Path), QCryptographicHash::Md5).toHex()) +
           u".png"_s;
}

QString TDesktopThumbStore::ThumbPath(const TDesktopThumbKey &key, int bucket) const
{
    return FRoot + u'/' + DesktopThumbFolder(bucket) + u'/' + HashName(key);
}

QString TDesktopThumbStore::FailPath(const TDesktopThumbKey &key) const
{
    return FRoot + u"/fail/"_s + FFailFolder + u'/' + HashName(key);
}

static QImage ReadMatching(const QString &path, const TDesktopThumbKey &key, int maxSide)
{
    // Opened without following a link and without blocking on a FIFO; only
    // a regular file of thumbnail size is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxThumbFileBytes)
        return {};
    QImageReader reader(&file, "png");
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maxSide || size.height() > maxSide)
        return {};
    // The keys are read from the picture, not the reader: the reader's text
    // form splits keys at their first colon, and these have two.
    QImage image;
    if (!reader.read(&image))
        return {};
    if (image.text(u"Thumb::URI"_s).toUtf8() != DesktopThumbUri(key.Path) ||
        image.text(u"Thumb::MTime"_s).toLongLong() != key.MTime)
        return {};
    return image;
}

QImage TDesktopThumbStore::Read(const TDesktopThumbKey &key, int bucket) const
{
    if (DesktopThumbFolder(bucket).isEmpty() || !IsOwnFolder(FRoot))
        return {};
    return ReadMatching(ThumbPath(key, bucket), key, bucket);
}

bool TDesktopThumbStore::HasFailure(const TDesktopThumbKey &key) const
{
    if (FFailFolder.isEmpty() || !IsOwnFolder(FRoot))
        return false;
    return !ReadMatching(FailPath(key), key, 1024).isNull();
}

bool TDesktopThumbStore::PrepareFolder(const QString &relative) const
{
    // Each level must be a real folder of ours: a link anywhere could send
    // the thumbnails somewhere else. The folders above the cache folder
    // (~/.cache on a fresh account) are made when missing.
    const QString parent = QFileInfo(FRoot).path();
    if (!QFileInfo::exists(parent) && !QDir().mkpath(parent))
        return false;
    if (!MakeFolder(FRoot))
        return false;
    QString path = FRoot;
    for (const QString &part : relative.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        if (!MakeFolder(path))
            return false;
    }
    return true;
}

bool TDesktopThumbStore::WriteAtomically(const QString &folder, const QString &name, const QImage &image,
                                         const TDesktopThumbKey &key, QSize original) const
{
    if (!PrepareFolder(folder))
        return false;
    const QString dir = FRoot + u'/' + folder;
    // QTemporaryFile creates its file 0600 and exclusively; the rename makes
    // the thumbnail appear whole or not at all.
    QTemporaryFile temp(dir + u"/.lumigrab-XXXXXX.png"_s);
    if (!temp.open())
        return false;
    // On the picture, not the writer: the writer's text form splits keys at
    // their first colon, and every key here has two.
    QImage tagged = image;
    tagged.setText(u"Thumb::URI"_s, QString::fromUtf8(DesktopThumbUri(key.Path)));
    tagged.setText(u"Thumb::MTime"_s, QString::number(key.MTime));
    if (key.Size >= 0)
        tagged.setText(u"Thumb::Size"_s, QString::number(key.Size));
    if (original.isValid()) {
        tagged.setText(u"Thumb::Image::Width"_s, QString::number(original.width()));
        tagged.setText(u"Thumb::Image::Height"_s, QString::number(original.height()));
    }
    tagged.setText(u"Software"_s, u"Lumigrab"_s);
    QImageWriter writer(&temp, "png");
    if (!writer.write(tagged) || !temp.flush())
        return false;
    ::fsync(temp.handle());
    const QByteArray target = QFile::encodeName(dir + u'/' + name);
    if (::rename(QFile::encodeName(temp.fileName()).constData(), target.constData()) != 0)
        return false;
    temp.setAutoRemove(false);
    return true;
}

bool TDesktopThumbStore::Write(const TDesktopThumbKey &key, int bucket, const QImage &image, QSize original) const
{
    const QString folder = DesktopThumbFolder(bucket);
    if (folder.isEmpty() || image.isNull() || image.width() > bucket || image.height() > bucket)
        return false;
    return WriteAtomically(folder, HashName(key), image, key, original);
}

bool TDesktopThumbStore::WriteFailure(const TDesktopThumbKey &key) const
{
    if (FFailFolder.isEmpty())
        return false;
    QImage mark(1, 1, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    return WriteAtomically(u"fail/"_s + FFailFolder, HashName(key), mark, key, {});
}
