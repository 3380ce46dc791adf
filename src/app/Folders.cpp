// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Folders.h"

#include <QFile>
#include <QStandardPaths>

QString GetSpecialFolder(TSpecialFolder folder)
{
    const auto location =
        folder == TSpecialFolder::Documents ? QStandardPaths::DocumentsLocation : QStandardPaths::PicturesLocation;
    QString path = QStandardPaths::writableLocation(location);
    AddTrailingSeparator(path);
    return path;
}

void AddTrailingSeparator(QString &path)
{
    if (!path.endsWith(u'/'))
        path.append(u'/');
}

qint64 GetFileSizeOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.size();
}
