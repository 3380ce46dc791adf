// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "dialogs/InputQueryDialog.h"
#include "support/ModalDriver.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QLineEdit &EditOf(QWidget &modal)
{
    return *modal.findChild<QLineEdit *>();
}

} // namespace

TEST(InputQueryDialog, ConfirmedTextComesBackAsTyped)
{
    const struct {
        const char *what;
        QString typed; // replaces the selected value
        QString expected;
    } cases[] = {
        {"new text", u"new"_s, u"new"_s},
        {"blanks kept", u"  a b  "_s, u"  a b  "_s},
        {"empty text", u""_s, u""_s},
    };
    for (const auto &c : cases) {
        TModalDriver driver;
        driver.OnNextModal([&](QWidget &modal) {
            QLineEdit &edit = EditOf(modal);
            EXPECT_EQ(edit.selectedText(), u"old"_s) << "the value starts selected";
            QTest::keyClick(&edit, Qt::Key_Delete);
            QTest::keyClicks(&edit, c.typed);
            QTest::keyClick(&edit, Qt::Key_Return); // OK is the default button
        });
        QString value = u"old"_s;
        EXPECT_TRUE(InputQueryDialog(nullptr, u"Caption"_s, u"Prompt:"_s, value)) << c.what;
        EXPECT_EQ(value, c.expected) << c.what;
    }
}

TEST(InputQueryDialog, EscCancelAndCloseLeaveTheValue)
{
    const std::function<void(QWidget &)> ways[] = {
        [](QWidget &modal) { QTest::keyClick(&EditOf(modal), Qt::Key_Escape); },
        [](QWidget &modal) { QTest::mouseClick(modal.findChild<QPushButton *>(u"BtnCancel"_s), Qt::LeftButton); },
        [](QWidget &modal) { modal.close(); },
    };
    for (const auto &way : ways) {
        TModalDriver driver;
        driver.OnNextModal([&](QWidget &modal) {
            QTest::keyClicks(&EditOf(modal), u"changed"_s);
            way(modal);
        });
        QString value = u"old"_s;
        EXPECT_FALSE(InputQueryDialog(nullptr, u"C"_s, u"P"_s, value));
        EXPECT_EQ(value, u"old"_s);
    }
}

TEST(InputQueryDialog, TypingStopsAt255ButALongerValueIsKeptWhole)
{
    TModalDriver driver;
    driver.OnNextModal([](QWidget &modal) {
        QTest::keyClicks(&EditOf(modal), QString(300, u'a'));
        QTest::keyClick(&EditOf(modal), Qt::Key_Return);
    });
    QString value;
    ASSERT_TRUE(InputQueryDialog(nullptr, u"C"_s, u"P"_s, value));
    EXPECT_EQ(value, QString(kInputQueryMaxTyped, u'a'));

    const QString longValue = QString(280, u'b') + u"end"_s;
    driver.OnNextModal([](QWidget &modal) {
        QLineEdit &edit = EditOf(modal);
        QTest::keyClick(&edit, Qt::Key_End);
        QTest::keyClicks(&edit, u"x"_s); // no room to grow
        QTest::keyClick(&edit, Qt::Key_Return);
    });
    value = longValue;
    ASSERT_TRUE(InputQueryDialog(nullptr, u"C"_s, u"P"_s, value));
    EXPECT_EQ(value, longValue);

    driver.OnNextModal([](QWidget &modal) {
        QLineEdit &edit = EditOf(modal);
        QTest::keyClick(&edit, Qt::Key_End);
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QTest::keyClicks(&edit, u"xy"_s); // still past the limit: refused
        QTest::keyClick(&edit, Qt::Key_Return);
    });
    value = longValue;
    ASSERT_TRUE(InputQueryDialog(nullptr, u"C"_s, u"P"_s, value));
    EXPECT_EQ(value, longValue.chopped(1));
}

TEST(InputQueryDialog, ShowsCaptionPromptAndButtonsAsPlainText)
{
    TModalDriver driver;
    driver.OnNextModal([](QWidget &modal) {
        EXPECT_EQ(modal.windowTitle(), u"<i>C</i>"_s);
        auto *label = modal.findChild<QLabel *>();
        EXPECT_EQ(label->text(), u"<b>P</b>"_s);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->buddy(), &EditOf(modal));
        auto *ok = modal.findChild<QPushButton *>(u"BtnOK"_s);
        EXPECT_EQ(ok->text(), u"OK"_s);
        EXPECT_TRUE(ok->isDefault());
        EXPECT_EQ(modal.findChild<QPushButton *>(u"BtnCancel"_s)->text(), u"Abbrechen"_s);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    QString value;
    EXPECT_TRUE(InputQueryDialog(nullptr, u"<i>C</i>"_s, u"<b>P</b>"_s, value));
}
