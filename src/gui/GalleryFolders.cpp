// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/GalleryFolders.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString WithSeparator(const QString &path)
{
    QString clean = QDir::cleanPath(path);
    if (!clean.endsWith(u'/'))
        clean.append(u'/');
    return clean;
}

bool UsableFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir() && QDir::cleanPath(QFileInfo(path).absoluteFilePath()) != u"/";
}

} // namespace

QString StartFolder(const QString &lastDir, const QString &pictures, const QString &home)
{
    for (const QString &candidate : {lastDir, pictures, home}) {
        if (UsableFolder(candidate))
            return candidate;
    }
    return {};
}

bool SamePathText(const QString &a, const QString &b)
{
    return !a.isEmpty() && !b.isEmpty() && WithSeparator(a) == WithSeparator(b);
}

bool SameFolder(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (!first.isDir() || !second.isDir())
        return false;
    const QString canonical = first.canonicalFilePath();
    return !canonical.isEmpty() && canonical == second.canonicalFilePath();
}
