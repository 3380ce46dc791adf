// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ExcludedLinksFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "lang/Babylon.h"
#include "util/Cp1252.h"
#include "util/DataFiles.h"
#include "util/TextUtils.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QString WithSeparator(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// The file can be replaced when the folder takes new files and an existing
// file is writable (a save writes a new file and renames it over the old one).
bool IsFolderWritable(const QString &folder, const QString &path)
{
    const QFileInfo dir(folder);
    if (!dir.isDir() || !dir.isWritable())
        return false;
    const QFileInfo file(path);
    return !file.exists() || file.isWritable();
}

} // namespace

TExcludedLinksFile::TExcludedLinksFile(const QString &programFolder, const QString &configFolder,
                                       bool programFolderWritable)
    : FProgramPath(WithSeparator(programFolder) + QStringView(kFileName)),
      FConfigPath(WithSeparator(configFolder) + QStringView(kFileName)), FProgramFolderWritable(programFolderWritable)
{
}

TExcludedLinksFile TExcludedLinksFile::ForProgram()
{
    const QString programFolder = ProgramFolder();
    const QString configFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/Tallowin/Lumigrab/"_s;
    // An installed program's folder is the system's even where root may write.
    return TExcludedLinksFile(programFolder, configFolder,
                              !IsInstalledProgramFolder(programFolder) &&
                                  IsFolderWritable(programFolder, programFolder + QStringView(kFileName)));
}

QString TExcludedLinksFile::LoadPath() const
{
    if (!FProgramFolderWritable && QFile::exists(FConfigPath))
        return FConfigPath;
    return FProgramPath;
}

QString TExcludedLinksFile::SavePath() const
{
    return FProgramFolderWritable ? FProgramPath : FConfigPath;
}

QStringList TExcludedLinksFile::Load() const
{
    QFile file(LoadPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Parse(file.readAll());
}

bool TExcludedLinksFile::Save(const QStringList &links) const
{
    const QString path = SavePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(Format(links));
    return file.commit();
}

QStringList TExcludedLinksFile::Parse(const QByteArray &content)
{
    return SplitLines(DecodeCp1252(content));
}

QByteArray TExcludedLinksFile::Format(const QStringList &links)
{
    QByteArray out;
    for (const QString &link : links) {
        out += EncodeCp1252(link);
        out += "\r\n";
    }
    return out;
}
