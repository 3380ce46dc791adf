// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

#include <QByteArray>
#include <QByteArrayView>

#include "scan/UrlUtils.h"
#include "thumbs/FileKinds.h" // kDefaultAcceptedExts, kFallbackAcceptedExts

// Links taken from one page at most; a hostile page cannot fill the memory
// with millions of them.
inline constexpr std::size_t kMaxLinksPerPage = 100'000;

struct TExtractResult {
    QByteArray Title;
    TLinkList FileLinks;
    TLinkList PageLinks;
};

// One pass over an HTML page: the text of its last </title>, the links to
// further pages (a href, frame src) and the links to files whose extension is
// in exts (a href, img src, embed src), resolved against pageUrl, each URL
// once (letter case ignored) in order of first appearance, Level = level + 1,
// the first kMaxLinksPerPage of them.
// Knows nothing of entities, base tags or other tag forms; comments are
// skipped whole.
TExtractResult ExtractLinks(QByteArrayView page, QByteArrayView pageUrl, QByteArrayView exts, int level);

// Value of the first attribute whose name occurs in tag (ASCII case ignored,
// anywhere in the tag), quoted or running to the ">"; spaces trimmed.
QByteArray GetAttributeValue(QByteArrayView tag, QByteArrayView name);

// A document extension (dot included) that makes a link a page: .html, .htm,
// .shtm, .shtml, .php, .asp, .php3, .xml, letter case exact.
bool IsPageExtension(QByteArrayView ext);
