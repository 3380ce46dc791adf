// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/AddressText.h"

QByteArray AddressWithoutUserInfo(const QByteArray &address)
{
    const qsizetype separator = address.indexOf("://");
    const qsizetype start = separator < 0 ? 0 : separator + 3;
    qsizetype end = start;
    while (end < address.size() && address[end] != '/' && address[end] != '?' && address[end] != '#')
        ++end;
    const qsizetype at = address.lastIndexOf('@', end - 1);
    if (at < start || end == start)
        return address;
    QByteArray shown = address;
    shown.remove(start, at + 1 - start);
    return shown;
}

QString AddressWithoutUserInfo(const QString &address)
{
    const QByteArray bytes = address.toUtf8();
    const QByteArray shown = AddressWithoutUserInfo(bytes);
    return shown.size() == bytes.size() ? address : QString::fromUtf8(shown);
}
