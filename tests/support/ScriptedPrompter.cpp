// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ScriptedPrompter.h"

bool TScriptedPrompter::Next(Reply &reply)
{
    if (m_replies.empty())
        return false;
    reply = std::move(m_replies.front());
    m_replies.pop_front();
    return true;
}

IPrompter::Answer TScriptedPrompter::Message(const QString &caption, const QString &text, Icon icon, Buttons buttons)
{
    m_calls.push_back({Call::Kind::Message, caption, text, icon, buttons});
    Reply reply;
    if (Next(reply))
        return reply.answer;
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::YesNo:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

bool TScriptedPrompter::InputQuery(const QString &caption, const QString &prompt, QString &value)
{
    m_calls.push_back({Call::Kind::InputQuery, caption, prompt, Icon::Question, Buttons::OkCancel});
    Reply reply;
    if (!Next(reply) || !reply.confirmed)
        return false;
    value = reply.value;
    return true;
}

bool TScriptedPrompter::AskPassword(const QString &url, QString &user, QString &password)
{
    m_calls.push_back({Call::Kind::AskPassword, {}, url, Icon::Question, Buttons::OkCancel});
    user.clear();
    password.clear();
    Reply reply;
    if (!Next(reply))
        return false;
    user = reply.value;
    password = reply.password;
    return reply.confirmed;
}

void TScriptedPrompter::OpenUrl(const QString &url)
{
    m_calls.push_back({Call::Kind::OpenUrl, {}, url, Icon::Information, Buttons::Ok});
}
