// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "dialogs/OptionsForm.h"
#include "support/ModalDriver.h"

using namespace Qt::Literals::StringLiterals;

namespace {

template <typename TWidget> TWidget &Child(QWidget &parent, const QString &name)
{
    auto *child = parent.findChild<TWidget *>(name);
    if (!child)
        ADD_FAILURE() << "no " << name.toStdString();
    return *child;
}

void TypeNumber(QSpinBox &spin, const QString &text)
{
    spin.selectAll();
    QTest::keyClicks(&spin, text);
}

} // namespace

TEST(OptionsForm, FillThenReadGivesTheSameOptions)
{
    TOptionsForm form;
    const TScanOptions cases[] = {
        TScanOptions{},
        {true, 0, 1, 10000, false, true, false},
        {false, 100, 150, 150, true, false, true},
    };
    for (const TScanOptions &options : cases) {
        form.Fill(options);
        EXPECT_EQ(form.Read(), options);
        EXPECT_EQ(Child<QRadioButton>(form, u"RBRecursive"_s).isChecked(), options.RecursiveScan);
        EXPECT_EQ(Child<QRadioButton>(form, u"RBIgnore"_s).isChecked(), options.IgnoreDblFilenames);
    }
}

TEST(OptionsForm, NumbersAreKeptWithinTheRanges)
{
    TOptionsForm form;
    form.Fill({false, 500, 0, 20000, true, false, true});
    const TScanOptions read = form.Read();
    EXPECT_EQ(read.ScanDepth, 100);
    EXPECT_EQ(read.ImgMinWidth, 1);
    EXPECT_EQ(read.ImgMinHeight, 10000);
    form.Fill({false, -3, 150, 150, true, false, true});
    EXPECT_EQ(form.Read().ScanDepth, 0);
}

TEST(OptionsForm, OkTakesTheChangesCancelKeepsTheOptions)
{
    TOptionsForm form;
    TModalDriver driver;
    const TScanOptions before{false, 3, 150, 150, true, false, false};
    auto change = [](QWidget &modal) {
        QTest::mouseClick(&Child<QRadioButton>(modal, u"RBRecursive"_s), Qt::LeftButton);
        TypeNumber(Child<QSpinBox>(modal, u"EScanDepth"_s), u"7"_s);
        TypeNumber(Child<QSpinBox>(modal, u"EMinWidth"_s), u"240"_s);
        TypeNumber(Child<QSpinBox>(modal, u"EMinHeight"_s), u"abc"_s); // letters are not taken
        QTest::mouseClick(&Child<QCheckBox>(modal, u"ChkLinksToOthers"_s), Qt::LeftButton);
        QTest::mouseClick(&Child<QCheckBox>(modal, u"ChkPasswords"_s), Qt::LeftButton);
        QTest::mouseClick(&Child<QRadioButton>(modal, u"RBIgnore"_s), Qt::LeftButton);
    };

    driver.OnNextModal([&](QWidget &modal) {
        change(modal);
        QTest::keyClick(&Child<QSpinBox>(modal, u"EScanDepth"_s), Qt::Key_Escape);
    });
    TScanOptions options = before;
    EXPECT_FALSE(form.Edit(options));
    EXPECT_EQ(options, before);

    driver.OnNextModal([&](QWidget &modal) {
        EXPECT_TRUE(Child<QRadioButton>(modal, u"RBLbL"_s).isChecked()) << "filled again from the options";
        change(modal);
        // Enter in a number field is OK, with the number as typed.
        TypeNumber(Child<QSpinBox>(modal, u"EScanDepth"_s), u"12"_s);
        QTest::keyClick(&Child<QSpinBox>(modal, u"EScanDepth"_s), Qt::Key_Return);
    });
    EXPECT_TRUE(form.Edit(options));
    EXPECT_EQ(options, (TScanOptions{true, 12, 240, 150, false, true, true}));
}

TEST(OptionsForm, EveryControlHasItsNameAndALabel)
{
    TOptionsForm form;
    EXPECT_EQ(form.objectName(), u"OptionsForm"_s);
    EXPECT_EQ(form.windowTitle(), u"Optionen"_s);
    for (const char *name :
         {"GBParameter", "RBLbL", "RBRecursive", "EScanDepth", "ChkLinksToOthers", "ChkPasswords", "GBMinSize",
          "EMinWidth", "EMinHeight", "GBDoubles", "RBEnum", "RBIgnore", "BtnOK", "BtnCancel", "GBNetwork",
          "ChkRobots", "EPerHost", "EWait", "ChkRandomWait", "ERetries", "ERetryAfterCap", "ECookieFile",
          "BtnCookieFile", "EUserAgent", "ChkArchive", "ChkRefresh", "EPartMaxAge"})
        EXPECT_NE(form.findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    for (QWidget *spin : form.findChildren<QAbstractSpinBox *>()) {
        bool labelled = false;
        for (QLabel *label : form.findChildren<QLabel *>())
            labelled = labelled || label->buddy() == spin;
        EXPECT_TRUE(labelled) << spin->objectName().toStdString();
    }
    EXPECT_TRUE(Child<QPushButton>(form, u"BtnOK"_s).isDefault());
}

TEST(OptionsForm, NetworkOptionsAreEditedByTheUser)
{
    TOptionsForm form;
    const TNetworkOptions cases[] = {
        TNetworkOptions{},
        {false, 1, 2.5, true, 0, 0, 99, u"/tmp/cookies.txt"_s, u"Agent/1.0"_s, -1, false, true},
    };
    for (const TNetworkOptions &options : cases) {
        form.FillNetwork(options);
        EXPECT_EQ(form.ReadNetwork(), options);
    }

    TModalDriver driver;
    driver.OnNextModal([&](QWidget &modal) {
        Child<QCheckBox>(modal, u"ChkRobots"_s).click();
        TypeNumber(Child<QSpinBox>(modal, u"EPerHost"_s), u"2"_s);
        auto &wait = Child<QDoubleSpinBox>(modal, u"EWait"_s);
        wait.selectAll();
        QTest::keyClicks(&wait, u"1.5"_s);
        Child<QCheckBox>(modal, u"ChkRandomWait"_s).click();
        TypeNumber(Child<QSpinBox>(modal, u"ERetries"_s), u"5"_s);
        TypeNumber(Child<QSpinBox>(modal, u"ERetryAfterCap"_s), u"60"_s);
        QTest::keyClicks(&Child<QLineEdit>(modal, u"ECookieFile"_s), u"/home/u/cookies.txt"_s);
        QTest::keyClicks(&Child<QLineEdit>(modal, u"EUserAgent"_s), u"Mozilla/5.0"_s);
        QTest::mouseClick(&Child<QCheckBox>(modal, u"ChkArchive"_s), Qt::LeftButton);
        QTest::mouseClick(&Child<QCheckBox>(modal, u"ChkRefresh"_s), Qt::LeftButton);
        TypeNumber(Child<QSpinBox>(modal, u"EPartMaxAge"_s), u"30"_s);
        QTest::keyClick(&Child<QLineEdit>(modal, u"EUserAgent"_s), Qt::Key_Return);
    });
    form.FillNetwork(TNetworkOptions{});
    TScanOptions scan;
    ASSERT_TRUE(form.Edit(scan));
    const TNetworkOptions read = form.ReadNetwork();
    EXPECT_FALSE(read.Robots);
    EXPECT_EQ(read.PerHost, 2);
    EXPECT_DOUBLE_EQ(read.WaitSeconds, 1.5);
    EXPECT_TRUE(read.RandomWait);
    EXPECT_EQ(read.Retries, 5);
    EXPECT_EQ(read.RetryAfterCap, 60);
    EXPECT_EQ(read.CookieFile, u"/home/u/cookies.txt"_s);
    EXPECT_EQ(read.UserAgent, u"Mozilla/5.0"_s);
    EXPECT_EQ(read.CrawlDelayCap, TNetworkOptions::kDefaultCrawlDelayCap);
    EXPECT_FALSE(read.UseArchive);
    EXPECT_TRUE(read.Refresh);
    EXPECT_EQ(read.PartMaxAgeDays, 30);
}
