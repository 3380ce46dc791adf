// SPDX-License-Identifier: GPL-3.0-or-later
#include "UrlUtils.h"

#include <algorithm>

namespace {

constexpr char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

QByteArray LowerCopy(QByteArrayView s)
{
    QByteArray out(s.size(), Qt::Uninitialized);
    char *d = out.data();
    for (char c : s)
        *d++ = LowerAscii(c);
    return out;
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
    const qsizetype at = authority.lastIndexOf('@');
    return at < 0 ? authority : authority.sliced(at + 1);
}

} // namespace

bool TLinkList::Contains(QByteArrayView url) const
{
    return FKeys.contains(LowerCopy(url));
}

void TLinkList::clear()
{
    FItems.clear();
    FKeys.clear();
}

void TLinkList::reserve(std::size_t n)
{
    FItems.reserve(n);
    FKeys.reserve(qsizetype(n));
}

TLinkRec *AddUniqueLink(TLinkList *list, const QByteArray &url, int level)
{
    if (!list || url.isEmpty())
        return nullptr;
    const qsizetype before = list->FKeys.size();
    list->FKeys.insert(LowerCopy(url));
    if (list->FKeys.size() == before)
        return nullptr;
    auto rec = std::make_unique<TLinkRec>();
    rec->Url = url;
    rec->Level = level + 1;
    list->FItems.push_back(std::move(rec));
    return list->FItems.back().get();
}

bool IsAcceptedExt(QByteArrayView ext, QByteArrayView list)
{
    if (ext.size() < 2)
        return false;
    if (ext.front() == '.')
        ext = ext.sliced(1);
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

    qsizetype queryStart = rest.indexOf('?');
    if (queryStart < 0)
        queryStart = rest.indexOf('=');
    const QByteArrayView beforeQuery = queryStart < 0 ? rest : rest.first(queryStart);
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
