// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include <QByteArrayView>

// One image candidate of a srcset attribute.
struct TSrcsetCandidate {
    QByteArrayView Url; // a slice of the attribute value
    qint64 Width = 0;   // "w" descriptor; 0: none
    double Density = 0; // "x" descriptor; 0 with no descriptor at all means 1x
};

// The candidates of a srcset value by the HTML parsing rules: URLs run to
// whitespace (commas inside them stay, trailing ones are cut), descriptors
// may hold parenthesised commas, and a candidate with an invalid or
// conflicting descriptor is dropped.
std::vector<TSrcsetCandidate> ParseSrcset(QByteArrayView value);
