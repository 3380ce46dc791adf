// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The desktop's applications for a file type, read the freedesktop.org way:
// .desktop files in the XDG data folders' "applications" and the
// mimeapps.list files that add, remove and choose defaults.

// One application's launcher.
struct TDesktopEntry {
    QString Id;   // file name below "applications", sub-folders joined with "-"
    QString Path; // the .desktop file
    QString Name; // localised where the file has it
    QString Exec;
    QString Icon;
    QString TryExec;
    QStringList MimeTypes;
    bool Hidden = false; // a deleted entry: shadows the ones below it
    bool NoDisplay = false;
    bool Terminal = false;
};

// Parses the "[Desktop Entry]" group; nothing for content without one or for
// an entry that is no application. `languages` are the locale's keys in
// order of preference ("de_DE", "de").
std::optional<TDesktopEntry> ParseDesktopEntry(const QByteArray &content, const QString &id,
                                               const QStringList &languages);

// One mimeapps.list file, by MIME type.
struct TMimeAppsList {
    QHash<QString, QStringList> Defaults;
    QHash<QString, QStringList> Added;
    QHash<QString, QStringList> Removed;
};
TMimeAppsList ParseMimeAppsList(const QByteArray &content);

// The applications for a file of `mimeTypes` (its type first, then the
// types it derives from), `lists` highest precedence first, among the
// installed `apps`. The default application comes first; `hasDefault` says
// whether a list chose it.
QList<TDesktopEntry> AppsForMimeTypes(const QStringList &mimeTypes, const QList<TMimeAppsList> &lists,
                                      const QList<TDesktopEntry> &apps, bool *hasDefault = nullptr);

// The command line for opening `file` with `app`: the program first, then
// its arguments, the field codes filled in. A command that names no file
// gets it appended. Nothing for a malformed Exec line.
std::optional<QStringList> ExecArguments(const TDesktopEntry &app, const QString &file);

// Everything the desktop has installed, read from the XDG folders of the
// environment.
struct TDesktopApps {
    QList<TDesktopEntry> Apps; // installed and runnable here, unique ids
    QList<TMimeAppsList> Lists;
};
TDesktopApps ReadDesktopApps();

// The applications for a local file (its type from the MIME database).
QList<TDesktopEntry> AppsForFile(const QString &path, const TDesktopApps &desktop);

// Starts `app` on `file` as its own process, never through a shell.
bool LaunchApp(const TDesktopEntry &app, const QString &file, QString &error);
