// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Character references of HTML text and attribute values, written as UTF-8.

// Decodes the reference that starts at text[at] == '&' and appends it to out
// (or the characters as they stand when they are no reference); returns the
// index after what was consumed. In attribute values a named reference
// without ";" that is followed by "=" or a letter or digit stays as written.
qsizetype DecodeCharRef(QByteArrayView text, qsizetype at, bool inAttribute, QByteArray &out);

// Appends text with its references decoded.
void AppendDecoded(QByteArrayView text, bool inAttribute, QByteArray &out);

void AppendUtf8(QByteArray &out, char32_t codePoint);

// 0-15 for a hexadecimal digit, else -1.
int HexDigitValue(char c);
