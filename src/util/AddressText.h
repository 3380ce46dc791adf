// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// The address without the user information of its authority ("user:password@"
// between "//" and the host; at the start of an address without a scheme).
// Everything else stays as it is, byte for byte.
QByteArray AddressWithoutUserInfo(const QByteArray &address);
QString AddressWithoutUserInfo(const QString &address);
