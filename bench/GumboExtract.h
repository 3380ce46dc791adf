// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>

#include "scan/LinkExtract.h"

// The same link rules as ExtractLinks (the same TPictureFinder), but fed from
// a full document tree built by gumbo: the yardstick for the benchmark.
TExtractResult GumboExtractLinks(QByteArrayView page, QByteArrayView pageUrl, QByteArrayView exts, int level,
                                 const TExtractOptions &options = {});
