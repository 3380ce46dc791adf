// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// nginx serving a folder over TLS on 127.0.0.1 with HTTP/2 offered (ALPN), as a
// single foreground process that ends with the object. The certificate is
// signed by the test authority in tests/download/data/tls/ca.pem. Every request is
// logged as "<protocol> <connection number> <status> <Range header or -> <body bytes
// sent> <uri>". Files under /slow/ come at full speed for their first 200,000
// bytes, then at 100 kB/s, so that a test can stop a transfer midway.
class TTestNginx
{
public:
    // `tlsDir` holds ca.pem, server.pem and server.key.
    explicit TTestNginx(const QString &tlsDir);
    ~TTestNginx();
    TTestNginx(const TTestNginx &) = delete;
    TTestNginx &operator=(const TTestNginx &) = delete;

    static bool Available(); // an nginx binary with TLS and HTTP/2 is installed
    // Starts serving; false (with Error()) when nginx could not start.
    bool Start();
    const QString &Error() const { return FError; }
    // The folder that is served.
    QString Root() const { return FDir.filePath(QStringLiteral("root")); }
    QString CaFile() const { return FTlsDir + QStringLiteral("/ca.pem"); }
    QByteArray Url(const QByteArray &path) const;
    // The log lines written so far.
    QList<QByteArray> Log() const;

private:
    QString FTlsDir;
    QTemporaryDir FDir;
    QProcess FProcess;
    quint16 FPort = 0;
    QString FError;
};
