// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

struct TFileResult;

// The marker that replaces the remembered folder once the gallery has had
// its first folder change after start.
inline constexpr char16_t kStartFolderDone[] = u"*DONE*";

// The folder the gallery opens at start: `lastDir` when it is a folder,
// else `pictures`, else `home`; never the root "/" (empty when none fits).
QString StartFolder(const QString &lastDir, const QString &pictures, const QString &home);

// The same path once both are cleaned and end in "/": a folder remembered
// without the separator matches the tree's selection.
bool SamePathText(const QString &a, const QString &b);

// Both name one existing folder, links and "/" at the end resolved; false
// when either is empty or missing.
bool SameFolder(const QString &a, const QString &b);

// The lines of a message about many files: the first 15, then a count of
// the rest.
QString NameList(const QStringList &lines);

// "name: the system's reason", or the name alone when there is none.
QString NameWithReason(const QString &name, const TFileResult &result);
