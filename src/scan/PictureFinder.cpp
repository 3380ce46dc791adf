// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/PictureFinder.h"

#include <array>
#include <cstring>
#include <utility>

#include "scan/HtmlCharRef.h"
#include "scan/Srcset.h"
#include "thumbs/FileKinds.h"

namespace {

enum class TTagId : quint8 {
    Other,
    A,
    Area,
    Audio,
    Base,
    Embed,
    Frame,
    Iframe,
    Img,
    Input,
    Link,
    Meta,
    Noembed,
    Noframes,
    Object,
    Picture,
    Plaintext,
    Script,
    Source,
    Style,
    Textarea,
    Title,
    Video,
    Xmp,
};

TTagId IdOf(QByteArrayView name)
{
    struct TName {
        const char *Text;
        TTagId Id;
    };
    static constexpr TName kNames[] = {
        {"a", TTagId::A},
        {"area", TTagId::Area},
        {"audio", TTagId::Audio},
        {"base", TTagId::Base},
        {"embed", TTagId::Embed},
        {"frame", TTagId::Frame},
        {"iframe", TTagId::Iframe},
        {"img", TTagId::Img},
        {"input", TTagId::Input},
        {"link", TTagId::Link},
        {"meta", TTagId::Meta},
        {"noembed", TTagId::Noembed},
        {"noframes", TTagId::Noframes},
        {"object", TTagId::Object},
        {"picture", TTagId::Picture},
        {"plaintext", TTagId::Plaintext},
        {"script", TTagId::Script},
        {"source", TTagId::Source},
        {"style", TTagId::Style},
        {"textarea", TTagId::Textarea},
        {"title", TTagId::Title},
        {"video", TTagId::Video},
        {"xmp", TTagId::Xmp},
    };
    if (name.isEmpty() || name.size() > 9)
        return TTagId::Other;
    for (const TName &n : kNames) {
        if (n.Text[0] == name[0] && name == QByteArrayView(n.Text))
            return n.Id;
    }
    return TTagId::Other;
}

constexpr bool IsSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r';
}

constexpr char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

bool EqualsNoCase(QByteArrayView s, QByteArrayView lower)
{
    if (s.size() != lower.size())
        return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (Lower(s[i]) != lower[i])
            return false;
    }
    return true;
}

// True when the space-separated token list holds token (ASCII case ignored).
bool HasToken(QByteArrayView list, QByteArrayView token)
{
    qsizetype i = 0;
    while (i < list.size()) {
        while (i < list.size() && IsSpace(list[i]))
            ++i;
        const qsizetype start = i;
        while (i < list.size() && !IsSpace(list[i]))
            ++i;
        if (i > start && EqualsNoCase(list.sliced(start, i - start), token))
            return true;
    }
    return false;
}

constexpr bool IsSchemeChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

constexpr bool IsCssIdentChar(char c)
{
    return IsSchemeChar(c) || c == '_' || c == '\\' || static_cast<unsigned char>(c) >= 0x80;
}

// A CSS escape at css[i] == '\\'; appends its character, returns the index after it.
qsizetype CssEscape(QByteArrayView css, qsizetype i, QByteArray &out)
{
    ++i;
    if (i >= css.size())
        return i;
    if (HexDigitValue(css[i]) < 0) {
        if (css[i] != '\n' && css[i] != '\r' && css[i] != '\f')
            out.append(css[i]);
        return i + 1;
    }
    char32_t code = 0;
    const qsizetype start = i;
    while (i < css.size() && i - start < 6 && HexDigitValue(css[i]) >= 0)
        code = code * 16 + char32_t(HexDigitValue(css[i++]));
    if (i < css.size() && IsSpace(css[i]))
        ++i;
    AppendUtf8(out, code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ? 0xFFFD : code);
    return i;
}

// Cuts a UTF-8 sequence that the length limit left unfinished.
void DropCutSequence(QByteArray &text)
{
    qsizetype lead = text.size();
    while (lead > 0 && text.size() - lead < 4 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return;
    const auto b = static_cast<unsigned char>(text[lead - 1]);
    const qsizetype need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (text.size() - (lead - 1) < need)
        text.truncate(lead - 1);
}

} // namespace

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

TPictureFinder::TPictureFinder(QByteArrayView pageUrl, QByteArrayView exts, int level, const TExtractOptions &options)
    : FPageUrl(pageUrl.toByteArray()), FBase(FPageUrl), FLevel(level), FOptions(options)
{
    if (exts.isEmpty()) {
        FExts = kDefaultAcceptedExts;
    } else {
        if (exts.front() != ';')
            FExts += ';';
        FExts += exts;
        if (exts.back() != ';')
            FExts += ';';
    }
}

QByteArray TPictureFinder::Absolute(QByteArrayView value) const
{
    // As a URL parser takes an attribute: controls and spaces around it cut,
    // tabs and line breaks inside it dropped.
    const char *v = value.data();
    qsizetype b = 0;
    qsizetype e = value.size();
    while (b < e && static_cast<unsigned char>(v[b]) <= 0x20)
        ++b;
    while (e > b && static_cast<unsigned char>(v[e - 1]) <= 0x20)
        --e;
    if (b == e)
        return {};
    QByteArray url(v + b, e - b);
    if (std::memchr(v + b, '\t', size_t(e - b)) || std::memchr(v + b, '\n', size_t(e - b)) ||
        std::memchr(v + b, '\r', size_t(e - b))) {
        url.removeIf([](char c) { return c == '\t' || c == '\n' || c == '\r'; });
    }
    // Nothing, or a place in this very page.
    if (url.isEmpty() || url.front() == '#')
        return {};

    const char *u = url.constData();
    qsizetype k = 0;
    while (k < url.size() && IsSchemeChar(u[k]))
        ++k;
    const bool alphaStart = Lower(u[0]) >= 'a' && Lower(u[0]) <= 'z';
    if (alphaStart && k < url.size() && u[k] == ':') {
        const QByteArray scheme = url.first(k).toLower();
        if (scheme != "http" && scheme != "https")
            return {}; // mailto:, javascript:, data:, tel:, blob:, ...
        if (!url.sliced(k + 1).startsWith("//")) {
            // "http:pic.jpg" is relative to a base of the same scheme.
            const QByteArray baseScheme = FBase.left(FBase.indexOf(':')).toLower();
            QByteArray rest = url.sliced(k + 1);
            if (scheme == baseScheme) {
                url = rest;
                if (url.isEmpty())
                    return {};
            } else {
                while (rest.startsWith('/'))
                    rest.remove(0, 1);
                url = scheme + "://" + rest;
            }
        }
    }
    return ResolveUrl(FBase, url);
}

bool TPictureFinder::IsAcceptedFile(const QByteArray &url) const
{
    return IsAcceptedExt(SplitUrl(url).Extension, FExts);
}

bool TPictureFinder::Full() const
{
    return FOut.PageLinks.size() + FOut.FileLinks.size() >= kMaxLinksPerPage;
}

void TPictureFinder::AddPage(const QByteArray &url)
{
    if (!Full())
        AddUniqueLink(&FOut.PageLinks, url, FLevel);
}

void TPictureFinder::AddFile(const QByteArray &url)
{
    if (!Full())
        AddUniqueLink(&FOut.FileLinks, url, FLevel);
}

void TPictureFinder::AnchorLink(QByteArrayView value)
{
    const QByteArray url = Absolute(value);
    if (url.isEmpty())
        return;
    const TUrlParts parts = SplitUrl(url);
    if (parts.Extension.isEmpty() || IsPageExtension(parts.Extension))
        AddPage(url);
    else if (IsAcceptedExt(parts.Extension, FExts))
        AddFile(url);
}

void TPictureFinder::FrameLink(QByteArrayView value)
{
    const QByteArray url = Absolute(value);
    if (url.isEmpty())
        return;
    const QByteArray ext = SplitUrl(url).Extension;
    if (ext.isEmpty() || IsPageExtension(ext))
        AddPage(url);
}

void TPictureFinder::FileLink(QByteArrayView value)
{
    const QByteArray url = Absolute(value);
    if (!url.isEmpty() && IsAcceptedFile(url))
        AddFile(url);
}

void TPictureFinder::PictureSrc(QByteArrayView value, int rank)
{
    QByteArray url = Absolute(value);
    if (url.isEmpty() || !IsAcceptedFile(url))
        return;
    if (FOptions.AllSizes) {
        AddFile(url);
    } else if (rank > FPicture.SrcRank) {
        FPicture.SrcRank = rank;
        FPicture.SrcUrl = std::move(url);
    }
}

void TPictureFinder::PictureSrcset(QByteArrayView value)
{
    for (const TSrcsetCandidate &c : ParseSrcset(value)) {
        if (Full())
            return;
        QByteArray url = Absolute(c.Url);
        if (url.isEmpty() || !IsAcceptedFile(url))
            continue;
        if (FOptions.AllSizes) {
            AddFile(url);
        } else if (c.Width > 0) {
            if (c.Width > FPicture.Width) {
                FPicture.Width = c.Width;
                FPicture.WidthUrl = std::move(url);
            }
        } else {
            const double density = c.Density > 0 ? c.Density : 1.0;
            if (density > FPicture.Density) {
                FPicture.Density = density;
                FPicture.DensityUrl = std::move(url);
            }
        }
    }
}

void TPictureFinder::ClosePicture()
{
    // The widest candidate, else the densest, else the best single address.
    if (!FPicture.WidthUrl.isEmpty())
        AddFile(FPicture.WidthUrl);
    else if (!FPicture.DensityUrl.isEmpty())
        AddFile(FPicture.DensityUrl);
    else if (!FPicture.SrcUrl.isEmpty())
        AddFile(FPicture.SrcUrl);
    FPicture = TPicture();
}

void TPictureFinder::Image(const THtmlTag &tag)
{
    // Lazy loaders swap their attribute into src (or srcset) once the picture
    // comes into view, so it beats src, which then holds a placeholder; the
    // explicitly larger versions beat both.
    for (const THtmlAttribute &a : *tag.Attributes) {
        const QByteArrayView n = a.Name;
        if (n == "src")
            PictureSrc(a.Value, 0);
        else if (n == "srcset" || n == "data-srcset" || n == "data-lazy-srcset")
            PictureSrcset(a.Value);
        else if (n == "data-src" || n == "data-lazy-src" || n == "data-original")
            PictureSrc(a.Value, 1);
        else if (n == "data-hi-res-src" || n == "data-full-src")
            PictureSrc(a.Value, 2);
    }
    ClosePicture();
}

void TPictureFinder::Source(const THtmlTag &tag)
{
    if (!FPicture.Open) {
        FileLink(tag.Value("src")); // a video's or an audio's
        return;
    }
    for (const THtmlAttribute &a : *tag.Attributes) {
        const QByteArrayView n = a.Name;
        if (n == "srcset" || n == "data-srcset" || n == "data-lazy-srcset")
            PictureSrcset(a.Value);
        else if (n == "src")
            PictureSrc(a.Value, 0);
        else if (n == "data-src" || n == "data-lazy-src")
            PictureSrc(a.Value, 1);
    }
}

void TPictureFinder::Link(const THtmlTag &tag)
{
    const QByteArrayView rel = tag.Value("rel");
    if (HasToken(rel, "image_src"))
        FileLink(tag.Value("href"));
    if (HasToken(rel, "preload") && EqualsNoCase(tag.Value("as"), "image")) {
        TPicture open = std::exchange(FPicture, TPicture());
        PictureSrcset(tag.Value("imagesrcset"));
        PictureSrc(tag.Value("href"), 0);
        ClosePicture();
        FPicture = std::move(open);
    }
}

void TPictureFinder::Meta(const THtmlTag &tag)
{
    static constexpr const char *kKeys[] = {"og:image", "og:image:url", "og:image:secure_url", "twitter:image",
                                            "twitter:image:src"};
    for (const char *attribute : {"property", "name"}) {
        const QByteArrayView key = tag.Value(attribute);
        for (const char *k : kKeys) {
            if (EqualsNoCase(key, k)) {
                FileLink(tag.Value("content"));
                return;
            }
        }
    }
}

void TPictureFinder::CssUrls(QByteArrayView css)
{
    const qsizetype n = css.size();
    qsizetype i = 0;
    QByteArray value;
    while (i < n) {
        const char c = css[i];
        if (c == '/' && i + 1 < n && css[i + 1] == '*') {
            const qsizetype end = css.indexOf("*/", i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        if (Lower(c) != 'u' || n - i < 4 || Lower(css[i + 1]) != 'r' || Lower(css[i + 2]) != 'l' || css[i + 3] != '(' ||
            (i > 0 && IsCssIdentChar(css[i - 1]))) {
            ++i;
            continue;
        }
        qsizetype j = i + 4;
        while (j < n && IsSpace(css[j]))
            ++j;
        value.clear();
        if (j < n && (css[j] == '"' || css[j] == '\'')) {
            const char quote = css[j++];
            while (j < n && css[j] != quote && css[j] != '\n') {
                if (css[j] == '\\')
                    j = CssEscape(css, j, value);
                else
                    value.append(css[j++]);
            }
            if (j < n && css[j] == quote)
                ++j;
        } else {
            while (j < n && css[j] != ')' && !IsSpace(css[j]) && css[j] != '"' && css[j] != '\'') {
                if (css[j] == '\\')
                    j = CssEscape(css, j, value);
                else
                    value.append(css[j++]);
            }
        }
        if (!value.isEmpty())
            FileLink(value);
        i = j;
    }
}

THtmlContent TPictureFinder::StartTag(const THtmlTag &tag)
{
    if (const QByteArrayView style = tag.Value("style"); !style.isEmpty())
        CssUrls(style);
    switch (IdOf(tag.Name)) {
    case TTagId::A:
    case TTagId::Area:
        AnchorLink(tag.Value("href"));
        break;
    case TTagId::Frame:
        FrameLink(tag.Value("src"));
        break;
    case TTagId::Iframe:
        FrameLink(tag.Value("src"));
        return {THtmlState::RawText, false};
    case TTagId::Img:
        Image(tag);
        break;
    case TTagId::Picture:
        ClosePicture();
        FPicture.Open = true;
        break;
    case TTagId::Source:
        Source(tag);
        break;
    case TTagId::Video:
        FileLink(tag.Value("src"));
        FileLink(tag.Value("poster"));
        break;
    case TTagId::Audio:
    case TTagId::Embed:
        FileLink(tag.Value("src"));
        break;
    case TTagId::Object:
        FileLink(tag.Value("data"));
        break;
    case TTagId::Input:
        if (EqualsNoCase(tag.Value("type"), "image"))
            FileLink(tag.Value("src"));
        break;
    case TTagId::Link:
        Link(tag);
        break;
    case TTagId::Meta:
        Meta(tag);
        break;
    case TTagId::Base:
        // Only the first base with an address counts, for the links after it.
        if (!FBaseSeen && tag.Find("href")) {
            FBaseSeen = true;
            if (QByteArray base = Absolute(tag.Value("href")); !base.isEmpty())
                FBase = std::move(base);
        }
        break;
    case TTagId::Title:
        if (FTitleSeen)
            return {THtmlState::RcData, false};
        FTitleSeen = true;
        FCollect = TCollect::Title;
        return {THtmlState::RcData, true};
    case TTagId::Textarea:
        return {THtmlState::RcData, false};
    case TTagId::Style:
        FCollect = TCollect::Style;
        FStyle.clear();
        return {THtmlState::RawText, true};
    case TTagId::Script:
        return {THtmlState::ScriptData, false};
    case TTagId::Xmp:
    case TTagId::Noembed:
    case TTagId::Noframes:
        return {THtmlState::RawText, false};
    case TTagId::Plaintext:
        return {THtmlState::PlainText, false};
    case TTagId::Other:
        break;
    }
    return {};
}

void TPictureFinder::EndTag(QByteArrayView name)
{
    if (FCollect == TCollect::Style && name == "style") {
        CssUrls(FStyle);
        FStyle.clear();
        FCollect = TCollect::None;
    } else if (FCollect == TCollect::Title && name == "title") {
        FCollect = TCollect::None;
    } else if (FPicture.Open && name == "picture") {
        ClosePicture();
    }
}

void TPictureFinder::Text(QByteArrayView text)
{
    if (FCollect == TCollect::Style) {
        FStyle.append(text);
        return;
    }
    if (FCollect != TCollect::Title)
        return;
    // Runs of whitespace become one space; none at the ends.
    for (const char c : text) {
        if (FOut.Title.size() >= kMaxTitleLength)
            return;
        if (IsSpace(c)) {
            FTitleSpace = !FOut.Title.isEmpty();
            continue;
        }
        if (FTitleSpace) {
            FOut.Title.append(' ');
            FTitleSpace = false;
            if (FOut.Title.size() >= kMaxTitleLength)
                return;
        }
        FOut.Title.append(c);
    }
}

TExtractResult TPictureFinder::Finish()
{
    if (FCollect == TCollect::Style)
        CssUrls(FStyle);
    FCollect = TCollect::None;
    FStyle.clear();
    ClosePicture();
    if (FOut.Title.size() >= kMaxTitleLength) {
        DropCutSequence(FOut.Title);
        while (FOut.Title.endsWith(' '))
            FOut.Title.chop(1);
    }
    return std::move(FOut);
}
