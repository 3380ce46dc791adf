// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <vector>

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

// Answers from a script, records what was asked. Used by tests and by
// non-interactive runs of the command-line tool.
class TScriptedPrompter final : public IPrompter
{
public:
    struct Call {
        enum class Kind { Message, InputQuery, AskPassword, OpenUrl } kind;
        QString caption;
        QString text; // message text, prompt, url
        Icon icon = Icon::Information;
        Buttons buttons = Buttons::Ok;
    };
    struct Reply {
        bool confirmed = false;        // InputQuery, AskPassword
        Answer answer = Answer::Cancel; // Message
        QString value;                 // InputQuery value, AskPassword user
        QString password;
    };

    // Queued replies are used in order; when none is left every question is
    // cancelled (messages with one button are answered Ok).
    void Push(Reply reply) { m_replies.push_back(std::move(reply)); }
    void PushAnswer(Answer answer) { Push(Reply{false, answer, {}, {}}); }

    const std::vector<Call> &Calls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }

    Answer Message(const QString &caption, const QString &text, Icon icon, Buttons buttons) override;
    bool InputQuery(const QString &caption, const QString &prompt, QString &value) override;
    bool AskPassword(const QString &url, QString &user, QString &password) override;
    void OpenUrl(const QString &url) override;

private:
    bool Next(Reply &reply);

    std::deque<Reply> m_replies;
    std::vector<Call> m_calls;
};
