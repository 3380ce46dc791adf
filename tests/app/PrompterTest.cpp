// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "support/ScriptedPrompter.h"

using namespace Qt::Literals::StringLiterals;

TEST(ScriptedPrompter, UsesQueuedRepliesThenCancels)
{
    TScriptedPrompter prompter;
    prompter.Push({true, IPrompter::Answer::Ok, u"new"_s, {}});
    QString value = u"old"_s;
    EXPECT_TRUE(prompter.InputQuery(u"C"_s, u"P"_s, value));
    EXPECT_EQ(value, u"new"_s);
    EXPECT_FALSE(prompter.InputQuery(u"C"_s, u"P"_s, value));
    EXPECT_EQ(value, u"new"_s); // unchanged on cancel
    EXPECT_EQ(prompter.Message(u"C"_s, u"T"_s, IPrompter::Icon::Information, IPrompter::Buttons::Ok),
              IPrompter::Answer::Ok);
    EXPECT_EQ(prompter.Message(u"C"_s, u"T"_s, IPrompter::Icon::Question, IPrompter::Buttons::YesNo),
              IPrompter::Answer::No);
    ASSERT_EQ(prompter.Calls().size(), 4u);
    EXPECT_EQ(prompter.Calls()[0].kind, TScriptedPrompter::Call::Kind::InputQuery);
}

TEST(ScriptedPrompter, PasswordFieldsStartEmpty)
{
    TScriptedPrompter prompter;
    QString user = u"stale"_s, password = u"stale"_s;
    EXPECT_FALSE(prompter.AskPassword(u"http://h/"_s, user, password));
    EXPECT_TRUE(user.isEmpty());
    EXPECT_TRUE(password.isEmpty());
    prompter.Push({true, IPrompter::Answer::Ok, u"bob"_s, u"pw"_s});
    EXPECT_TRUE(prompter.AskPassword(u"http://h/"_s, user, password));
    EXPECT_EQ(user, u"bob"_s);
    EXPECT_EQ(password, u"pw"_s);
}
