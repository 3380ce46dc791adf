// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/PartFile.h"

#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace {

// Part names end in this suffix; the info file's suffix is the same with ".info" added, which
// matches what PartInfoPath builds.
const QString kPartSuffix = u".lumigrab-part"_s;
const QString kInfoSuffix = u".lumigrab-part.info"_s;
// The first line of every info file; ReadPartInfo rejects a file whose first line differs.
constexpr QByteArrayView kMagic = "lumigrab-part 1";
// A name stays below the usual 255-byte limit with the dot, hash and suffix added.
constexpr qsizetype kMaxNameBytes = 200;
// ReadPartInfo reads no more than this, so lines beyond it are lost and a file missing keys that
// way is rejected.
constexpr qint64 kMaxInfoBytes = 64 * 1024;

bool IsSingleLine(const QByteArray &value)
{
    return !value.contains('\n') && !value.contains('\r');
}

} // namespace

// The name is cut by its UTF-8 size, dropping a whole surrogate pair when the last unit is a low
// surrogate so no half character remains. The leading dot hides the part, and the first 8 hex
// digits of the URL's SHA-256 keep equal names from different URLs apart: "a.jpg" becomes
// ".a.jpg.<8 hex digits>.lumigrab-part".
QString PartFileName(const QString &fileName, const QByteArray &url)
{
    QString name = fileName;
    while (name.toUtf8().size() > kMaxNameBytes)
        name.chop(name.size() > 1 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    const QByteArray hash = QCryptographicHash::hash(url, QCryptographicHash::Sha256).toHex().left(8);
    return u'.' + name + u'.' + QString::fromLatin1(hash) + kPartSuffix;
}

QString PartInfoPath(const QString &partPath)
{
    return partPath + u".info"_s;
}

// A line break inside a value would start an extra line and spoil the key layout, so such info is
// refused. The file holds seven lines: the magic and six keys, one per line.
bool WritePartInfo(const QString &path, const TPartInfo &info)
{
    if (!IsSingleLine(info.Url) || !IsSingleLine(info.ETag) || !IsSingleLine(info.LastModified))
        return false;
    QByteArray text = kMagic.toByteArray() + '\n';
    text += "url " + info.Url + '\n';
    text += "etag " + info.ETag + '\n';
    text += "modified " + info.LastModified + '\n';
    text += "total " + QByteArray::number(info.Total) + '\n';
    text += "length " + QByteArray::number(info.Length) + '\n';
    text += "sha256 " + info.Sha256.toHex() + '\n';
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(text) == text.size();
    file.close();
    // The error is checked after close as well, so a failure while flushing also counts as not
    // written.
    return written && file.error() == QFile::NoError;
}

// Seven lines with a final newline split into eight pieces, the last empty, hence the minimum of
// 8.
std::optional<TPartInfo> ReadPartInfo(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = file.read(kMaxInfoBytes).split('\n');
    if (lines.size() < 8 || lines.at(0) != kMagic)
        return std::nullopt;
    TPartInfo info;
    int seen = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        // Lines without a space, including the trailing empty piece, are skipped.
        const qsizetype space = line.indexOf(' ');
        if (space < 0)
            continue;
        const QByteArray key = line.left(space);
        const QByteArray value = line.mid(space + 1);
        bool ok = true;
        if (key == "url")
            info.Url = value;
        else if (key == "etag")
            info.ETag = value;
        else if (key == "modified")
            info.LastModified = value;
        else if (key == "total")
            info.Total = value.toLongLong(&ok);
        else if (key == "length")
            info.Length = value.toLongLong(&ok);
        else if (key == "sha256")
            info.Sha256 = QByteArray::fromHex(value);
        else
            continue;
        // A number that does not parse makes the whole file unusable rather than leaving a
        // default.
        if (!ok)
            return std::nullopt;
        ++seen;
    }
    // Exactly six recognised lines must have been seen, and the hash must decode to 32 bytes, the
    // SHA-256 size.
    if (seen != 6 || info.Url.isEmpty() || info.Length < 0 || info.Sha256.size() != 32)
        return std::nullopt;
    return info;
}

// A weak ETag (W/) cannot validate a byte range, so Last-Modified is used instead; the result may
// be empty when neither is usable.
QByteArray ResumeValidator(const QByteArray &etag, const QByteArray &lastModified)
{
    if (!etag.isEmpty() && !etag.startsWith("W/"))
        return etag;
    return lastModified;
}

// "bytes 100-199/1000" gives First 100, Last 199, Total 1000; a total of "*" gives -1. A missing
// first or last number, Last below First, or Last at or past Total is rejected.
std::optional<TContentRange> ParseContentRange(QByteArrayView value)
{
    value = value.trimmed();
    if (!value.startsWith("bytes "))
        return std::nullopt;
    value = value.sliced(6).trimmed();
    const qsizetype dash = value.indexOf('-');
    const qsizetype slash = value.indexOf('/');
    if (dash <= 0 || slash <= dash + 1)
        return std::nullopt;
    bool okFirst = false, okLast = false, okTotal = true;
    TContentRange range;
    range.First = value.first(dash).toLongLong(&okFirst);
    range.Last = value.sliced(dash + 1, slash - dash - 1).toLongLong(&okLast);
    const QByteArrayView total = value.sliced(slash + 1);
    range.Total = total == "*" ? -1 : total.toLongLong(&okTotal);
    if (!okFirst || !okLast || !okTotal || range.First < 0 || range.Last < range.First ||
        (range.Total >= 0 && range.Last >= range.Total))
        return std::nullopt;
    return range;
}

void SweepParts(const QString &folder, qint64 maxAgeSeconds, const std::function<bool(const TPartInfo &)> &wanted)
{
    const QDir dir(folder);
    const QDir::Filters filter = QDir::Files | QDir::Hidden | QDir::System;
    const qint64 now = std::time(nullptr);
    for (const QString &name : dir.entryList({u'*' + kPartSuffix}, filter)) {
        const QString path = dir.filePath(name);
        const QByteArray encoded = QFile::encodeName(path);
        // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting on a
        // special file before fstat checks its type.
        const int handle = ::open(encoded.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (handle < 0)
            continue;
        struct stat st;
        // Ours are regular files; a part held by a running transfer is left alone.
        if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(handle, LOCK_EX | LOCK_NB) != 0) {
            ::close(handle);
            continue;
        }
        const std::optional<TPartInfo> info = ReadPartInfo(PartInfoPath(path));
        // Age is taken from the part's modification time, in seconds against the current time.
        const bool old = maxAgeSeconds >= 0 && now - qint64(st.st_mtime) > maxAgeSeconds;
        // A run killed while it resumed leaves more bytes than the info vouches for.
        if (info && info->Length < st.st_size && ::ftruncate(handle, info->Length) == 0)
            st.st_size = info->Length;
        // The part is unlinked while its lock is still held, so no transfer can take it between
        // the check and the removal.
        if (old || !info || info->Length != st.st_size || (wanted && !wanted(*info))) {
            ::unlink(encoded.constData());
            QFile::remove(PartInfoPath(path));
        }
        ::close(handle);
    }
    // Info files whose part is gone are removed; chopping five characters strips ".info" to get
    // the part's name.
    for (const QString &name : dir.entryList({u'*' + kInfoSuffix}, filter)) {
        const QString part = dir.filePath(name.chopped(5));
        struct stat st;
        if (::lstat(QFile::encodeName(part).constData(), &st) != 0)
            QFile::remove(dir.filePath(name));
    }
}
