// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QSet>

// scheme://host:port of the address a transfer would request, letter case
// folded; user information is no part of it.
QByteArray RequestOrigin(const QByteArray &url);

// The hosts of a run that let a request time out without any answer. Their
// further requests fail at once ("host not answering") instead of each
// waiting out its own time-out: thousands of links to a dead host would
// otherwise hold a run for hours.
class TSilentHosts
{
public:
    static constexpr char kReason[] = "host not answering";

    bool Contains(const QByteArray &url) const { return !FOrigins.isEmpty() && FOrigins.contains(RequestOrigin(url)); }
    void Add(const QByteArray &url) { FOrigins.insert(RequestOrigin(url)); }
    void Clear() { FOrigins.clear(); }

private:
    QSet<QByteArray> FOrigins;
};
