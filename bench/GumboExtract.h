// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>

#include "scan/LinkExtract.h"

// The same five tag forms and link rules as ExtractLinks, but found by
// building a full document tree with gumbo: the yardstick for the benchmark.
TExtractResult GumboExtractLinks(QByteArrayView page, QByteArrayView pageUrl, QByteArrayView exts, int level);
