// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/ThumbNameFilter.h"

#include <algorithm>

namespace {

QList<uint> Folded(QStringView text)
{
    // Code points rather than UTF-16 units, so that "?" stands for one
    // character also beyond the BMP.
    return text.toString().normalized(QString::NormalizationForm_C).toCaseFolded().toUcs4();
}

// Backtracks to the last star only: linear in practice, never exponential.
bool WildcardMatch(const QList<uint> &pattern, const QList<uint> &name)
{
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype star = -1;
    qsizetype resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = n;
        } else if (star >= 0) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

} // namespace

TThumbNameFilter::TThumbNameFilter(const QString &text) : FText(text.trimmed())
{
    FPattern = Folded(FText);
    FWildcards = FText.contains(u'*') || FText.contains(u'?');
}

bool TThumbNameFilter::Matches(QStringView fileName) const
{
    if (FPattern.isEmpty())
        return true;
    const QList<uint> name = Folded(fileName);
    if (FWildcards)
        return WildcardMatch(FPattern, name);
    return std::search(name.begin(), name.end(), FPattern.begin(), FPattern.end()) != name.end();
}
