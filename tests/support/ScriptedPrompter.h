// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <vector>

#include "app/Prompter.h"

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
        bool confirmed = false;         // InputQuery, AskPassword
        Answer answer = Answer::Cancel; // Message
        QString value;                  // InputQuery value, AskPassword user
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
