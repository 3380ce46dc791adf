// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The URL history: at most kMaxItems addresses, newest first.
class TMruList
{
public:
    static constexpr int kMaxItems = 8;

    const QStringList &Items() const { return FItems; }
    // Takes a stored history as it is, cut to kMaxItems.
    void SetItems(const QStringList &items);
    // Puts url, without its user information, in front. An entry equal to it but for letter case moves to the
    // front and takes the new spelling; the oldest entries beyond kMaxItems drop.
    void Add(const QString &url);

private:
    QStringList FItems;
};
