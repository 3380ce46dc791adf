// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ThumbJson.h"

#include <QJsonArray>

#include "thumbs/ThumbList.h"

using namespace Qt::Literals::StringLiterals;

QJsonObject ThumbEntryJson(const TThumb &t)
{
    QJsonArray caption;
    if (t.Caption) {
        for (const QString &line : *t.Caption)
            caption.append(line);
    }
    // clang-format off
    return QJsonObject{
        {u"fileName"_s, t.FileName},
        {u"fileSize"_s, double(t.FileSize)},
        {u"kind"_s, int(t.Kind)},
        {u"picWidth"_s, t.PicWidth},
        {u"picHeight"_s, t.PicHeight},
        {u"origin"_s, t.Origin},
        {u"headline"_s, t.Headline},
        {u"caption"_s, caption},
        {u"dateTaken"_s, t.DateTaken},
        {u"country"_s, t.Country},
        {u"copyright"_s, t.Copyright},
        {u"orderIndex"_s, t.OrderIndex},
        {u"noPicture"_s, t.NoPicture},
    };
    // clang-format on
}
