// SPDX-License-Identifier: GPL-3.0-or-later
// Differential fuzzer: the fast single-pass ExtractLinks must give exactly what
// a plain character-by-character scanner with text buffers gives, and the hash
// index of the link list must keep the same links as a linear search would.
// Input: "<page url>\0<page text>", or the page text alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QByteArray>

#include "scan/LinkExtract.h"

namespace {

struct TLinear {
    std::vector<QByteArray> Urls;
    std::vector<QByteArray> Lower;
};

struct TReference {
    QByteArray Title;
    TLinear Pages;
    TLinear Files;
};

// The duplicate test as a plain scan over the whole list.
void AddLinear(TLinear &list, const QByteArray &url)
{
    if (url.isEmpty())
        return;
    const QByteArray low = url.toLower();
    for (const QByteArray &have : list.Lower) {
        if (have == low)
            return;
    }
    list.Urls.push_back(url);
    list.Lower.push_back(low);
}

QByteArray TrimSpaces(QByteArray s)
{
    while (s.startsWith(' '))
        s.remove(0, 1);
    while (s.endsWith(' '))
        s.chop(1);
    return s;
}

QByteArray ReferenceAttribute(const QByteArray &tag, const QByteArray &name)
{
    const qsizetype at = tag.toLower().indexOf(name.toLower());
    if (at < 0)
        return {};
    bool inValue = false;
    char endChar = 0;
    QByteArray value;
    for (qsizetype i = at + name.size(); i < tag.size(); ++i) {
        const char c = tag[i];
        if (!inValue) {
            inValue = c == '=';
            continue;
        }
        if (endChar == 0) {
            if (c == ' ')
                continue;
            if (c == '"' || c == '\'') {
                endChar = c;
            } else {
                endChar = '>';
                value += c;
            }
            continue;
        }
        if (c == endChar)
            break;
        value += c;
    }
    return TrimSpaces(value);
}

bool IsPageExt(const QByteArray &e)
{
    for (const char *p : {".html", ".htm", ".shtm", ".shtml", ".php", ".asp", ".php3", ".xml"}) {
        if (e == p)
            return true;
    }
    return false;
}

TReference Reference(const QByteArray &page, const QByteArray &pageUrl, QByteArray exts)
{
    if (exts.isEmpty()) {
        exts = kFallbackAcceptedExts;
    } else {
        if (!exts.startsWith(';'))
            exts.prepend(';');
        if (!exts.endsWith(';'))
            exts.append(';');
    }
    TReference ref;
    auto apply = [&](int kind, const QByteArray &v) { // 0 anchor, 1 frame, 2 object
        const QByteArray u = ResolveUrl(pageUrl, v);
        const TUrlParts parts = SplitUrl(u);
        const bool isPage = parts.Extension.isEmpty() || IsPageExt(parts.Extension);
        if (kind == 0) {
            if (isPage)
                AddLinear(ref.Pages, u);
            else if (!parts.Document.toLower().startsWith("mailto:") && IsAcceptedExt(parts.Extension, exts))
                AddLinear(ref.Files, u);
        } else if (kind == 1) {
            if (isPage)
                AddLinear(ref.Pages, u);
        } else if (IsAcceptedExt(parts.Extension, exts)) {
            AddLinear(ref.Files, u);
        }
    };

    QByteArray pending, tag;
    bool inTag = false, inDouble = false, inSingle = false;
    for (qsizetype i = 0; i < page.size(); ++i) {
        char c = page[i];
        if (!inTag && c == '<' && page.mid(i + 1, 3) == "!--") {
            const qsizetype close = page.indexOf("-->", i + 2);
            i = close < 0 ? page.size() : close + 2;
            pending.clear();
            continue;
        }
        if (c == '\n')
            continue;
        if (c == '\r')
            c = ' ';
        pending += c;
        if (c == '<')
            inTag = true;
        if (!inTag)
            continue;
        if (inDouble || inSingle) {
            tag += c;
            if (c == '"')
                inDouble = false;
            if (c == '\'')
                inSingle = false;
            continue;
        }
        tag += c;
        if (c == '"') {
            inDouble = true;
            continue;
        }
        if (c == '\'') {
            inSingle = true;
            continue;
        }
        if (c != '>')
            continue;
        const QByteArray low = tag.toLower();
        if (low.startsWith("<a "))
            apply(0, ReferenceAttribute(tag, "HREF"));
        else if (low.startsWith("<frame "))
            apply(1, ReferenceAttribute(tag, "SRC"));
        else if (low.startsWith("<img ") || low.startsWith("<embed "))
            apply(2, ReferenceAttribute(tag, "SRC"));
        else if (low == "</title>")
            ref.Title = TrimSpaces(pending.chopped(8));
        tag.clear();
        pending.clear();
        inTag = false;
    }
    return ref;
}

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void Compare(const TLinkList &list, const TLinear &linear, int level)
{
    const std::vector<QByteArray> &expected = linear.Urls;
    Check(list.size() == expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        Check(list[i].Url == expected[i]);
        Check(list[i].Level == level + 1);
        Check(list.Contains(expected[i].toUpper()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray pageUrl = "http://www.example.org:8080/gallery/index.html";
    QByteArray page = input;
    const qsizetype nul = input.indexOf('\0');
    if (nul >= 0) {
        pageUrl = input.left(nul);
        page = input.mid(nul + 1);
    }
    const int level = int(size % 3);
    for (const char *exts : {kDefaultAcceptedExts, "", "png;htm"}) {
        const TExtractResult got = ExtractLinks(page, pageUrl, exts, level);
        const TReference want = Reference(page, pageUrl, exts);
        Check(got.Title == want.Title);
        Compare(got.PageLinks, want.Pages, level);
        Compare(got.FileLinks, want.Files, level);
    }
    return 0;
}
