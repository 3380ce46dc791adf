// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/ProtectedFolders.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "util/FileNames.h"
#include "util/TextUtils.h"
#include "util/Trash.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Resolved where it exists; else cleaned, so a folder not made yet still counts.
QString Resolved(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : canonical;
}

// The XDG_*_DIR lines of user-dirs.dirs: XDG_PICTURES_DIR="$HOME/Bilder".
QStringList UserDirsFromConfig()
{
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configHome.startsWith(u'/'))
        configHome = QDir::homePath() + u"/.config"_s;
    QFile file(configHome + u"/user-dirs.dirs"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList dirs;
    for (const QByteArray &raw : SplitLines(file.read(64 * 1024))) {
        const QByteArray line = raw.trimmed();
        const qsizetype eq = line.indexOf('=');
        if (!line.startsWith("XDG_") || eq < 0 || !line.left(eq).endsWith("_DIR"))
            continue;
        QString value = QFile::decodeName(line.mid(eq + 1));
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        if (value.startsWith(u"$HOME"))
            value = QDir::homePath() + value.mid(5);
        if (value.startsWith(u'/'))
            dirs.append(value);
    }
    return dirs;
}

// Octal escapes of /proc/self/mountinfo ("\040" for a blank).
QString DecodeMountPath(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && IsDigit(field[i + 1]) && IsDigit(field[i + 2]) &&
            IsDigit(field[i + 3])) {
            out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return QFile::decodeName(out);
}

bool IsMountPoint(const QString &folder)
{
    struct stat self;
    struct stat parent;
    if (::stat(QFile::encodeName(folder).constData(), &self) == 0 &&
        ::stat(QFile::encodeName(folder + u"/.."_s).constData(), &parent) == 0 &&
        (self.st_dev != parent.st_dev || self.st_ino == parent.st_ino))
        return true;
    // Bind mounts keep the device; the mount table knows them.
    QFile mounts(u"/proc/self/mountinfo"_s);
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : SplitLines(mounts.readAll())) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && DecodeMountPath(fields.at(4)) == folder)
            return true;
    }
    return false;
}

bool Holds(const QString &folder, const QString &path)
{
    return path == folder || folder == u"/" || path.startsWith(folder + u'/');
}

} // namespace

QStringList ProtectedFolderRoots(const TProtectedFolders &own)
{
    QStringList paths{QDir::homePath()};
    for (const auto location :
         {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
          QStandardPaths::MusicLocation, QStandardPaths::PicturesLocation, QStandardPaths::MoviesLocation})
        paths.append(QStandardPaths::writableLocation(location));
    paths += UserDirsFromConfig();
    paths += {own.ProgramFolder, own.SettingsFolder, own.DownloadTarget};
    QStringList roots;
    for (const QString &path : std::as_const(paths)) {
        if (!path.isEmpty())
            roots.append(Resolved(path));
    }
    roots.removeDuplicates();
    return roots;
}

bool IsProtectedFolder(const QString &folder, const TProtectedFolders &own)
{
    const QString path = Resolved(folder);
    if (path == u"/" || IsMountPoint(path))
        return true;
    for (const QString &root : ProtectedFolderRoots(own)) {
        if (Holds(path, root))
            return true;
    }
    return false;
}

TFileResult TrashFolder(const QString &folder, const TProtectedFolders &own)
{
    TFileResult result;
    if (IsProtectedFolder(folder, own)) {
        result.Status = TFileStatus::Protected;
        return result;
    }
    return MoveToTrash(folder);
}

TFileResult RenameFolder(const QString &folder, const QString &newName, const TProtectedFolders &own)
{
    TFileResult result;
    result.NewName = newName;
    if (!CheckFileName(newName)) {
        result.Status = TFileStatus::BadName;
        return result;
    }
    if (IsProtectedFolder(folder, own)) {
        result.Status = TFileStatus::Protected;
        return result;
    }
    const QString cleaned = QDir::cleanPath(folder);
    const QString target = cleaned.left(cleaned.lastIndexOf(u'/') + 1) + newName;
    result = PlaceNoReplace(cleaned, target);
    result.NewName = newName;
    if (result.Ok())
        result.Path = target;
    return result;
}
