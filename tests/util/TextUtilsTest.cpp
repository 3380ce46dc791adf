// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "util/TextUtils.h"

namespace {

std::string S(const QByteArray &b)
{
    return b.toStdString();
}

TEST(TextUtils, ReplaceAllNeverRescansOrOverlaps)
{
    struct TCase {
        const char *s, *oldText, *newText, *expected;
    };
    const TCase cases[] = {
        {"Image %n", "%n", "007", "Image 007"},
        {"aaa", "aa", "b", "ba"},
        {"abab", "ab", "abab", "abababab"}, // New contains Old: must not loop
        {"xyz", "q", "r", "xyz"},
        {"abc", "", "X", "abc"}, // empty Old replaces nothing
        {"Aba", "a", "x", "Abx"}, // case-sensitive
        {"", "a", "b", ""},
        {"aXbXc", "X", "", "abc"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(S(ReplaceAll(c.s, c.oldText, c.newText)), c.expected) << c.s << " / " << c.oldText;
}

TEST(TextUtils, LeftRightPadAndStringOfChar)
{
    EXPECT_EQ(S(LeftStr("abc", 5)), "abc");
    EXPECT_EQ(S(LeftStr("abc", 2)), "ab");
    EXPECT_EQ(S(LeftStr("abc", 0)), "");
    EXPECT_EQ(S(LeftStr("abc", -1)), "");
    EXPECT_EQ(S(RightStr("abc", 2)), "bc");
    EXPECT_EQ(S(RightStr("abc", 9)), "abc");
    EXPECT_EQ(S(RightStr("abc", -3)), "");

    EXPECT_EQ(S(PadLeft("7", 3, '0')), "007");
    EXPECT_EQ(S(PadLeft("12345", 3, '0')), "123");
    EXPECT_EQ(S(PadLeft("123", 3, '0')), "123");
    EXPECT_EQ(S(PadLeft("", 2, ' ')), "  ");
    EXPECT_EQ(S(PadLeft("ab", 0, '0')), "");

    EXPECT_EQ(S(StringOfChar('x', 3)), "xxx");
    EXPECT_EQ(S(StringOfChar('x', 0)), "");
    EXPECT_EQ(S(StringOfChar('x', -2)), "");
}

TEST(TextUtils, SpacesAreOnlyByte32)
{
    EXPECT_TRUE(IsBlank(""));
    EXPECT_TRUE(IsBlank("   "));
    EXPECT_FALSE(IsBlank(" \t "));
    EXPECT_EQ(S(TrimSpaces("  a b  ")), "a b");
    EXPECT_EQ(S(TrimSpaces("\t a \t")), "\t a \t");
    EXPECT_EQ(S(TrimSpaces("    ")), "");
    EXPECT_EQ(S(TrimRightSpaces("  a  ")), "  a");
    EXPECT_EQ(S(TrimRightSpaces("a\n ")), "a\n");
}

TEST(TextUtils, DigitsAndNumbers)
{
    EXPECT_TRUE(IsDigit('0'));
    EXPECT_TRUE(IsDigit('9'));
    EXPECT_FALSE(IsDigit('a'));
    EXPECT_FALSE(IsDigit('/')); // neighbours of the digit range
    EXPECT_FALSE(IsDigit(':'));
    EXPECT_TRUE(IsNumber(""));
    EXPECT_TRUE(IsNumber("0123"));
    EXPECT_FALSE(IsNumber("12a"));
    EXPECT_FALSE(IsNumber("-1"));
    EXPECT_FALSE(IsNumber(" 1"));
}

TEST(TextUtils, PosTextFoldsAsciiOnly)
{
    EXPECT_EQ(PosText("B", "abc"), 2);
    EXPECT_EQ(PosText("abc", "xxABC"), 3);
    EXPECT_EQ(PosText("d", "abc"), 0);
    EXPECT_EQ(PosText("", "abc"), 0);
    EXPECT_EQ(PosText("abcd", "abc"), 0);
    // Bytes above 127 are compared as they are (0xC4 is not folded to 0xE4).
    EXPECT_EQ(PosText("\xE4", "\xC4"), 0);
    EXPECT_EQ(PosText("\xC4", "a\xC4"), 2);
}

TEST(TextUtils, NthPosCountsOverlappingOccurrences)
{
    struct TCase {
        const char *sub, *s;
        qsizetype n, expected;
    };
    const TCase cases[] = {
        {"aa", "aaaa", 1, 1}, {"aa", "aaaa", 2, 2}, {"aa", "aaaa", 3, 3}, {"aa", "aaaa", 4, 0},
        {";", "a;b;c", 2, 4}, {";", "a;b;c", 0, 0}, {";", "a;b;c", -1, 0}, {"x", "abc", 1, 0},
        {"", "abc", 1, 0},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(NthPos(c.sub, c.s, c.n), c.expected) << c.sub << " in " << c.s << " n=" << c.n;
}

TEST(TextUtils, GetFieldKeepsEmptyFields)
{
    struct TCase {
        const char *s;
        qsizetype index;
        const char *expected;
    };
    const TCase cases[] = {
        {"a;b;;c", 1, "a"}, {"a;b;;c", 2, "b"}, {"a;b;;c", 3, ""}, {"a;b;;c", 4, "c"},
        {"a;b;;c", 5, "DEF"}, {"a;b;;c", 0, "DEF"}, {"a;b;;c", -1, "DEF"},
        {"", 1, ""}, {"", 2, "DEF"}, {";", 2, ""}, {"abc", 1, "abc"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(S(GetField(c.s, c.index, ';', "DEF")), c.expected) << c.s << " #" << c.index;
}

TEST(TextUtils, SplitLinesAcceptsEveryLineEnd)
{
    struct TCase {
        const char *text;
        QList<QByteArray> expected;
    };
    const TCase cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\rc", {"a", "b", "c"}},
        {"a\n\r\nb", {"a", "", "b"}}, // LF then CR LF: one empty line between
        {"\r\n\r\n", {"", ""}},
        {"a\r\r\nb", {"a", "", "b"}},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(SplitLines(QByteArray(c.text)), c.expected) << c.text;
    // The same rules on decoded text.
    EXPECT_EQ(SplitLines(QStringLiteral("x\ry\r\n")), QStringList({QStringLiteral("x"), QStringLiteral("y")}));
}

} // namespace
