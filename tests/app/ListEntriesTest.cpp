// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/ListEntries.h"
#include "support/ScriptedPrompter.h"

using namespace Qt::Literals::StringLiterals;

TEST(ExtList, ReadsTokensUpToTheFirstEmptyOne)
{
    const struct {
        QString list;
        QStringList lines;
    } cases[] = {
        {u""_s, {}},
        {u";"_s, {}},
        {u";jpg;jpeg;"_s, {u"jpg"_s, u"jpeg"_s}},
        {u"jpg;gif"_s, {u"jpg"_s, u"gif"_s}},     // no leading ";", no closing one
        {u";JPG;Gif;"_s, {u"JPG"_s, u"Gif"_s}},   // letter case kept
        {u";jpg;;gif;"_s, {u"jpg"_s}},            // an empty token ends the list
        {u";;jpg;"_s, {}},                        // only one leading ";" is dropped
        {u";.gif;mp3;"_s, {u".gif"_s, u"mp3"_s}}, // taken as it stands
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExtListToLines(c.list), c.lines) << c.list.toStdString();
}

TEST(ExtList, WritesTheFramedForm)
{
    EXPECT_EQ(LinesToExtList({}), u""_s);
    EXPECT_EQ(LinesToExtList({u"jpg"_s}), u";jpg;"_s);
    EXPECT_EQ(LinesToExtList({u"jpg"_s, u"GIF"_s}), u";jpg;GIF;"_s);
    const QString stored = u";jpg;jpeg;png;gif;"_s;
    EXPECT_EQ(LinesToExtList(ExtListToLines(stored)), stored);
}

TEST(ListEntry, RefusesWhatTheListCannotHold)
{
    const QStringList entries{u"jpg"_s, u"gif"_s};
    const struct {
        QString entry;
        qsizetype ownRow;
        TEntryProblem problem;
    } cases[] = {
        {u"png"_s, -1, TEntryProblem::None},
        {u".png"_s, -1, TEntryProblem::None},
        {u"www.example.com/ads/"_s, -1, TEntryProblem::None},
        {u""_s, -1, TEntryProblem::Empty},
        {u" "_s, -1, TEntryProblem::Whitespace},
        {u"jp g"_s, -1, TEntryProblem::Whitespace},
        {u"\tpng"_s, -1, TEntryProblem::Whitespace},
        {u"png\u00a0"_s, -1, TEntryProblem::Whitespace},
        {u"png;tif"_s, -1, TEntryProblem::Semicolon},
        {u"gif"_s, -1, TEntryProblem::Duplicate},
        {u"JPG"_s, -1, TEntryProblem::Duplicate},
        {u"JPG"_s, 0, TEntryProblem::None},      // the edited line itself
        {u"GIF"_s, 0, TEntryProblem::Duplicate}, // another line
    };
    for (const auto &c : cases)
        EXPECT_EQ(CheckListEntry(c.entry, entries, c.ownRow), c.problem) << c.entry.toStdString();
    for (const TEntryProblem p : {TEntryProblem::Empty, TEntryProblem::Whitespace, TEntryProblem::Semicolon})
        EXPECT_FALSE(EntryProblemText(p, u"x"_s).isEmpty());
    EXPECT_TRUE(EntryProblemText(TEntryProblem::Duplicate, u"JPG"_s).contains(u"\"JPG\""_s));
}

TEST(ListEntry, AsksAgainAfterARefusalUntilCancelled)
{
    const QStringList entries{u"jpg"_s, u"gif"_s};
    TScriptedPrompter prompter;
    // Each refusal is a message box, answered OK.
    prompter.Push({true, {}, u"GIF"_s, {}});
    prompter.PushAnswer(IPrompter::Answer::Ok);
    prompter.Push({true, {}, u"p;ng"_s, {}});
    prompter.PushAnswer(IPrompter::Answer::Ok);
    prompter.Push({true, {}, u"PNG"_s, {}});
    QString value;
    ASSERT_TRUE(AskListEntry(prompter, u"Extension"_s, u"Neue Extension (ohne Punkt):"_s, value, entries, -1,
                             TEntryCase::Lower));
    EXPECT_EQ(value, u"png"_s);
    using Kind = TScriptedPrompter::Call::Kind;
    ASSERT_EQ(prompter.Calls().size(), 5u);
    EXPECT_EQ(prompter.Calls()[1].kind, Kind::Message);
    EXPECT_EQ(prompter.Calls()[1].icon, IPrompter::Icon::Warning);
    EXPECT_EQ(prompter.Calls()[1].text, EntryProblemText(TEntryProblem::Duplicate, u"gif"_s));
    EXPECT_EQ(prompter.Calls()[3].text, EntryProblemText(TEntryProblem::Semicolon, u"p;ng"_s));

    prompter.ClearCalls();
    prompter.Push({true, {}, u""_s, {}});
    prompter.PushAnswer(IPrompter::Answer::Ok);
    value = u"old"_s;
    EXPECT_FALSE(AskListEntry(prompter, u"Link"_s, u"Neuer Link:"_s, value, entries, -1, TEntryCase::Keep));
    EXPECT_EQ(value, u"old"_s) << "cancelled after the refusal";
    EXPECT_EQ(prompter.Calls().size(), 3u);
}

TEST(ListEntry, AnUnchangedLineIsTakenAsItIs)
{
    // A loaded line that the checks would refuse is not forced to change.
    const QStringList entries{u"a b"_s, u"c"_s};
    TScriptedPrompter prompter;
    prompter.Push({true, {}, u"a b"_s, {}});
    QString value = u"a b"_s;
    EXPECT_TRUE(AskListEntry(prompter, u"Link"_s, u"Nicht mehr verwenden:"_s, value, entries, 0, TEntryCase::Keep));
    EXPECT_EQ(prompter.Calls().size(), 1u);
}
