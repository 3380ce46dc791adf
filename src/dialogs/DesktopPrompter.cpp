// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/DesktopPrompter.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QUrl>

#include "dialogs/InputQueryDialog.h"
#include "dialogs/PasswordForm.h"
#include "lang/Babylon.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QMessageBox::Icon BoxIcon(IPrompter::Icon icon)
{
    switch (icon) {
    case IPrompter::Icon::Information:
        return QMessageBox::Information;
    case IPrompter::Icon::Warning:
        return QMessageBox::Warning;
    case IPrompter::Icon::Error:
        return QMessageBox::Critical;
    case IPrompter::Icon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

} // namespace

TDesktopPrompter::TDesktopPrompter(QWidget *parent, TPasswordForm &passwordForm)
    : FParent(parent), FPasswordForm(passwordForm)
{
}

IPrompter::Answer TDesktopPrompter::Message(const QString &caption, const QString &text, Icon icon, Buttons buttons)
{
    // On the heap: the parent may be destroyed while the box runs.
    const QPointer<QMessageBox> box = new QMessageBox(FParent.data());
    const auto cleanup = qScopeGuard([&box] { delete box.data(); });
    box->setObjectName(u"MessageBox"_s);
    box->setIcon(BoxIcon(icon));
    box->setWindowTitle(caption);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);

    const bool withOk = buttons == Buttons::Ok || buttons == Buttons::OkCancel;
    const bool withYesNo = buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel;
    const bool withCancel = buttons == Buttons::OkCancel || buttons == Buttons::YesNoCancel;
    QPushButton *ok = withOk ? box->addButton(GetText(u"BtnOK"_s, u"OK"_s), QMessageBox::AcceptRole) : nullptr;
    QPushButton *yes = withYesNo ? box->addButton(GetText(u"BtnYes"_s, u"Ja"_s), QMessageBox::YesRole) : nullptr;
    QPushButton *no = withYesNo ? box->addButton(GetText(u"BtnNo"_s, u"Nein"_s), QMessageBox::NoRole) : nullptr;
    QPushButton *cancel =
        withCancel ? box->addButton(GetText(u"BtnCancel"_s, u"Abbrechen"_s), QMessageBox::RejectRole) : nullptr;
    box->setDefaultButton(ok ? ok : yes);
    // Esc and the close box: Cancel where there is one, else No, else OK.
    box->setEscapeButton(cancel ? cancel : (no ? no : ok));

    const Answer closed = withCancel ? Answer::Cancel : (withYesNo ? Answer::No : Answer::Ok);
    box->exec();
    const QAbstractButton *clicked = box ? box->clickedButton() : nullptr;
    if (!clicked)
        return closed;
    if (clicked == ok)
        return Answer::Ok;
    if (clicked == yes)
        return Answer::Yes;
    if (clicked == no)
        return Answer::No;
    return closed;
}

bool TDesktopPrompter::InputQuery(const QString &caption, const QString &prompt, QString &value)
{
    return InputQueryDialog(FParent.data(), caption, prompt, value);
}

bool TDesktopPrompter::AskPassword(const QString &url, QString &user, QString &password)
{
    return FPasswordForm.Ask(url, user, password);
}

void TDesktopPrompter::OpenUrl(const QString &url)
{
    QDesktopServices::openUrl(QUrl::fromUserInput(url));
}
