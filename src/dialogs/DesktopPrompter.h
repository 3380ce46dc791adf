// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/Prompter.h"

class TPasswordForm;

// The questions of the desktop program: message boxes over the main window,
// the one-line prompt, the password form, and the desktop's default handler
// for addresses. Captions and texts are shown as plain text.
class TDesktopPrompter final : public IPrompter
{
public:
    // The parent window may be null (boxes then have no owner) and may go away
    // before the prompter; the password form must outlive it.
    TDesktopPrompter(QWidget *parent, TPasswordForm &passwordForm);

    void SetParentWindow(QWidget *parent) { FParent = parent; }

    Answer Message(const QString &caption, const QString &text, Icon icon, Buttons buttons) override;
    bool InputQuery(const QString &caption, const QString &prompt, QString &value) override;
    bool AskPassword(const QString &url, QString &user, QString &password) override;
    void OpenUrl(const QString &url) override;

private:
    QPointer<QWidget> FParent;
    TPasswordForm &FPasswordForm;
};
