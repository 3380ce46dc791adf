// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/GalleryFolders.h"

#include <QDir>
#include <QFileInfo>

#include "util/FileOps.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// QDir::cleanPath drops a trailing "/" except on the root, so adding one back gives one spelling:
// "/home/x/" and "/home/x" both become "/home/x/", and "/" stays "/".
QString WithSeparator(const QString &path)
{
    QString clean = QDir::cleanPath(path);
    if (!clean.endsWith(u'/'))
        clean.append(u'/');
    return clean;
}

bool UsableFolder(const QString &path)
{
    // absoluteFilePath resolves a relative path against the working folder first, so "." run from
    // the root is refused as well as "/" itself.
    return !path.isEmpty() && QFileInfo(path).isDir() && QDir::cleanPath(QFileInfo(path).absoluteFilePath()) != u"/";
}

} // namespace

QString StartFolder(const QString &lastDir, const QString &pictures, const QString &home)
{
    // The first usable candidate wins, so lastDir outranks pictures and home.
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
    // canonicalFilePath is empty when a path cannot be resolved; checking it keeps two such paths
    // from comparing equal.
    return !canonical.isEmpty() && canonical == second.canonicalFilePath();
}

QString NameList(const QStringList &lines)
{
    constexpr int kListed = 15;
    // With 20 lines, the first 15 are kept and "… (+5)" becomes a 16th.
    QStringList shown = lines.mid(0, kListed);
    if (lines.size() > kListed)
        shown.append(u"… (+%1)"_s.arg(lines.size() - kListed));
    return shown.join(u'\n');
}

QString NameWithReason(const QString &name, const TFileResult &result)
{
    return result.Error.isEmpty() ? name : name + u": "_s + result.Error;
}
