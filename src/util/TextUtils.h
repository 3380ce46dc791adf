// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// String helpers on 8-bit text shared across the program. Positions count from
// 1 (0 means "not found"); a space is byte 32 only; lower-casing folds A-Z only.

// Replaces every occurrence of oldText, scanning left to right and resuming
// behind each replacement, so replacements never overlap. An empty oldText
// replaces nothing.
QByteArray ReplaceAll(const QByteArray &s, QByteArrayView oldText, QByteArrayView newText);

QByteArray LeftStr(const QByteArray &s, qsizetype n);  // empty when n <= 0
QByteArray RightStr(const QByteArray &s, qsizetype n); // empty when n <= 0

bool IsBlank(QByteArrayView s); // only spaces, or empty
QByteArray TrimRightSpaces(const QByteArray &s);
QByteArray TrimSpaces(const QByteArray &s);
QByteArray StringOfChar(char ch, qsizetype n);

// Right-aligns s in width characters filled with ch; a longer s is cut to its
// first width characters.
QByteArray PadLeft(const QByteArray &s, qsizetype width, char ch);

constexpr bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool IsNumber(QByteArrayView s); // only digits, or empty

// Position of sub in s, ASCII letter case ignored; 0 when absent or sub is empty.
qsizetype PosText(QByteArrayView sub, QByteArrayView s);

// Position of the n-th occurrence of sub in s, overlapping occurrences counted;
// 0 when n <= 0, sub is empty or there are fewer than n.
qsizetype NthPos(QByteArrayView sub, QByteArrayView s, qsizetype n);

// The index-th field (from 1) of s split at sep; empty fields count.
// defaultValue when there is no such field.
QByteArray GetField(QByteArrayView s, qsizetype index, char sep, const QByteArray &defaultValue = {});

// Lines of a text file: CR LF, LF and CR each end a line; a line end at the
// very end adds no empty line. Works on QByteArray and QString alike.
template <typename TText>
QList<TText> SplitLines(const TText &text)
{
    QList<TText> lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}
