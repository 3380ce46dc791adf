// SPDX-License-Identifier: GPL-3.0-or-later
// The URL helpers on arbitrary bytes: no crash, and the properties callers
// rely on. Input: "<page url>\0<link>", or a link against a fixed page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "scan/LinkExtract.h"
#include "scan/UrlUtils.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

bool IsAbsoluteHttp(const QByteArray &s)
{
    const QByteArray low = s.toLower();
    return low.startsWith("http://") || low.startsWith("https://");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray pageUrl = "http://user:pw@www.example.org:8080/a/b/index.html?x=1#y";
    QByteArray link = input;
    const qsizetype nul = input.indexOf('\0');
    if (nul >= 0) {
        pageUrl = input.left(nul);
        link = input.mid(nul + 1);
    }

    for (const QByteArray &url : {pageUrl, link}) {
        const TUrlParts parts = SplitUrl(url);
        Check(!parts.Document.contains('/') && !parts.Document.contains('\\'));
        Check(parts.Extension.isEmpty() || (parts.Extension.startsWith('.') && parts.Document.endsWith(parts.Extension)));
        Check(!parts.Host.contains('/') && !parts.Host.contains(':'));
        const QByteArray stripped = StripScheme(url);
        Check(url.endsWith(stripped));
        Check(stripped.startsWith(UrlHost(url)));
        IsAcceptedExt(parts.Extension, kDefaultAcceptedExts);
        IsAcceptedExt(url, link);
    }

    const QByteArray resolved = ResolveUrl(pageUrl, link);
    if (IsAbsoluteHttp(link))
        Check(resolved == link);
    else if (pageUrl.contains("://") && !link.startsWith("//"))
        Check(resolved.startsWith(QByteArray(SplitUrl(pageUrl).Protocol + "://")));
    // Resolving is stable: an absolute http result resolves to itself.
    if (IsAbsoluteHttp(resolved))
        Check(ResolveUrl(pageUrl, resolved) == resolved);

    // The link list keeps each URL once, letter case ignored.
    TLinkList list;
    const QList<QByteArray> pieces = input.split('\n');
    qsizetype added = 0;
    for (const QByteArray &piece : pieces) {
        const bool known = !piece.isEmpty() && list.Contains(piece);
        TLinkRec *rec = AddUniqueLink(&list, piece, 0);
        Check((rec != nullptr) == (!piece.isEmpty() && !known));
        added += rec != nullptr;
        Check(list.Contains(piece.toUpper()) == !piece.isEmpty());
    }
    Check(qsizetype(list.size()) == added);
    return 0;
}
