// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The files the program reads at run time (the language file, the help pages)
// sit beside the program in a build tree and in <datadir>/lumigrab once
// installed. The program folder is searched first, so a copy there wins.

// The installed data folder, with a trailing "/".
QString InstalledDataFolder();
// The folder an install puts the programs in, with a trailing "/". A program
// started from there belongs to the system (a package's files), so what it
// writes goes to the user's folders, never beside it, even for root.
QString InstalledProgramFolder();
bool IsInstalledProgramFolder(const QString &folder);
// The folders searched, in order: programFolder, then the installed data
// folder; each with a trailing "/", each once.
QStringList DataFolders(const QString &programFolder);
// The path of `relativePath` ("english.lng", "help/de/index.html") in the
// first of `folders` that holds it as a file; empty when none does.
QString FindDataFile(QStringView relativePath, const QStringList &folders);
