// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "util/FileNames.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kNul = QString(QChar(0));

} // namespace

TEST(FileNames, NameChecksRefuseWhatCouldLeaveTheFolderOrHideTheFile)
{
    struct Case {
        QString name;
        bool file, folder, pattern;
    };
    const Case cases[] = {
        {u"b.jpg"_s, true, true, false},    {u"Image %n"_s, true, true, true},
        {u"%n"_s, true, true, true},        {u""_s, false, false, false},
        {u"."_s, false, false, false},      {u".."_s, false, false, false},
        {u".hidden"_s, false, true, false}, {u".%n"_s, false, true, false},
        {u"a/b"_s, false, true, false},     {u"a/%n"_s, false, true, false},
        {u"a/../b"_s, false, false, false}, {u"a/./b"_s, false, false, false},
        {u"/abs"_s, false, false, false},   {QString(u"x" + kNul + u"%n"), false, false, false},
        {u"Image %N"_s, true, true, false}, // the placeholder is case-sensitive
        {u"..a"_s, false, true, false},
    };
    for (const Case &c : cases) {
        const std::string label = c.name.toStdString();
        EXPECT_EQ(CheckFileName(c.name), c.file) << label;
        EXPECT_EQ(CheckFolderName(c.name), c.folder) << label;
        EXPECT_EQ(CheckSeriesPattern(c.name), c.pattern) << label;
    }
}

TEST(FileNames, StartNumberSetsCounterAndWidth)
{
    struct Case {
        QString text;
        bool ok;
        qint64 counter;
        int width;
    };
    const Case cases[] = {
        {u"001"_s, true, 1, 3},
        {u"98"_s, true, 98, 2},
        {u""_s, true, 1, 0},
        {u"0"_s, true, 0, 1},
        {u"999999999"_s, true, 999999999, 9},
        {u"1000000000"_s, false, 0, 0},
        {u"12a"_s, false, 0, 0},
        {u"-1"_s, false, 0, 0},
        {u" 1"_s, false, 0, 0},
        {u"\u0661"_s, false, 0, 0}, // a digit, but not 0-9
    };
    for (const Case &c : cases) {
        const auto start = ParseStartNumber(c.text);
        ASSERT_EQ(start.has_value(), c.ok) << c.text.toStdString();
        if (start) {
            EXPECT_EQ(start->Counter, c.counter) << c.text.toStdString();
            EXPECT_EQ(start->Width, c.width) << c.text.toStdString();
        }
    }
}

TEST(FileNames, SeriesNameWidthGrowsAndStays)
{
    int width = 1;
    EXPECT_EQ(SeriesName(u"Image %n"_s, 9, width, u".jpg"_s), u"Image 9.jpg"_s);
    EXPECT_EQ(SeriesName(u"Image %n"_s, 10, width, u".jpg"_s), u"Image 10.jpg"_s);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(SeriesName(u"%n-%n"_s, 7, width, QString()), u"07-07"_s);
}

TEST(FileNames, PlanRenameOfOneFile)
{
    struct Case {
        QString oldName, typed;
        TRenameStep step;
        QString newName;
    };
    const Case cases[] = {
        {u"a.jpg"_s, u"b"_s, TRenameStep::Rename, u"b.jpg"_s},
        {u"a.jpg"_s, u"b.png"_s, TRenameStep::NoChangeExt, u"b.png"_s},
        {u"a.jpg"_s, u"A.JPG"_s, TRenameStep::Unchanged, u"A.JPG"_s},
        {u"a.jpg"_s, u"A"_s, TRenameStep::Unchanged, u"A.jpg"_s},
        {u"a.jpg"_s, u"x/y.jpg"_s, TRenameStep::Rename, u"y.jpg"_s},
        {u"a.jpg"_s, u"b.JPG"_s, TRenameStep::Rename, u"b.JPG"_s},
        {u"a.tar.gz"_s, u"b.tar"_s, TRenameStep::NoChangeExt, u"b.tar"_s},
        {u"readme"_s, u"notes"_s, TRenameStep::Rename, u"notes"_s},
        {u"readme"_s, u"notes.txt"_s, TRenameStep::NoChangeExt, u"notes.txt"_s},
        {u"a.jpg"_s, u"x/"_s, TRenameStep::BadName, QString()},
        {u"a.jpg"_s, u".b"_s, TRenameStep::BadName, u".b"_s},
        {u"a.jpg"_s, u"../.."_s, TRenameStep::BadName, u".."_s},
    };
    for (const Case &c : cases) {
        const TRenamePlan plan = PlanRename(c.oldName, c.typed);
        const std::string label = QString(c.oldName + u" <- " + c.typed).toStdString();
        EXPECT_EQ(plan.Step, c.step) << label;
        EXPECT_EQ(plan.NewName, c.newName) << label;
    }
    EXPECT_EQ(PlanRename(u"a.jpg"_s, u"b.png"_s).OldExtension, u".jpg"_s);
}
