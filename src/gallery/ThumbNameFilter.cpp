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

bool IsAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

char16_t AsciiLower(QChar c)
{
    const char16_t u = c.unicode();
    return u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u;
}

// Backtracks to the last star only: linear in practice, never exponential.
// `unit(i)` gives the name's i-th unit as the pattern holds them.
template <typename Pattern, typename Unit>
bool WildcardMatch(const Pattern &pattern, qsizetype nameSize, const Unit &unit)
{
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype star = -1;
    qsizetype resume = 0;
    while (n < nameSize) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == unit(n))) {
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
    if (IsAscii(FText)) {
        FAsciiPattern.reserve(FText.size());
        for (const QChar c : std::as_const(FText))
            FAsciiPattern.append(AsciiLower(c));
    }
}

bool TThumbNameFilter::Matches(QStringView fileName) const
{
    if (FPattern.isEmpty())
        return true;
    // Most names and texts are ASCII: then there is nothing to compose and
    // folding is lower-casing, done without copies of the name.
    if (!FAsciiPattern.isEmpty() && IsAscii(fileName)) {
        if (!FWildcards)
            return fileName.contains(FAsciiPattern, Qt::CaseInsensitive);
        return WildcardMatch(QStringView(FAsciiPattern), fileName.size(),
                             [fileName](qsizetype i) { return QChar(AsciiLower(fileName[i])); });
    }
    const QList<uint> name = Folded(fileName);
    if (FWildcards)
        return WildcardMatch(FPattern, name.size(), [&name](qsizetype i) { return name[i]; });
    return std::search(name.begin(), name.end(), FPattern.begin(), FPattern.end()) != name.end();
}
