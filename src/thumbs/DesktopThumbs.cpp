// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/DesktopThumbs.h"

#include <algorithm>
#include <vector>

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
#include <QTemporaryFile>
#include <QUrl>

#include <png.h>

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

struct TPngText {
    const char *Key;
    QByteArray Value; // Latin-1
};

void AppendPng(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

void FlushPng(png_structp) {}

// A thumbnail as PNG, made for speed: zlib level 1 and the Sub filter on
// every row instead of the encoder's per-row search. Photo thumbnails come
// out about a tenth larger than at the defaults, in a fraction of the time;
// the texts go in plain tEXt chunks, as readers of the cache expect them.
// Empty on failure.
QByteArray EncodeThumbPng(const QImage &image, const std::vector<TPngText> &texts)
{
    const bool alpha = image.hasAlphaChannel();
    const QImage rows = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (rows.isNull())
        return {};
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    std::vector<png_text> chunks(texts.size());
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendPng, FlushPng);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, png_uint_32(rows.width()), png_uint_32(rows.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    for (size_t i = 0; i < texts.size(); ++i) {
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        chunks[i].key = const_cast<char *>(texts[i].Key);
        chunks[i].text = const_cast<char *>(texts[i].Value.constData());
        chunks[i].text_length = size_t(texts[i].Value.size());
    }
    png_set_text(png, info, chunks.data(), int(chunks.size()));
    png_write_info(png, info);
    for (int y = 0; y < rows.height(); ++y)
        png_write_row(png, rows.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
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
    std::vector<TPngText> texts{{"Thumb::URI", DesktopThumbUri(key.Path)},
                                {"Thumb::MTime", QByteArray::number(key.MTime)}};
    if (key.Size >= 0)
        texts.push_back({"Thumb::Size", QByteArray::number(key.Size)});
    if (original.isValid()) {
        texts.push_back({"Thumb::Image::Width", QByteArray::number(original.width())});
        texts.push_back({"Thumb::Image::Height", QByteArray::number(original.height())});
    }
    texts.push_back({"Software", "Lumigrab"});
    const QByteArray png = EncodeThumbPng(image, texts);
    // No fsync: a thumbnail cut short by a crash fails to read and is made
    // again, while a sync per file would cost more than making it.
    if (png.isEmpty() || temp.write(png) != png.size() || !temp.flush())
        return false;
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
