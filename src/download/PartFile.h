// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// What a kept part of an interrupted download says about its transfer. It is
// written beside the part (PartInfoPath) when the transfer ends unfinished,
// and a part without it, or that disagrees with it, is started over.
struct TPartInfo {
    QByteArray Url;
    QByteArray ETag;         // a strong entity tag, or empty
    QByteArray LastModified; // as the server sent it, or empty
    qint64 Total = -1;       // length of the whole file; -1 unknown
    qint64 Length = 0;       // bytes in the part
    QByteArray Sha256;       // of those bytes

    bool operator==(const TPartInfo &) const = default;
};

// ".<name>.<8 hex digits of the URL's hash>.lumigrab-part": hidden, beside the
// file it becomes, and tied to its URL, so that two addresses of one name in a
// folder keep parts of their own. Long names are shortened to stay a valid name.
QString PartFileName(const QString &fileName, const QByteArray &url);
QString PartInfoPath(const QString &partPath);

bool WritePartInfo(const QString &path, const TPartInfo &info);
std::optional<TPartInfo> ReadPartInfo(const QString &path);

// The ETag, unless it is weak (If-Range compares strongly); then Last-Modified.
// Empty: nothing to resume against safely.
QByteArray ResumeValidator(const QByteArray &etag, const QByteArray &lastModified);

// "bytes FIRST-LAST/TOTAL" (TOTAL may be "*": -1).
struct TContentRange {
    qint64 First = 0;
    qint64 Last = 0;
    qint64 Total = -1;
};
std::optional<TContentRange> ParseContentRange(QByteArrayView value);

// Removes the parts in folder (and their info files) that nobody holds and that
// are older than maxAgeSeconds (< 0: no age limit), lack a readable info file,
// or that `wanted` turns down; and info files without their part.
void SweepParts(const QString &folder, qint64 maxAgeSeconds, const std::function<bool(const TPartInfo &)> &wanted);
