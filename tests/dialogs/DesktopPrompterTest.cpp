// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "dialogs/DesktopPrompter.h"
#include "dialogs/PasswordForm.h"
#include "support/ModalDriver.h"

using namespace Qt::Literals::StringLiterals;
using Answer = IPrompter::Answer;
using Buttons = IPrompter::Buttons;

namespace {

QPushButton *ButtonWithText(QWidget &box, const QString &text)
{
    for (QPushButton *button : box.findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

class TUrlCatcher final : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> Urls;
public Q_SLOTS:
    void Open(const QUrl &url) { Urls.append(url); }
};

} // namespace

TEST(DesktopPrompter, MapsButtonsToAnswers)
{
    const QString esc = u"Esc"_s;
    const struct {
        Buttons buttons;
        QString press; // button text, or Esc (also what the close box does)
        QStringList shown;
        Answer answer;
    } cases[] = {
        {Buttons::Ok, u"OK"_s, {u"OK"_s}, Answer::Ok},
        {Buttons::Ok, esc, {u"OK"_s}, Answer::Ok},
        {Buttons::OkCancel, u"OK"_s, {u"OK"_s, u"Abbrechen"_s}, Answer::Ok},
        {Buttons::OkCancel, u"Abbrechen"_s, {u"OK"_s, u"Abbrechen"_s}, Answer::Cancel},
        {Buttons::OkCancel, esc, {u"OK"_s, u"Abbrechen"_s}, Answer::Cancel},
        {Buttons::YesNo, u"Ja"_s, {u"Ja"_s, u"Nein"_s}, Answer::Yes},
        {Buttons::YesNo, u"Nein"_s, {u"Ja"_s, u"Nein"_s}, Answer::No},
        {Buttons::YesNo, esc, {u"Ja"_s, u"Nein"_s}, Answer::No},
        {Buttons::YesNoCancel, u"Ja"_s, {u"Ja"_s, u"Nein"_s, u"Abbrechen"_s}, Answer::Yes},
        {Buttons::YesNoCancel, u"Nein"_s, {u"Ja"_s, u"Nein"_s, u"Abbrechen"_s}, Answer::No},
        {Buttons::YesNoCancel, u"Abbrechen"_s, {u"Ja"_s, u"Nein"_s, u"Abbrechen"_s}, Answer::Cancel},
        {Buttons::YesNoCancel, esc, {u"Ja"_s, u"Nein"_s, u"Abbrechen"_s}, Answer::Cancel},
    };
    TPasswordForm passwordForm;
    TDesktopPrompter prompter(nullptr, passwordForm);
    for (const auto &c : cases) {
        const std::string what = c.press.toStdString() + " of " + c.shown.join(u'/').toStdString();
        TModalDriver driver;
        driver.OnNextModal([&](QWidget &modal) {
            QStringList shown;
            for (QPushButton *button : modal.findChildren<QPushButton *>())
                shown.append(button->text());
            shown.sort();
            QStringList expected = c.shown;
            expected.sort();
            EXPECT_EQ(shown, expected) << what;
            if (c.press == esc)
                QTest::keyClick(&modal, Qt::Key_Escape);
            else
                QTest::mouseClick(ButtonWithText(modal, c.press), Qt::LeftButton);
        });
        EXPECT_EQ(prompter.Message(u"Frage"_s, u"Text"_s, IPrompter::Icon::Question, c.buttons), c.answer) << what;
    }
}

TEST(DesktopPrompter, ShowsIconAndPlainText)
{
    const struct {
        IPrompter::Icon icon;
        QMessageBox::Icon shown;
    } cases[] = {
        {IPrompter::Icon::Information, QMessageBox::Information},
        {IPrompter::Icon::Warning, QMessageBox::Warning},
        {IPrompter::Icon::Error, QMessageBox::Critical},
        {IPrompter::Icon::Question, QMessageBox::Question},
    };
    TPasswordForm passwordForm;
    TDesktopPrompter prompter(nullptr, passwordForm);
    for (const auto &c : cases) {
        TModalDriver driver;
        driver.OnNextModal([&](QWidget &modal) {
            auto &box = static_cast<QMessageBox &>(modal);
            EXPECT_EQ(box.icon(), c.shown);
            EXPECT_EQ(box.textFormat(), Qt::PlainText);
            EXPECT_EQ(box.text(), u"<a href=\"x\">Seite</a>"_s);
            EXPECT_EQ(box.windowTitle(), u"Titel"_s);
            box.accept();
        });
        prompter.Message(u"Titel"_s, u"<a href=\"x\">Seite</a>"_s, c.icon, Buttons::Ok);
    }
}

TEST(DesktopPrompter, PromptsThroughTheDialogsAndOpensAddresses)
{
    TPasswordForm passwordForm;
    TDesktopPrompter prompter(nullptr, passwordForm);
    TModalDriver driver;

    driver.OnNextModal([](QWidget &modal) {
        QTest::keyClicks(modal.findChild<QLineEdit *>(), u"typed"_s);
        QTest::mouseClick(modal.findChild<QPushButton *>(u"BtnOK"_s), Qt::LeftButton);
    });
    QString value;
    EXPECT_TRUE(prompter.InputQuery(u"C"_s, u"P"_s, value));
    EXPECT_EQ(value, u"typed"_s);

    driver.OnNextModal([](QWidget &modal) {
        EXPECT_EQ(&modal, modal.window());
        EXPECT_EQ(modal.objectName(), u"PasswordForm"_s);
        QTest::keyClicks(modal.findChild<QLineEdit *>(u"Username"_s), u"bob"_s);
        QTest::keyClicks(modal.findChild<QLineEdit *>(u"Password"_s), u"secret"_s);
        QTest::mouseClick(modal.findChild<QPushButton *>(u"OKBtn"_s), Qt::LeftButton);
    });
    QString user, password;
    EXPECT_TRUE(prompter.AskPassword(u"http://example.com/a"_s, user, password));
    EXPECT_EQ(user, u"bob"_s);
    EXPECT_EQ(password, u"secret"_s);

    TUrlCatcher catcher;
    QDesktopServices::setUrlHandler(u"https"_s, &catcher, "Open");
    prompter.OpenUrl(u"https://example.com/page?a=1"_s);
    QDesktopServices::unsetUrlHandler(u"https"_s);
    ASSERT_EQ(catcher.Urls.size(), 1);
    EXPECT_EQ(catcher.Urls.front(), QUrl(u"https://example.com/page?a=1"_s));
}

#include "DesktopPrompterTest.moc"
