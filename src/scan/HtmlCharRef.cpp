// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/HtmlCharRef.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

struct TEntity {
    const char *Name; // ends with ";" except for the legacy names
    char32_t First;
    char32_t Second;
};

constexpr TEntity kEntities[] = {
#include "scan/HtmlEntityTable.inc"
};

// Longest name in the table without its ";", and the longest legacy name.
constexpr qsizetype kMaxNameLength = 31;
constexpr qsizetype kMaxLegacyLength = 6;

const TEntity *FindEntity(std::string_view name)
{
    const auto it = std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                                     [](const TEntity &e, std::string_view n) { return std::string_view(e.Name) < n; });
    return it != std::end(kEntities) && std::string_view(it->Name) == name ? it : nullptr;
}

constexpr bool IsAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Numeric references to 0x80-0x9F mean the Windows-1252 characters there.
char32_t FixCodePoint(char32_t c)
{
    static constexpr char16_t kC1[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                         0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0xFFFD;
    if (c >= 0x80 && c <= 0x9F)
        return kC1[c - 0x80];
    return c;
}

} // namespace

void AppendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

qsizetype DecodeCharRef(QByteArrayView text, qsizetype at, bool inAttribute, QByteArray &out)
{
    const qsizetype n = text.size();
    const char *s = text.data();
    const qsizetype i = at + 1;
    if (i < n && s[i] == '#') {
        qsizetype j = i + 1;
        const bool hex = j < n && (s[j] == 'x' || s[j] == 'X');
        if (hex)
            ++j;
        const qsizetype digits = j;
        char32_t code = 0;
        for (; j < n; ++j) {
            const int d = hex ? HexDigitValue(s[j]) : (s[j] >= '0' && s[j] <= '9' ? s[j] - '0' : -1);
            if (d < 0)
                break;
            code = std::min<char32_t>(code * (hex ? 16 : 10) + char32_t(d), 0x110000);
        }
        if (j == digits) {
            out.append(text.sliced(at, j - at));
            return j;
        }
        if (j < n && s[j] == ';')
            ++j;
        AppendUtf8(out, FixCodePoint(code));
        return j;
    }

    qsizetype j = i;
    while (j < n && j - i < kMaxNameLength + 1 && IsAlnum(s[j]))
        ++j;
    const TEntity *found = nullptr;
    qsizetype end = i;
    if (j > i && j < n && s[j] == ';' && j - i <= kMaxNameLength) {
        found = FindEntity(std::string_view(s + i, size_t(j + 1 - i)));
        end = j + 1;
    }
    // The legacy names may stand without ";"; the longest one that fits wins.
    for (qsizetype len = std::min(j - i, kMaxLegacyLength); !found && len >= 2; --len) {
        found = FindEntity(std::string_view(s + i, size_t(len)));
        end = i + len;
    }
    if (!found) {
        out.append('&');
        return i;
    }
    if (inAttribute && s[end - 1] != ';' && end < n && (s[end] == '=' || IsAlnum(s[end]))) {
        out.append(text.sliced(at, end - at));
        return end;
    }
    AppendUtf8(out, found->First);
    if (found->Second)
        AppendUtf8(out, found->Second);
    return end;
}

void AppendDecoded(QByteArrayView text, bool inAttribute, QByteArray &out)
{
    qsizetype i = 0;
    while (i < text.size()) {
        const void *amp = std::memchr(text.data() + i, '&', size_t(text.size() - i));
        if (!amp) {
            out.append(text.sliced(i));
            return;
        }
        const qsizetype at = static_cast<const char *>(amp) - text.data();
        out.append(text.sliced(i, at - i));
        i = DecodeCharRef(text, at, inAttribute, out);
    }
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
