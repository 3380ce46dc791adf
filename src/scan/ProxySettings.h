// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// The four proxy values as the user enters them. An empty server means a
// direct connection. The password is a secret: never log or show it.
struct TProxySettings {
    QString Server;
    QString Port; // text as entered; empty or not a port number means 80
    QString User;
    QString Password;

    bool operator==(const TProxySettings &) const = default;
};

// The HTTP proxy address ("http://server:port") for these values; empty when
// no server is set, which means a direct connection (never the environment's proxy).
QByteArray CurlProxyAddress(const TProxySettings &proxy);
