// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "util/Cp1252.h"

using namespace Qt::Literals::StringLiterals;

TEST(Cp1252, DecodesHighRangeAndLatin1)
{
    EXPECT_EQ(DecodeCp1252(QByteArray("\x80 \xe4\xf6\xfc\xdf \x93x\x94", 10)), u"€ äöüß “x”"_s);
    // Undefined bytes pass through rather than vanish.
    EXPECT_EQ(DecodeCp1252(QByteArray("\x81", 1)).at(0).unicode(), 0x81);
}

TEST(Cp1252, RoundTripsAndReplacesUnmappable)
{
    const QString text = u"Grüße – €5"_s;
    EXPECT_EQ(DecodeCp1252(EncodeCp1252(text)), text);
    EXPECT_EQ(EncodeCp1252(u"\u4e2d"_s), QByteArray("?"));
}

TEST(Cp1252, Utf8OrCp1252)
{
    EXPECT_EQ(DecodeUtf8OrCp1252(QByteArray("gr\xc3\xbc\xc3\x9f")), u"grüß"_s);
    EXPECT_EQ(DecodeUtf8OrCp1252(QByteArray("gr\xfc\xdf")), u"grüß"_s);
    EXPECT_EQ(DecodeUtf8OrCp1252(QByteArray()), QString());
}
