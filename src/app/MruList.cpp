// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MruList.h"

#include "util/AddressText.h"

void TMruList::SetItems(const QStringList &items)
{
    FItems.clear();
    for (const QString &item : items)
        FItems.append(AddressWithoutUserInfo(item));
    FItems = FItems.mid(0, kMaxItems);
}

void TMruList::Add(const QString &typed)
{
    // The history is stored in plain text: a password in the address is left
    // out and asked for again when the address is used.
    const QString url = AddressWithoutUserInfo(typed);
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
