// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/SilentHosts.h"

#include <QUrl>

#include "scan/HttpTransfer.h"

using namespace Qt::Literals::StringLiterals;

QByteArray RequestOrigin(const QByteArray &url)
{
    QByteArray full = url;
    NormalizeHttpAddress(full);
    const QUrl parsed = RequestUrl(full);
    const QString scheme = parsed.scheme().toLower();
    const int port = parsed.port(scheme == u"https"_s ? 443 : 80);
    return (scheme + u"://"_s + parsed.host().toLower() + u':' + QString::number(port)).toUtf8();
}
