// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/DataFiles.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

QString WithSeparator(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

QString InstalledDataFolder()
{
    return WithSeparator(QStringLiteral(LUMIGRAB_DATADIR));
}

QString InstalledProgramFolder()
{
    return WithSeparator(QStringLiteral(LUMIGRAB_BINDIR));
}

bool IsInstalledProgramFolder(const QString &folder)
{
    return !folder.isEmpty() && QDir::cleanPath(folder) == QDir::cleanPath(InstalledProgramFolder());
}

QStringList DataFolders(const QString &programFolder)
{
    QStringList folders;
    if (!programFolder.isEmpty())
        folders.append(WithSeparator(programFolder));
    const QString installed = InstalledDataFolder();
    if (folders.isEmpty() || QDir::cleanPath(folders.front()) != QDir::cleanPath(installed))
        folders.append(installed);
    return folders;
}

QString FindDataFile(QStringView relativePath, const QStringList &folders)
{
    for (const QString &folder : folders) {
        const QString path = WithSeparator(folder) + relativePath;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}
