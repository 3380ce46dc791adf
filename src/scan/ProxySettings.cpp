// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/ProxySettings.h"

QByteArray CurlProxyAddress(const TProxySettings &proxy)
{
    QString server = proxy.Server.trimmed();
    if (server.isEmpty())
        return {};
    bool ok = false;
    const uint port = proxy.Port.trimmed().toUInt(&ok);
    constexpr uint kDefaultProxyPort = 80;
    if (server.contains(u':') && !server.startsWith(u'['))
        server = u'[' + server + u']'; // an IPv6 address
    return "http://" + server.toUtf8() + ':' +
           QByteArray::number(ok && port > 0 && port <= 65535 ? port : kDefaultProxyPort);
}
