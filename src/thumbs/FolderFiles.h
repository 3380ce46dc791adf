// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <vector>

#include <QDateTime>
#include <QString>

// One directory entry as the folder scan sees it.
struct TFileInfo {
    QString Name;        // without folder
    qint64 Size = 0;     // the cache keeps 32 bits; see SavedFileSize
    QDateTime LastWrite; // UTC
};

// The plain files of a folder as the scan sees them, in the file system's
// order: regular files and links to them; no folders, devices or hidden files
// (names starting with "."). Without `withFacts` only the names are filled.
// `stop` is asked before each entry.
std::vector<TFileInfo> ListFolderFiles(const QString &directory, bool withFacts,
                                       const std::function<bool()> &stop = {});

// `directory` with a trailing "/".
QString WithSlash(const QString &directory);
