// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// What the gallery's filter box narrows the grid to, prepared once per text.
// Letter case is ignored and names and text are compared in composed form
// (a name saved as "e" plus accent finds "é"). Without wildcards the text may
// stand anywhere in the name; with `*` (any run of characters) or `?` (one
// character) it must match the whole name, as a shell pattern does: "*.png"
// finds the PNG files and nothing named "x.png.txt". Blanks around the text
// count for nothing; no text lets every name through.
class TThumbNameFilter
{
public:
    TThumbNameFilter() = default;
    explicit TThumbNameFilter(const QString &text);

    // The text as it takes effect (without the blanks around it).
    const QString &Text() const { return FText; }
    bool IsEmpty() const { return FText.isEmpty(); }
    bool Matches(QStringView fileName) const;

private:
    QString FText;
    QList<uint> FPattern;  // composed, case-folded code points
    QString FAsciiPattern; // lower case; empty unless the text is ASCII
    bool FWildcards = false;
};
