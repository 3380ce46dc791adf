// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QByteArrayView>
#include <QSize>
#include <QString>

// Size of a picture file read from its header only, without decoding the
// pixels; nullopt when the file is not a picture that can be read.
std::optional<QSize> PictureFileSize(const QString &path);
// The same from `head`, the first bytes of the file at path (all of them when
// it has no more than `fileSize`); the file is read only when they do not tell.
std::optional<QSize> PictureFileSize(const QString &path, const QByteArray &head, qint64 fileSize);

// The header parsers for the two formats Qt has no reader for; `head` is the
// start of the file.
std::optional<QSize> PcxHeaderSize(QByteArrayView head);
std::optional<QSize> Jpeg2000HeaderSize(QByteArrayView head);
