// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "gallery/ThumbNameFilter.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Each row builds a filter from text and checks one name. Text without * or ? matches as a
// case-free substring after trimming. Wildcard text must cover the whole name, so "*.png" rejects
// "cat.png.txt".
TEST(ThumbNameFilter, MatchesByCaseFreeTextOrWholeNameWildcards)
{
    const struct {
        QString filter;
        QString name;
        bool passes;
    } cases[] = {
        {QString(), u"anything.jpg"_s, true},
        {u"   "_s, u"anything.jpg"_s, true},
        {u"cat"_s, u"Black_CAT.jpg"_s, true},
        {u"  cat "_s, u"cat.png"_s, true},
        {u"dog"_s, u"cat.png"_s, false},
        {u"bär"_s, u"BÄR.jpg"_s, true},
        {u"café"_s, u"Cafe\u0301 2.jpg"_s, true}, // composed text, decomposed name
        {u"[1]"_s, u"photo [1].jpg"_s, true},     // brackets are no wildcards
        {u"*.png"_s, u"cat.PNG"_s, true},
        {u"*.png"_s, u"cat.png.txt"_s, false}, // wildcards match the whole name
        {u"*.jpg"_s, u"Bär.JPG"_s, true},
        {u"img?.jpg"_s, u"img7.jpg"_s, true},
        {u"img?.jpg"_s, u"img10.jpg"_s, false},
        {u"a*b*c"_s, u"aXbXbYc"_s, true},
        {u"a*b*c"_s, u"aXbY"_s, false},
        {u"**"_s, u"x"_s, true},
        {u"?"_s, u"\U0001F600"_s, true}, // one character, two UTF-16 units
        {u"??"_s, u"\U0001F600"_s, false},
        {u"*a*a*a*a*a*b"_s, QString(200, u'a'), false}, // backtracking stays linear-ish
    };
    // A failing row prints its filter and name, since the loop alone would only report this line.
    for (const auto &c : cases)
        EXPECT_EQ(TThumbNameFilter(c.filter).Matches(c.name), c.passes)
            << c.filter.toStdString() << " / " << c.name.toStdString();

    // Only the ends are trimmed: the inner space of " a b " stays.
    EXPECT_EQ(TThumbNameFilter(u" a b "_s).Text(), u"a b"_s);
    // Whitespace alone counts as empty, like the first rows where such a filter passes every name.
    EXPECT_TRUE(TThumbNameFilter(u" "_s).IsEmpty());
}

} // namespace
