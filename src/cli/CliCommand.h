// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

class QCommandLineParser;
class QJsonDocument;

// Sub-commands of lumigrab-cli register themselves with a TCliCommandRegistrar
// at namespace scope in their own source file.
namespace Cli {

enum ExitCode { kExitOk = 0, kExitRuntime = 1, kExitUsage = 2 };

struct TCommand {
    QString name;
    QString summary; // one line for the overview
    // args excludes the program and command names.
    std::function<int(const QStringList &args)> run;
};

const std::vector<TCommand> &Commands();

struct TCommandRegistrar {
    explicit TCommandRegistrar(TCommand command);
};

// Parses `args` for the command `name`. Returns the exit code when the
// command is done already: kExitUsage after printing a bad option and the
// usage to stderr, kExitOk after printing --help to stdout.
std::optional<int> Parse(QCommandLineParser &parser, const QString &name, const QStringList &args);

void PrintError(const QString &text);              // "lumigrab-cli: <text>" on stderr
int UsageError(const QString &name, const QString &text); // prints, returns kExitUsage
bool StderrIsTerminal();
bool StdinIsTerminal();

// Writes the document to `path`, or to stdout when path is empty. The file is
// written whole or not at all. Returns false (after printing why) on failure.
bool WriteJson(const QJsonDocument &doc, const QString &path);

} // namespace Cli
