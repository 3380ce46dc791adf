// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "dialogs/InfoForm.h"
#include "support/ScriptedPrompter.h"

using namespace Qt::Literals::StringLiterals;

TEST(InfoForm, ShowsTheVersionAndOpensTheWebSiteFromThePicture)
{
    TScriptedPrompter prompter;
    TInfoForm form(nullptr, prompter, u"https://www.lumigrab.invalid/de/"_s);
    EXPECT_EQ(form.objectName(), u"InfoForm"_s);
    EXPECT_EQ(form.windowTitle(), u"Info"_s);
    form.show();
    EXPECT_EQ(form.findChild<QLabel *>(u"LVersion"_s)->text(), u"Version 1.20"_s);

    auto *picture = form.findChild<QToolButton *>(u"Image"_s);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(picture, Qt::LeftButton);
    form.SetWebSiteUrl(u"https://www.lumigrab.invalid/en/"_s);
    QTest::mouseClick(picture, Qt::LeftButton);
    ASSERT_EQ(prompter.Calls().size(), 2u);
    EXPECT_EQ(prompter.Calls()[0].kind, TScriptedPrompter::Call::Kind::OpenUrl);
    EXPECT_EQ(prompter.Calls()[0].text, u"https://www.lumigrab.invalid/de/"_s);
    EXPECT_EQ(prompter.Calls()[1].text, u"https://www.lumigrab.invalid/en/"_s);

    QTest::mouseClick(form.findChild<QPushButton *>(u"BtnOK"_s), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
}
