// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/ProxySettings.h"

QNetworkProxy ToNetworkProxy(const TProxySettings &proxy)
{
    const QString server = proxy.Server.trimmed();
    if (server.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    bool ok = false;
    const uint port = proxy.Port.trimmed().toUInt(&ok);
    constexpr quint16 kDefaultProxyPort = 80;
    return QNetworkProxy(QNetworkProxy::HttpProxy, server, ok && port > 0 && port <= 65535 ? quint16(port) : kDefaultProxyPort,
                         proxy.User, proxy.Password);
}
