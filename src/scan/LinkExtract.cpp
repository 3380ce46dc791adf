// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/LinkExtract.h"

#include "scan/HtmlTokenizer.h"

TExtractResult ExtractLinks(QByteArrayView page, QByteArrayView pageUrl, QByteArrayView exts, int level,
                            const TExtractOptions &options)
{
    TPictureFinder finder(pageUrl, exts, level, options);
    THtmlTokenizer tokenizer(finder);
    tokenizer.Run(page);
    return finder.Finish();
}
