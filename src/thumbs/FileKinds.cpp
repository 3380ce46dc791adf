// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/FileKinds.h"

using namespace Qt::Literals::StringLiterals;

QString FileExtension(QStringView fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0 || dot < fileName.lastIndexOf(u'/'))
        return {};
    return fileName.mid(dot + 1).toString().toLower();
}

bool InExtList(QStringView ext, QStringView list)
{
    if (ext.startsWith(u'.'))
        ext = ext.mid(1);
    if (ext.isEmpty() || ext.contains(u';'))
        return false;
    // Without building ";ext;": the scan asks this for every file. The
    // lists are lower case, so a case-blind comparison is the lower-cased one.
    for (qsizetype at = list.indexOf(u';'); at >= 0 && at + 1 < list.size();) {
        const qsizetype end = list.indexOf(u';', at + 1);
        if (end < 0)
            break;
        if (list.sliced(at + 1, end - at - 1).compare(ext, Qt::CaseInsensitive) == 0)
            return true;
        at = end;
    }
    return false;
}

TFileKind TFileKindLists::KindOf(QStringView fileName) const
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0 || dot < fileName.lastIndexOf(u'/'))
        return fkNone;
    const QStringView ext = fileName.sliced(dot + 1);
    if (ext.isEmpty())
        return fkNone;
    if (InExtList(ext, Pictures))
        return fkPicture;
    if (InExtList(ext, Sounds))
        return fkSound;
    if (InExtList(ext, Videos))
        return fkVideo;
    if (InExtList(ext, Others))
        return fkOther;
    return fkNone;
}

TFileKindLists TFileKindLists::FromFileTypes(const QStringList &lines)
{
    TFileKindLists lists;
    lists.Pictures = lists.Sounds = lists.Videos = lists.Others = u";"_s;
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        const QString ext = line.mid(2) + u';';
        switch (line.at(0).unicode()) {
        case u'1':
            lists.Pictures += ext;
            break;
        case u'2':
            lists.Sounds += ext;
            break;
        case u'3':
            lists.Videos += ext;
            break;
        case u'4':
            lists.Others += ext;
            break;
        default:
            break;
        }
    }
    return lists;
}
