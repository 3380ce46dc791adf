// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TerminalPrompter.h"

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

#include <QUrl>

#include "cli/CliCommand.h"

using namespace Qt::Literals::StringLiterals;

namespace {

bool ReadLine(QString &line)
{
    std::string text;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n <= 0)
            return false; // end of input, or interrupted by Ctrl+C
        if (c == '\n')
            break;
        text.push_back(c);
    }
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    line = QString::fromLocal8Bit(text.data(), qsizetype(text.size()));
    return true;
}

// Reads a line with the terminal's echo switched off.
bool ReadSecret(QString &line)
{
    termios saved{};
    const bool haveTerminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (haveTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool ok = ReadLine(line);
    if (haveTerminal)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputs("\n", stderr);
    return ok;
}

} // namespace

IPrompter::Answer TTerminalPrompter::Message(const QString &caption, const QString &text, Icon, Buttons buttons)
{
    if (buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel) {
        if (FInterrupted)
            return Answer::Yes;
        return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
    }
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
}

bool TTerminalPrompter::InputQuery(const QString &, const QString &, QString &)
{
    return false;
}

bool TTerminalPrompter::AskPassword(const QString &url, QString &user, QString &password)
{
    user.clear();
    password.clear();
    if (!FAskPasswords || FInterrupted || !Cli::StdinIsTerminal())
        return false;
    // The host alone: the address may carry a password (a wrong one, typed
    // into it) and its path is no help in choosing what to type.
    const QUrl parsed(url);
    QString host = parsed.host();
    if (host.isEmpty())
        host = u"the server"_s;
    else if (parsed.port() >= 0)
        host += u':' + QString::number(parsed.port());
    std::fprintf(stderr, "\n%s asks for a password.\nUser name: ", host.toLocal8Bit().constData());
    std::fflush(stderr);
    if (!ReadLine(user))
        return false;
    std::fputs("Password: ", stderr);
    std::fflush(stderr);
    return ReadSecret(password);
}

void TTerminalPrompter::OpenUrl(const QString &)
{
}
