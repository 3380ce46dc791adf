// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/Srcset.h"

#include <limits>

#include <QByteArray>

namespace {

constexpr bool IsSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r';
}

constexpr bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A valid non-negative integer: digits only. Large values saturate.
bool ParseInteger(QByteArrayView s, qint64 &value)
{
    if (s.isEmpty())
        return false;
    value = 0;
    for (char c : s) {
        if (!IsDigit(c))
            return false;
        constexpr qint64 kMax = std::numeric_limits<qint64>::max();
        value = value > (kMax - 9) / 10 ? kMax : value * 10 + (c - '0');
    }
    return true;
}

// A valid floating-point number: -?(\d+|\d*\.\d+)([eE][+-]?\d+)?
bool ParseFloat(QByteArrayView s, double &value)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && s[i] == '-')
        ++i;
    const qsizetype intStart = i;
    while (i < n && IsDigit(s[i]))
        ++i;
    bool digits = i > intStart;
    if (i < n && s[i] == '.') {
        const qsizetype fracStart = ++i;
        while (i < n && IsDigit(s[i]))
            ++i;
        if (i == fracStart)
            return false;
        digits = true;
    }
    if (!digits)
        return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '-' || s[i] == '+'))
            ++i;
        const qsizetype expStart = i;
        while (i < n && IsDigit(s[i]))
            ++i;
        if (i == expStart)
            return false;
    }
    if (i != n)
        return false;
    bool ok = false;
    value = s.toByteArray().toDouble(&ok);
    return ok;
}

// Fills candidate from its descriptors; false when they make it invalid.
bool ApplyDescriptors(const std::vector<QByteArrayView> &descriptors, TSrcsetCandidate &candidate)
{
    bool width = false, density = false, height = false;
    for (QByteArrayView d : descriptors) {
        const char last = d.back();
        const QByteArrayView number = d.chopped(1);
        if (last == 'w') {
            qint64 w = 0;
            if (width || density || !ParseInteger(number, w) || w == 0)
                return false;
            width = true;
            candidate.Width = w;
        } else if (last == 'x') {
            double x = 0;
            if (width || density || height || !ParseFloat(number, x) || x < 0)
                return false;
            density = true;
            candidate.Density = x;
        } else if (last == 'h') {
            qint64 h = 0;
            if (height || density || !ParseInteger(number, h) || h == 0)
                return false;
            height = true;
        } else {
            return false;
        }
    }
    return !height || width;
}

} // namespace

std::vector<TSrcsetCandidate> ParseSrcset(QByteArrayView value)
{
    std::vector<TSrcsetCandidate> out;
    std::vector<QByteArrayView> descriptors;
    const char *const v = value.data();
    const qsizetype n = value.size();
    qsizetype i = 0;
    for (;;) {
        while (i < n && (IsSpace(v[i]) || v[i] == ','))
            ++i;
        if (i >= n)
            return out;
        const qsizetype urlStart = i;
        while (i < n && !IsSpace(v[i]))
            ++i;
        QByteArrayView url = value.sliced(urlStart, i - urlStart);
        descriptors.clear();
        if (url.endsWith(',')) {
            while (url.endsWith(','))
                url.chop(1);
        } else {
            // Descriptors up to a comma outside parentheses, or the end.
            while (i < n && IsSpace(v[i]))
                ++i;
            qsizetype start = i;
            bool inParens = false;
            for (;; ++i) {
                if (i >= n) {
                    if (i > start)
                        descriptors.push_back(value.sliced(start, i - start));
                    break;
                }
                const char c = v[i];
                if (inParens) {
                    inParens = c != ')';
                } else if (IsSpace(c)) {
                    if (i > start)
                        descriptors.push_back(value.sliced(start, i - start));
                    start = i + 1;
                } else if (c == ',') {
                    if (i > start)
                        descriptors.push_back(value.sliced(start, i - start));
                    ++i;
                    break;
                } else if (c == '(') {
                    inParens = true;
                }
            }
        }
        TSrcsetCandidate candidate;
        candidate.Url = url;
        if (!url.isEmpty() && ApplyDescriptors(descriptors, candidate))
            out.push_back(candidate);
    }
}
