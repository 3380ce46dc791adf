// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QNetworkProxy>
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

// The Qt proxy for these values: HTTP proxy, or an explicit direct
// connection when no server is set (never the system's proxy).
QNetworkProxy ToNetworkProxy(const TProxySettings &proxy);
