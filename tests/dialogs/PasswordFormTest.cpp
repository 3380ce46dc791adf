// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "dialogs/PasswordForm.h"
#include "support/ModalDriver.h"

using namespace Qt::Literals::StringLiterals;

TEST(PasswordForm, NamesTheServerThatAsks)
{
    const struct {
        QString url;
        QString host;
    } cases[] = {
        {u"http://example.com/private/"_s, u"example.com"_s},
        {u"https://bob:pw@example.com:8443/x"_s, u"example.com:8443"_s},
        {u"example.com/path"_s, u"example.com"_s},
        {u"127.0.0.1:8080"_s, u"127.0.0.1:8080"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TPasswordForm::HostOf(c.url), c.host) << c.url.toStdString();
}

TEST(PasswordForm, StartsEmptyEveryTimeAndReturnsTheFields)
{
    TPasswordForm form;
    auto *user = form.findChild<QLineEdit *>(u"Username"_s);
    auto *password = form.findChild<QLineEdit *>(u"Password"_s);
    ASSERT_TRUE(user && password);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    TModalDriver driver;
    auto expectFresh = [&](QWidget &modal, const QString &host) {
        EXPECT_TRUE(user->text().isEmpty());
        EXPECT_TRUE(password->text().isEmpty());
        EXPECT_EQ(modal.focusWidget(), user);
        auto *hostLabel = modal.findChild<QLabel *>(u"LHost"_s);
        EXPECT_EQ(hostLabel->text(), host);
        EXPECT_EQ(hostLabel->textFormat(), Qt::PlainText);
    };
    auto *hint = form.findChild<QLabel *>(u"LHint"_s);
    ASSERT_NE(hint, nullptr);

    user->setText(u"stale"_s);
    password->setText(u"stale"_s);
    driver.OnNextModal([&](QWidget &modal) {
        expectFresh(modal, u"a.example"_s);
        EXPECT_TRUE(hint->isHidden());
        QTest::keyClicks(user, u"bob"_s);
        QTest::keyClicks(password, u"secret"_s);
        QTest::keyClick(password, Qt::Key_Return);
    });
    QString u, p;
    EXPECT_TRUE(form.Ask(u"http://a.example/x"_s, u, p));
    EXPECT_EQ(u, u"bob"_s);
    EXPECT_EQ(p, u"secret"_s);
    EXPECT_TRUE(password->text().isEmpty()) << "the secret is not kept in the window";

    // The same address asking again: what was typed was refused. Empty
    // again, with a hint; Cancel.
    driver.OnNextModal([&](QWidget &modal) {
        expectFresh(modal, u"a.example"_s);
        EXPECT_FALSE(hint->isHidden()) << "no hint after a refused password";
        QTest::keyClicks(user, u"eve"_s);
        QTest::mouseClick(modal.findChild<QPushButton *>(u"CancelBtn"_s), Qt::LeftButton);
    });
    EXPECT_FALSE(form.Ask(u"http://a.example/x"_s, u, p));

    driver.OnNextModal([&](QWidget &modal) {
        expectFresh(modal, u"b.example"_s);
        EXPECT_TRUE(hint->isHidden());
        QTest::keyClick(user, Qt::Key_Escape);
    });
    EXPECT_FALSE(form.Ask(u"http://b.example/"_s, u, p));
    EXPECT_TRUE(u.isEmpty());
}
