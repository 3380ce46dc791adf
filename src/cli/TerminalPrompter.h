// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/Prompter.h"

// Questions of a command-line run. Passwords are asked on the terminal only
// when the user allowed it and stdin is a terminal; everything else takes the
// answer that changes nothing (messages go to stderr).
class TTerminalPrompter final : public IPrompter
{
public:
    explicit TTerminalPrompter(bool askPasswords) : FAskPasswords(askPasswords) {}

    // After Ctrl+C every Yes/No question is answered Yes ("end it all").
    void SetInterrupted(bool on) { FInterrupted = on; }

    Answer Message(const QString &caption, const QString &text, Icon icon, Buttons buttons) override;
    bool InputQuery(const QString &caption, const QString &prompt, QString &value) override;
    bool AskPassword(const QString &url, QString &user, QString &password) override;
    void OpenUrl(const QString &url) override;

private:
    bool FAskPasswords;
    bool FInterrupted = false;
};
