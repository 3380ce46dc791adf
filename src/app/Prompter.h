// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Every modal question, message box and hand-off to the desktop goes through
// this interface: the desktop program shows real dialogs, the command-line
// tool answers on the terminal, tests script the answers.
class IPrompter
{
public:
    enum class Icon { Information, Warning, Error, Question };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Answer { Ok, Cancel, Yes, No };

    virtual ~IPrompter() = default;

    // A message box; returns the button pressed (closing the box counts as
    // Cancel, or No where there is no Cancel).
    virtual Answer Message(const QString &caption, const QString &text, Icon icon, Buttons buttons) = 0;

    // One-line text prompt. True when confirmed; only then is `value` changed.
    virtual bool InputQuery(const QString &caption, const QString &prompt, QString &value) = 0;

    // The password prompt for a protected page. Both fields start empty each
    // time; true when confirmed with OK.
    virtual bool AskPassword(const QString &url, QString &user, QString &password) = 0;

    // Opens an address or a file with the desktop's default handler.
    virtual void OpenUrl(const QString &url) = 0;
};
