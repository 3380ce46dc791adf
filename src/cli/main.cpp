// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QGuiApplication>

#include "cli/CliCommand.h"
#include "thumbs/FileIcon.h"

using namespace Qt::Literals::StringLiterals;

namespace {

void PrintOverview(FILE *out)
{
    std::fputs("Usage: lumigrab-cli COMMAND [OPTIONS...]\n\n"
               "Lumigrab harvests pictures and other media from web sites and keeps\n"
               "thumbnail caches of folders. This tool runs its jobs without windows.\n\n"
               "Commands:\n",
               out);
    auto commands = Cli::Commands();
    std::sort(commands.begin(), commands.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    for (const auto &c : commands)
        std::fprintf(out, "  %-8s %s\n", c.name.toLocal8Bit().constData(), c.summary.toLocal8Bit().constData());
    std::fputs("\nRun 'lumigrab-cli COMMAND --help' for the options of a command.\n", out);
}

} // namespace

int main(int argc, char *argv[])
{
    // Thumbnails and file-type icons need the GUI classes, never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without a desktop session Qt falls back to a runtime folder of its own
    // and says so on every start; take the same fallback quietly.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray dir = QDir::tempPath().toLocal8Bit() + "/runtime-" + QByteArray::number(getuid());
        if (::mkdir(dir.constData(), 0700) == 0 || errno == EEXIST)
            qputenv("XDG_RUNTIME_DIR", dir);
    }
    // Harvesting and link listing read pictures but need no platform plugin:
    // a core application starts several times faster, which counts on every run.
    const bool core = argc > 1 && (std::strcmp(argv[1], "grab") == 0 || std::strcmp(argv[1], "links") == 0);
    // Qt's own event loop wakes itself once per batch of posted events where the
    // GLib one writes to its wake-up descriptor for each: thousands of system
    // calls in a harvest, and nothing here needs GLib.
    if (core && qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    // Every transfer allocates and frees receive buffers of 128 KiB; by default
    // the heap is handed back to the system and faulted in again each time.
    if (core) {
        mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
    }
    const std::unique_ptr<QCoreApplication> app =
        core ? std::make_unique<QCoreApplication>(argc, argv) : std::make_unique<QGuiApplication>(argc, argv);
    QCoreApplication::setApplicationName(u"lumigrab-cli"_s);
    QCoreApplication::setApplicationVersion(u"1.20"_s);
    if (!core)
        InitIconTheme();

    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        PrintOverview(stderr);
        return Cli::kExitUsage;
    }
    const QString name = args.takeFirst();
    if (name == u"--help"_s || name == u"-h"_s || name == u"help"_s) {
        PrintOverview(stdout);
        return Cli::kExitOk;
    }
    if (name == u"--version"_s) {
        std::puts("lumigrab-cli 1.20");
        return Cli::kExitOk;
    }
    for (const auto &command : Cli::Commands()) {
        if (command.name == name)
            return command.run(args);
    }
    Cli::PrintError(u"unknown command '%1'"_s.arg(name));
    PrintOverview(stderr);
    return Cli::kExitUsage;
}
