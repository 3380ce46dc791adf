// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/PasswordForm.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

#include "dialogs/DialogButtons.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kKeySize = 48;

// A key in the palette's text colour, for desktops whose theme has no
// password icon.
QPixmap DrawKey(const QPalette &palette, qreal dpr)
{
    QPixmap pixmap(QSize(kKeySize, kKeySize) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette.color(QPalette::WindowText), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(4, 4, 18, 18));
    QPainterPath shaft;
    shaft.moveTo(19, 19);
    shaft.lineTo(43, 43);
    shaft.moveTo(34, 34);
    shaft.lineTo(40, 28);
    shaft.moveTo(39, 39);
    shaft.lineTo(44, 34);
    painter.drawPath(shaft);
    return pixmap;
}

} // namespace

TPasswordForm::TPasswordForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"PasswordForm"_s);
    setWindowTitle(u"Anmeldung"_s);

    auto *key = new QLabel(this);
    const QIcon themed = QIcon::fromTheme(u"dialog-password"_s);
    key->setPixmap(themed.isNull() ? DrawKey(palette(), devicePixelRatioF())
                                   : themed.pixmap(QSize(kKeySize, kKeySize), devicePixelRatioF()));
    key->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto *security =
        new QLabel(u"Die aktuelle URL ist geschützt. Bitte geben Sie Benutzernamen und Passwort an:"_s, this);
    security->setObjectName(u"SecurityTextLbl"_s);
    security->setWordWrap(true);
    security->setTextFormat(Qt::PlainText);

    FHint = new QLabel(u"Benutzername oder Passwort wurden nicht angenommen. Bitte versuchen Sie es erneut."_s, this);
    FHint->setObjectName(u"LHint"_s);
    FHint->setWordWrap(true);
    FHint->setTextFormat(Qt::PlainText);
    FHint->setForegroundRole(QPalette::BrightText);
    FHint->hide();

    auto *group = new QGroupBox(u"Autorisierung"_s, this);
    group->setObjectName(u"GBAuthorization"_s);
    auto *hostLabel = new QLabel(u"Server:"_s, group);
    hostLabel->setObjectName(u"LHostText"_s);
    FHost = new QLabel(group);
    FHost->setObjectName(u"LHost"_s);
    FHost->setTextFormat(Qt::PlainText);
    FHost->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *userLabel = new QLabel(u"Benutzername:"_s, group);
    userLabel->setObjectName(u"LUsername"_s);
    FUsername = new QLineEdit(group);
    FUsername->setObjectName(u"Username"_s);
    FUsername->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    userLabel->setBuddy(FUsername);
    auto *passwordLabel = new QLabel(u"Passwort:"_s, group);
    passwordLabel->setObjectName(u"LPassword"_s);
    FPassword = new QLineEdit(group);
    FPassword->setObjectName(u"Password"_s);
    FPassword->setEchoMode(QLineEdit::Password);
    passwordLabel->setBuddy(FPassword);
    auto *form = new QFormLayout(group);
    form->addRow(hostLabel, FHost);
    form->addRow(userLabel, FUsername);
    form->addRow(passwordLabel, FPassword);

    const TOkCancelButtons buttons = MakeOkCancelButtons(*this, u"OKBtn"_s, u"OK"_s, u"CancelBtn"_s, u"Abbrechen"_s);
    connect(buttons.Box, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *right = new QVBoxLayout;
    right->addWidget(security);
    right->addWidget(FHint);
    right->addWidget(group);
    auto *top = new QHBoxLayout;
    top->addWidget(key);
    top->addLayout(right, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons.Box);
    security->setMinimumWidth(fontMetrics().averageCharWidth() * 48);
    FixDialogSize(*this);
}

TPasswordForm::~TPasswordForm() = default;

QString TPasswordForm::HostOf(const QString &url)
{
    QUrl parsed(url, QUrl::TolerantMode);
    if (parsed.host().isEmpty())
        parsed = QUrl(u"http://"_s + url, QUrl::TolerantMode);
    if (parsed.host().isEmpty())
        return url;
    return parsed.port() >= 0 ? parsed.host() + u':' + QString::number(parsed.port()) : parsed.host();
}

bool TPasswordForm::Ask(const QString &url, QString &user, QString &password)
{
    FHost->setText(HostOf(url));
    // The crawler asks again for the same address only when the server
    // refused what was confirmed for it.
    FHint->setVisible(url == FLastConfirmedUrl);
    FLastConfirmedUrl.clear();
    const bool confirmed = exec() == QDialog::Accepted;
    if (confirmed)
        FLastConfirmedUrl = url;
    user = FUsername->text();
    password = FPassword->text();
    // The secret is not kept in the window between questions.
    FUsername->clear();
    FPassword->clear();
    return confirmed;
}

void TPasswordForm::showEvent(QShowEvent *event)
{
    // Not when the window comes back from being minimised: what was typed stays.
    if (!event->spontaneous()) {
        FUsername->clear();
        FPassword->clear();
        FUsername->setFocus();
    }
    QDialog::showEvent(event);
}
