// SPDX-License-Identifier: GPL-3.0-or-later
#include "LinkExtract.h"

#include <array>
#include <cstring>

namespace {

constexpr char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

bool StartsWithNoCase(QByteArrayView s, QByteArrayView lowerPrefix)
{
    if (s.size() < lowerPrefix.size())
        return false;
    for (qsizetype i = 0; i < lowerPrefix.size(); ++i) {
        if (LowerAscii(s[i]) != lowerPrefix[i])
            return false;
    }
    return true;
}

bool EqualsNoCase(QByteArrayView s, QByteArrayView lower)
{
    return s.size() == lower.size() && StartsWithNoCase(s, lower);
}

qsizetype IndexOfNoCase(QByteArrayView s, QByteArrayView name)
{
    if (name.isEmpty())
        return 0;
    const char first = LowerAscii(name[0]);
    const qsizetype last = s.size() - name.size();
    for (qsizetype i = 0; i <= last; ++i) {
        if (LowerAscii(s[i]) != first)
            continue;
        qsizetype k = 1;
        while (k < name.size() && LowerAscii(s[i + k]) == LowerAscii(name[k]))
            ++k;
        if (k == name.size())
            return i;
    }
    return -1;
}

QByteArrayView TrimSpaceView(QByteArrayView s)
{
    while (!s.isEmpty() && s.front() == ' ')
        s = s.sliced(1);
    while (!s.isEmpty() && s.back() == ' ')
        s.chop(1);
    return s;
}

// Carriage returns read as spaces, line feeds do not exist for the scanner.
void AppendCleaned(QByteArray &out, QByteArrayView raw)
{
    for (char c : raw) {
        if (c == '\n')
            continue;
        out.append(c == '\r' ? ' ' : c);
    }
}

enum class TTagKind { Anchor, Frame, Object };

class TExtractor {
public:
    TExtractor(QByteArrayView pageUrl, QByteArrayView exts, int level, TExtractResult &out)
        : FPageUrl(pageUrl), FLevel(level), FOut(out)
    {
        if (exts.isEmpty()) {
            FExts = kFallbackAcceptedExts;
        } else {
            if (exts.front() != ';')
                FExts += ';';
            FExts += exts;
            if (exts.back() != ';')
                FExts += ';';
        }
    }

    void Run(QByteArrayView page)
    {
        const char *const data = page.data();
        const qsizetype n = page.size();
        qsizetype pendingStart = 0; // pending text = page[pendingStart, tag start) + the tag
        qsizetype i = 0;
        while (i < n) {
            const void *lt = std::memchr(data + i, '<', size_t(n - i));
            if (!lt)
                break;
            const qsizetype tagStart = static_cast<const char *>(lt) - data;

            // A comment is passed over whole, up to its "-->" (or the end).
            if (n - tagStart >= 4 && std::memcmp(data + tagStart + 1, "!--", 3) == 0) {
                // "<!-->" and "<!--->" close at once, as in browsers.
                const qsizetype close = page.indexOf("-->", tagStart + 2);
                i = close < 0 ? n : close + 3;
                pendingStart = i;
                continue;
            }

            // Inside a tag: quoted runs may hold ">"; one quote kind ends only its own run.
            qsizetype j = tagStart + 1;
            bool ended = false;
            while (j < n) {
                const char c = data[j];
                if (c == '"' || c == '\'') {
                    const void *q = std::memchr(data + j + 1, c, size_t(n - j - 1));
                    if (!q) {
                        j = n;
                        break;
                    }
                    j = static_cast<const char *>(q) - data + 1;
                    continue;
                }
                ++j;
                if (c == '>') {
                    ended = true;
                    break;
                }
            }
            if (!ended)
                break; // an unfinished tag at the end has no effect
            EndTag(page, pendingStart, tagStart, j);
            pendingStart = j;
            i = j;
        }
    }

private:
    void EndTag(QByteArrayView page, qsizetype pendingStart, qsizetype tagStart, qsizetype tagEnd)
    {
        QByteArrayView tag = page.sliced(tagStart, tagEnd - tagStart);
        // Only tags with a CR or LF in them need a cleaned copy.
        if (std::memchr(tag.data(), '\r', size_t(tag.size())) || std::memchr(tag.data(), '\n', size_t(tag.size()))) {
            FTagBuf.clear();
            AppendCleaned(FTagBuf, tag);
            tag = FTagBuf;
        }
        if (tag.size() < 3)
            return;
        switch (LowerAscii(tag[1])) {
        case 'a':
            if (tag[2] == ' ')
                Apply(TTagKind::Anchor, GetAttributeValue(tag, "HREF"));
            return;
        case 'f':
            if (StartsWithNoCase(tag, "<frame "))
                Apply(TTagKind::Frame, GetAttributeValue(tag, "SRC"));
            return;
        case 'i':
            if (StartsWithNoCase(tag, "<img "))
                Apply(TTagKind::Object, GetAttributeValue(tag, "SRC"));
            return;
        case 'e':
            if (StartsWithNoCase(tag, "<embed "))
                Apply(TTagKind::Object, GetAttributeValue(tag, "SRC"));
            return;
        case '/':
            if (EqualsNoCase(tag, "</title>")) {
                QByteArray title;
                AppendCleaned(title, page.sliced(pendingStart, tagStart - pendingStart));
                FOut.Title = TrimSpaceView(title).toByteArray();
            }
            return;
        default:
            return;
        }
    }

    void Apply(TTagKind kind, const QByteArray &value)
    {
        if (FOut.PageLinks.size() + FOut.FileLinks.size() >= kMaxLinksPerPage)
            return;
        QByteArray url = ResolveUrl(FPageUrl, value);
        const TUrlParts parts = SplitUrl(url);
        const QByteArrayView ext = parts.Extension;
        const bool page = ext.isEmpty() || IsPageExtension(ext);
        switch (kind) {
        case TTagKind::Anchor:
            if (page)
                AddUniqueLink(&FOut.PageLinks, url, FLevel);
            else if (!StartsWithNoCase(parts.Document, "mailto:") && IsAcceptedExt(ext, FExts))
                AddUniqueLink(&FOut.FileLinks, url, FLevel);
            return;
        case TTagKind::Frame:
            if (page)
                AddUniqueLink(&FOut.PageLinks, url, FLevel);
            return;
        case TTagKind::Object:
            if (IsAcceptedExt(ext, FExts))
                AddUniqueLink(&FOut.FileLinks, url, FLevel);
            return;
        }
    }

    QByteArrayView FPageUrl;
    QByteArray FExts;
    int FLevel;
    TExtractResult &FOut;
    QByteArray FTagBuf;
};

} // namespace

TExtractResult ExtractLinks(QByteArrayView page, QByteArrayView pageUrl, QByteArrayView exts, int level)
{
    TExtractResult result;
    TExtractor(pageUrl, exts, level, result).Run(page);
    return result;
}

QByteArray GetAttributeValue(QByteArrayView tag, QByteArrayView name)
{
    const qsizetype at = IndexOfNoCase(tag, name);
    if (at < 0)
        return {};
    qsizetype i = at + name.size();
    while (i < tag.size() && tag[i] != '=')
        ++i;
    ++i; // past "="
    // Up to the first non-space character after "=", which picks the end:
    // a quote ends at its twin, anything else (itself part of the value) at ">".
    while (i < tag.size() && tag[i] == ' ')
        ++i;
    if (i >= tag.size())
        return {};
    qsizetype start = i;
    char endChar = '>';
    if (tag[i] == '"' || tag[i] == '\'') {
        endChar = tag[i];
        start = i + 1;
    }
    i = start == i ? i + 1 : start;
    while (i < tag.size() && tag[i] != endChar)
        ++i;
    return TrimSpaceView(tag.sliced(start, i - start)).toByteArray();
}

bool IsPageExtension(QByteArrayView ext)
{
    // Exact, letter case included.
    static constexpr std::array<const char *, 8> kPageExts = {".html", ".htm", ".shtm", ".shtml",
                                                              ".php",  ".asp", ".php3", ".xml"};
    for (const char *p : kPageExts) {
        if (ext == QByteArrayView(p))
            return true;
    }
    return false;
}
