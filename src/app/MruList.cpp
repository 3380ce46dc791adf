// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MruList.h"

void TMruList::SetItems(const QStringList &items)
{
    FItems = items.mid(0, kMaxItems);
}

void TMruList::Add(const QString &url)
{
    qsizetype p = -1;
    for (qsizetype i = 0; i < FItems.size() && p < 0; ++i) {
        if (FItems.at(i).compare(url, Qt::CaseInsensitive) == 0)
            p = i;
    }
    if (p >= 0) {
        FItems.move(p, 0);
        FItems.front() = url;
    } else {
        FItems.prepend(url);
    }
    while (FItems.size() > kMaxItems)
        FItems.removeLast();
}
