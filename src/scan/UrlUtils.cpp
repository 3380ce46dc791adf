// SPDX-License-Identifier: GPL-3.0-or-later
#include "UrlUtils.h"

#include <algorithm>
#include <cstring>

namespace {

// Folds only ASCII 'A'..'Z'; bytes of 0x80 and above pass through unchanged, so UTF-8 and
// Windows-1252 letters keep their case.
constexpr char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

bool StartsWithNoCase(QByteArrayView s, QByteArrayView prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (LowerAscii(s[i]) != LowerAscii(prefix[i]))
            return false;
    }
    return true;
}

// Protocol and authority of a URL, "://" separated; the authority ends at the
// first "/" (the splitting rule) or, for resolving, also at "?" and "#".
struct TAuthority {
    bool HasProtocol = false;
    QByteArrayView Protocol;
    QByteArrayView Authority; // user information and port still in
    qsizetype RestStart = 0;  // index in the URL where the path begins
};

// Splits at the first "://"; without one HasProtocol stays false and RestStart 0, so the whole URL
// is the rest. The authority runs until any byte of enders or the end.
TAuthority FindAuthority(QByteArrayView url, QByteArrayView enders)
{
    TAuthority a;
    const qsizetype sep = url.indexOf("://");
    if (sep < 0)
        return a;
    a.HasProtocol = true;
    a.Protocol = url.first(sep);
    const qsizetype start = sep + 3;
    qsizetype end = start;
    while (end < url.size() && !enders.contains(url[end]))
        ++end;
    a.Authority = url.sliced(start, end - start);
    a.RestStart = end;
    return a;
}

QByteArrayView WithoutUserInfo(QByteArrayView authority)
{
    // The last '@' counts, so "a@b@host" still yields "host".
    const qsizetype at = authority.lastIndexOf('@');
    return at < 0 ? authority : authority.sliced(at + 1);
}

// 64-bit hash of the URL with A-Z folded to a-z, eight bytes at a time.
quint64 FoldedHash(QByteArrayView s)
{
    constexpr quint64 kOnes = 0x0101010101010101ULL;
    constexpr quint64 kHigh = 0x8080808080808080ULL;
    constexpr quint64 kMul = 0x9E3779B97F4A7C15ULL;
    // Works on eight bytes at once. Each byte's low seven bits plus a per-byte offset stays below
    // 0x100, so no carry reaches the next byte. For 'Q' (0x51), geA gets its high bit and gtZ does
    // not, so upper is 0x80; shifted right by 2 this becomes 0x20, and the OR gives 'q' (0x71).
    auto fold = [](quint64 w) {
        // Per byte: high bit set where the byte is 'A'..'Z'; then add 0x20 there.
        const quint64 low7 = w & ~kHigh;
        const quint64 geA = low7 + (0x80 - 'A') * kOnes;
        const quint64 gtZ = low7 + (0x7F - 'Z') * kOnes;
        // The & ~w term drops bytes that already had the high bit set, since their low seven bits
        // alone could look like a letter.
        const quint64 upper = (geA ^ gtZ) & ~w & kHigh;
        return w | (upper >> 2);
    };
    auto mix = [](quint64 h) {
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDULL;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ULL;
        h ^= h >> 33;
        return h;
    };
    quint64 h = quint64(s.size()) * kMul;
    const char *p = s.data();
    qsizetype n = s.size();
    for (; n >= 8; n -= 8, p += 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        h = (h ^ fold(w)) * kMul;
        h ^= h >> 29;
    }
    // The tail of fewer than eight bytes is zero-padded. The length mixed into h at the start
    // keeps "ab" apart from "ab\0".
    if (n > 0) {
        quint64 w = 0;
        std::memcpy(&w, p, size_t(n));
        h = (h ^ fold(w)) * kMul;
    }
    return mix(h);
}

bool EqualNoCase(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

} // namespace

// The start slot is the top bits of the hash (hash >> FShift). Probing wraps with the mask and
// always ends, because Grow keeps the table at most half full.
std::size_t TLinkList::Find(QByteArrayView url, quint64 hash) const
{
    const std::size_t mask = FSlots.size() - 1;
    const auto check = quint32(hash);
    for (std::size_t i = std::size_t(hash >> FShift);; i = (i + 1) & mask) {
        const TSlot &slot = FSlots[i];
        if (slot.Index == 0)
            return i;
        if (slot.Check == check && EqualNoCase(FItems[slot.Index - 1].Url, url))
            return i;
    }
}

// With 16 slots the shift is 60, so the top 4 bits pick a slot; each doubling takes one more bit.
// For minSlots 40 this gives 64 slots and shift 58. Slots hold only the low 32 bits of a hash, so
// the rehash reads the full hashes from FHashes.
void TLinkList::Grow(std::size_t minSlots)
{
    std::size_t slotCount = 16;
    int shift = 60;
    while (slotCount < minSlots) {
        slotCount *= 2;
        --shift;
    }
    if (slotCount <= FSlots.size())
        return;
    FSlots.assign(slotCount, TSlot());
    FShift = shift;
    const std::size_t mask = slotCount - 1;
    for (std::size_t k = 0; k < FHashes.size(); ++k) {
        std::size_t i = std::size_t(FHashes[k] >> FShift);
        while (FSlots[i].Index != 0)
            i = (i + 1) & mask;
        FSlots[i] = {quint32(FHashes[k]), quint32(k + 1)};
    }
}

bool TLinkList::Contains(QByteArrayView url) const
{
    // An empty table has never been sized, so there is nothing to probe.
    if (FSlots.empty())
        return false;
    return FSlots[Find(url, FoldedHash(url))].Index != 0;
}

void TLinkList::clear()
{
    FItems.clear();
    FHashes.clear();
    FSlots.clear();
    FShift = 64;
}

void TLinkList::reserve(std::size_t n)
{
    FHashes.reserve(n);
    Grow(2 * n);
}

TLinkRec *AddUniqueLink(TLinkList *list, const QByteArray &url, int level)
{
    if (!list || url.isEmpty())
        return nullptr;
    // Grows before searching so that the slot Find returns is still valid when the record is
    // stored there.
    if (2 * (list->FItems.size() + 1) > list->FSlots.size())
        list->Grow(2 * (list->FItems.size() + 1));
    const quint64 hash = FoldedHash(url);
    const std::size_t slot = list->Find(url, hash);
    if (list->FSlots[slot].Index != 0)
        return nullptr;
    TLinkRec &rec = list->FItems.emplace_back();
    rec.Url = url;
    // Level counts the page the link was found on plus one.
    rec.Level = level + 1;
    list->FHashes.push_back(hash);
    // Index stores the new size, which is the record's position + 1; 0 stays reserved for an empty
    // slot.
    list->FSlots[slot] = {quint32(hash), quint32(list->FItems.size())};
    return &rec;
}

bool IsAcceptedExt(QByteArrayView ext, QByteArrayView list)
{
    // Rejects an empty text and a lone character, which covers a bare ".".
    if (ext.size() < 2)
        return false;
    if (ext.front() == '.')
        ext = ext.sliced(1);
    // Framing with ';' matches whole entries only: ".JPG" becomes ";jpg;", found in ";jpg;png;",
    // while ";jp;" would not match.
    QByteArray framed;
    framed.reserve(ext.size() + 2);
    framed.append(';');
    for (char c : ext)
        framed.append(LowerAscii(c));
    framed.append(';');
    return list.indexOf(framed) >= 0;
}

TUrlParts SplitUrl(QByteArrayView urlIn)
{
    QByteArray url = urlIn.toByteArray();
    url.replace('\\', '/');
    const QByteArrayView view(url);

    TUrlParts parts;
    const TAuthority auth = FindAuthority(view, "/");
    QByteArrayView rest = view;
    if (auth.HasProtocol) {
        parts.Protocol = auth.Protocol.toByteArray();
        QByteArrayView host = WithoutUserInfo(auth.Authority);
        const qsizetype colon = host.indexOf(':');
        if (colon >= 0)
            host = host.first(colon);
        parts.Host = host.toByteArray();
        rest = view.sliced(auth.RestStart);
    }

    // Without a '?', the first '=' is taken as the start of the query.
    qsizetype queryStart = rest.indexOf('?');
    if (queryStart < 0)
        queryStart = rest.indexOf('=');
    const QByteArrayView beforeQuery = queryStart < 0 ? rest : rest.first(queryStart);
    // No slash gives lastIndexOf -1, so the whole text before the query is the document.
    QByteArrayView doc = beforeQuery.sliced(beforeQuery.lastIndexOf('/') + 1);
    if (auth.HasProtocol) {
        const qsizetype hash = doc.indexOf('#');
        if (hash >= 0)
            doc = doc.first(hash);
    }
    parts.Document = doc.toByteArray();

    const qsizetype dot = doc.lastIndexOf('.');
    if (dot >= 0 && doc.indexOf(':', dot) < 0)
        parts.Extension = doc.sliced(dot).toByteArray();
    return parts;
}

QByteArray ResolveUrl(QByteArrayView pageUrl, QByteArrayView link)
{
    if (StartsWithNoCase(link, "http://") || StartsWithNoCase(link, "https://"))
        return link.toByteArray();

    QByteArray page = pageUrl.toByteArray();
    page.replace('\\', '/');
    const TAuthority auth = FindAuthority(page, "/?#");

    // Scheme, host and port of the page; user information is never carried
    // over into links.
    QByteArray origin = auth.Protocol.toByteArray();
    // A scheme-relative link takes the page's scheme, giving "http:" + "//cdn/x".
    if (link.startsWith("//")) {
        origin += ':';
        origin += link;
        return origin;
    }
    origin += "://";
    origin += WithoutUserInfo(auth.Authority);
    if (link.isEmpty())
        return origin;
    if (link.front() == '/')
        return origin + link;

    // Path, query and fragment of the page, "usual" URL grammar.
    const QByteArrayView rest = auth.HasProtocol ? QByteArrayView(page).sliced(auth.RestStart) : QByteArrayView(page);
    qsizetype pathEnd = 0;
    while (pathEnd < rest.size() && rest[pathEnd] != '?' && rest[pathEnd] != '#')
        ++pathEnd;
    const QByteArrayView path = rest.first(pathEnd);

    // A fragment link keeps the page's path and query and replaces only its fragment.
    if (link.front() == '#') {
        const qsizetype hash = rest.indexOf('#');
        return origin + (hash < 0 ? rest : rest.first(hash)) + link;
    }
    if (link.front() == '?')
        return origin + (path.isEmpty() ? QByteArrayView("/") : path) + link;

    // Directory of the page with its trailing "/"; leading "./" and "../"
    // steps of the link walk it, never above the root.
    QByteArray dir = path.first(path.lastIndexOf('/') + 1).toByteArray();
    if (dir.isEmpty())
        dir = "/";
    for (;;) {
        if (link.startsWith("./")) {
            link = link.sliced(2);
        } else if (link == ".") {
            link = {};
        } else if (link.startsWith("../") || link == "..") {
            link = link.sliced(std::min<qsizetype>(3, link.size()));
            if (dir.size() > 1) {
                dir.chop(1);
                dir.truncate(dir.lastIndexOf('/') + 1);
            }
        } else {
            break;
        }
    }
    return origin + dir + link;
}

QByteArray StripScheme(QByteArrayView url)
{
    if (StartsWithNoCase(url, "http://"))
        return url.sliced(7).toByteArray();
    if (StartsWithNoCase(url, "https://"))
        return url.sliced(8).toByteArray();
    return url.toByteArray();
}

QByteArray UrlHost(QByteArrayView url)
{
    QByteArray s = StripScheme(url);
    const qsizetype slash = s.indexOf('/');
    if (slash >= 0)
        s.truncate(slash);
    return s;
}
