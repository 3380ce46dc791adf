// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// The program's texts are 8-bit in the Windows-1252 code page; Qt's own
// codecs do not know that page without ICU, so it is mapped here.
QString DecodeCp1252(const QByteArray &bytes);
QByteArray EncodeCp1252(const QString &text);

// UTF-8 when the bytes are valid UTF-8, else Windows-1252. Used wherever
// 8-bit text of unknown origin (URLs, titles, file names) is shown or exported.
QString DecodeUtf8OrCp1252(const QByteArray &bytes);
