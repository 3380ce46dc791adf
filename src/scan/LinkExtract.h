// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>

#include "scan/PictureFinder.h"
#include "scan/UrlUtils.h"
#include "thumbs/FileKinds.h" // kDefaultAcceptedExts

// One pass over an HTML page (any ASCII-compatible encoding) by the HTML
// tokenization rules: the text of its first title (references decoded,
// whitespace collapsed), the links to further pages (a and area href, frame
// and iframe src) and the links to files whose extension is in exts (a href,
// pictures with their srcset and lazy-loading attributes, picture sources,
// video, audio, embed, object, image inputs, preloaded and og:image
// pictures, CSS url() in style attributes and elements). Links resolve
// against pageUrl or the first base href, only http and https ones are kept,
// each URL once (letter case ignored) in order of first appearance, Level =
// level + 1, the first kMaxLinksPerPage of them. A picture gives its largest
// size unless options.AllSizes.
TExtractResult ExtractLinks(QByteArrayView page, QByteArrayView pageUrl, QByteArrayView exts, int level,
                            const TExtractOptions &options = {});
