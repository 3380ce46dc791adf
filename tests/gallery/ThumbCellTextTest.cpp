// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

#include "gallery/ThumbCellText.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// 10 pixels per character; a dot is narrow.
int FakeWidth(const QString &text)
{
    int width = 0;
    for (QChar c : text)
        width += c == u'.' ? 3 : 10;
    return width;
}

TEST(FitText, WholeOrLongestHeadWithDots)
{
    struct Case {
        QString text;
        int available;
        QString fitted;
    } cases[] = {
        {u"abcdefgh"_s, 86, u"abcdefgh"_s},    // 80 < 84
        {u"abcdefgh"_s, 82, u"abcdefg..."_s},  // 80 >= 80: cut; 70 + 9 < 80
        {u"abcdefghi"_s, 86, u"abcdefg..."_s}, // 79 < 84, one more would be 89
        {u"abcdefghijklmnopqrstuvwxyz"_s, 86, u"abcdefg..."_s},
        {u"ab"_s, 12, u"..."_s}, // nothing but the dots fits
        {QString(), 86, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FitText(c.text, c.available, FakeWidth), c.fitted) << c.text.toStdString() << " in " << c.available;

    // A character outside the basic plane is never split.
    const QString wide = u"abcdefg"_s + QString::fromUcs4(U"\U0001F600") + u"xyz"_s;
    const QString fitted = FitText(wide, 100, FakeWidth);
    EXPECT_TRUE(fitted.endsWith(u"..."_s));
    EXPECT_FALSE(fitted.at(fitted.size() - 4).isHighSurrogate()) << fitted.toStdString();
}

TEST(CellTexts, SizesAndPictureSize)
{
    EXPECT_EQ(FileSizeText(0), u"0 Bytes"_s);
    EXPECT_EQ(FileSizeText(1023), u"1023 Bytes"_s);
    EXPECT_EQ(FileSizeText(1024), u"1 KB"_s);
    EXPECT_EQ(FileSizeText(2047), u"1 KB"_s);
    EXPECT_EQ(FileSizeText(5'000'000'000), u"4882812 KB"_s) << "no 32-bit overflow";
    EXPECT_EQ(ImageSizeText(640, 480), u"640 x 480"_s);
    EXPECT_EQ(ImageSizeText(0, 480), u"0 x 480"_s);
    EXPECT_EQ(ImageSizeText(0, 0), QString());
}

TEST(CellTexts, DateToTheMinuteWithoutMidnight)
{
    // 45000 is 2023-03-15; .5 is noon.
    EXPECT_EQ(FileDateTime(45000.5), QDateTime(QDate(2023, 3, 15), QTime(12, 0)));
    EXPECT_EQ(FileDateTime(45000.999999999), QDateTime(QDate(2023, 3, 16), QTime(0, 0))) << "rounded up to midnight";
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(FileDateText(45000.5 + 5.0 / 1440, german), u"15.03.23 12:05"_s);
    EXPECT_EQ(FileDateText(45000.0, german), u"15.03.23"_s) << "midnight: the date alone";
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(FileDateText(45000.5, german, false), u"15.03.23"_s);
    EXPECT_EQ(FitDateText(45000.5, german, 200, FakeWidth), u"15.03.23 12:00"_s);
    EXPECT_EQ(FitDateText(45000.5, german, 100, FakeWidth), u"15.03.23"_s) << "no time cut short";
    EXPECT_EQ(FitDateText(45000.5, german, 50, FakeWidth), u"15.0..."_s);
    const QString evening = FileDateText(45000.75, us);
    EXPECT_TRUE(evening.startsWith(u"3/15/23 6:00"_s) && evening.endsWith(u"PM"_s)) << evening.toStdString();
}

} // namespace
