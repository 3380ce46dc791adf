// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliCommand.h"

#include <cstdio>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QSaveFile>

using namespace Qt::Literals::StringLiterals;

namespace Cli {

namespace {
std::vector<TCommand> &Registry()
{
    static std::vector<TCommand> commands;
    return commands;
}
} // namespace

const std::vector<TCommand> &Commands()
{
    return Registry();
}

TCommandRegistrar::TCommandRegistrar(TCommand command)
{
    Registry().push_back(std::move(command));
}

void PrintError(const QString &text)
{
    std::fprintf(stderr, "lumigrab-cli: %s\n", text.toLocal8Bit().constData());
}

int UsageError(const QString &name, const QString &text)
{
    PrintError(text);
    std::fprintf(stderr, "Try 'lumigrab-cli %s --help'.\n", name.toLocal8Bit().constData());
    return kExitUsage;
}

std::optional<int> Parse(QCommandLineParser &parser, const QString &name, const QStringList &args)
{
    const QCommandLineOption help({u"h"_s, u"help"_s}, u"Show this help."_s);
    parser.addOption(help);
    if (!parser.parse(QStringList{u"lumigrab-cli "_s + name} + args))
        return UsageError(name, parser.errorText());
    if (parser.isSet(help)) {
        // Qt names the program by its path; the user typed a command.
        QString text = parser.helpText();
        text.replace(u"Usage: "_s + QCoreApplication::arguments().value(0), u"Usage: lumigrab-cli "_s + name);
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return kExitOk;
    }
    return std::nullopt;
}

bool StderrIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

bool StdinIsTerminal()
{
    return isatty(STDIN_FILENO) == 1;
}

bool WriteJson(const QJsonDocument &doc, const QString &path)
{
    const QByteArray bytes = doc.toJson(QJsonDocument::Indented);
    if (path.isEmpty()) {
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
        std::fflush(stdout);
        return true;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        PrintError(u"cannot write %1: %2"_s.arg(path, file.errorString()));
        return false;
    }
    return true;
}

} // namespace Cli
