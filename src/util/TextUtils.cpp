// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextUtils.h"

namespace {

constexpr char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

} // namespace

QByteArray ReplaceAll(const QByteArray &s, QByteArrayView oldText, QByteArrayView newText)
{
    if (oldText.isEmpty())
        return s;
    qsizetype hit = s.indexOf(oldText);
    if (hit < 0)
        return s;
    QByteArray out;
    out.reserve(s.size());
    qsizetype from = 0;
    while (hit >= 0) {
        out.append(s.constData() + from, hit - from);
        out.append(newText);
        from = hit + oldText.size();
        hit = s.indexOf(oldText, from);
    }
    out.append(s.constData() + from, s.size() - from);
    return out;
}

QByteArray LeftStr(const QByteArray &s, qsizetype n)
{
    return n <= 0 ? QByteArray() : s.left(n);
}

QByteArray RightStr(const QByteArray &s, qsizetype n)
{
    return n <= 0 ? QByteArray() : s.right(n);
}

bool IsBlank(QByteArrayView s)
{
    for (char c : s) {
        if (c != ' ')
            return false;
    }
    return true;
}

QByteArray TrimRightSpaces(const QByteArray &s)
{
    qsizetype end = s.size();
    while (end > 0 && s[end - 1] == ' ')
        --end;
    return s.left(end);
}

QByteArray TrimSpaces(const QByteArray &s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (end > begin && s[end - 1] == ' ')
        --end;
    while (begin < end && s[begin] == ' ')
        ++begin;
    return s.mid(begin, end - begin);
}

QByteArray StringOfChar(char ch, qsizetype n)
{
    return n <= 0 ? QByteArray() : QByteArray(n, ch);
}

QByteArray PadLeft(const QByteArray &s, qsizetype width, char ch)
{
    if (s.size() > width)
        return LeftStr(s, width);
    QByteArray out = StringOfChar(ch, width - s.size());
    out.append(s);
    return out;
}

bool IsNumber(QByteArrayView s)
{
    for (char c : s) {
        if (!IsDigit(c))
            return false;
    }
    return true;
}

qsizetype PosText(QByteArrayView sub, QByteArrayView s)
{
    if (sub.isEmpty() || sub.size() > s.size())
        return 0;
    const qsizetype last = s.size() - sub.size();
    for (qsizetype i = 0; i <= last; ++i) {
        qsizetype k = 0;
        while (k < sub.size() && LowerAscii(s[i + k]) == LowerAscii(sub[k]))
            ++k;
        if (k == sub.size())
            return i + 1;
    }
    return 0;
}

qsizetype NthPos(QByteArrayView sub, QByteArrayView s, qsizetype n)
{
    if (n <= 0 || sub.isEmpty())
        return 0;
    qsizetype hit = -1;
    for (qsizetype k = 0; k < n; ++k) {
        hit = s.indexOf(sub, hit + 1);
        if (hit < 0)
            return 0;
    }
    return hit + 1;
}

QByteArray GetField(QByteArrayView s, qsizetype index, char sep, const QByteArray &defaultValue)
{
    // Fields sit between the index-th and (index+1)-th separator of sep + s + sep.
    if (index <= 0)
        return defaultValue;
    qsizetype begin = 0; // start of the field in s
    for (qsizetype k = 1; k < index; ++k) {
        const qsizetype next = s.indexOf(sep, begin);
        if (next < 0)
            return defaultValue;
        begin = next + 1;
    }
    qsizetype end = s.indexOf(sep, begin);
    if (end < 0)
        end = s.size();
    return s.sliced(begin, end - begin).toByteArray();
}
