// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include "util/FileOps.h"

// Folders the gallery never deletes or renames, because the user or this
// program would lose the ground under their feet: "/", the home folder, the
// desktop's user folders (Desktop, Documents, Downloads, Music, Pictures,
// Videos and the others named in user-dirs.dirs), every folder holding one of
// those, mount points, and the folders the caller names here together with
// the folders that hold them. Paths are compared resolved (symlinks, "..").
struct TProtectedFolders {
    QString ProgramFolder;
    QString SettingsFolder;
    QString DownloadTarget; // the active download target while the downloader runs, else empty
};

bool IsProtectedFolder(const QString &folder, const TProtectedFolders &own);

// The folders protected together with those they hold, resolved (for tests
// and for graying out commands ahead).
QStringList ProtectedFolderRoots(const TProtectedFolders &own);

// Moves the folder into the trash as a whole (Trash.h), unless protected.
TFileResult TrashFolder(const QString &folder, const TProtectedFolders &own);

// Renames the folder in place (CheckFileName rules), never onto an existing
// name, unless protected. Path = the new path when Done.
TFileResult RenameFolder(const QString &folder, const QString &newName, const TProtectedFolders &own);
