// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestNginx.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include "util/EventWait.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QString NginxBinary()
{
    const QString found = QStandardPaths::findExecutable(u"nginx"_s);
    return found.isEmpty() ? QStandardPaths::findExecutable(u"nginx"_s, {u"/usr/sbin"_s}) : found;
}

quint16 FreePort()
{
    QTcpServer probe;
    // The port is released when probe goes out of scope and is bound again later by nginx. Returns
    // 0 when binding fails, which Start treats as failure.
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

} // namespace

TTestNginx::TTestNginx(const QString &tlsDir) : FTlsDir(tlsDir)
{
}

TTestNginx::~TTestNginx()
{
    // terminate asks nginx to quit. If it is still running after 5 s, kill ends it.
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000)) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
}

bool TTestNginx::Available()
{
    const QString binary = NginxBinary();
    if (binary.isEmpty())
        return false;
    QProcess version;
    // nginx -V prints its build options on standard error, which is why that channel is searched
    // for both modules.
    version.start(binary, {u"-V"_s});
    if (!version.waitForFinished(5000))
        return false;
    const QByteArray features = version.readAllStandardError();
    return features.contains("http_v2_module") && features.contains("http_ssl_module");
}

bool TTestNginx::Start()
{
    // The config below keeps nginx in the foreground as a single process, so FProcess is nginx
    // itself and the destructor can stop it. Every temp path and log points into the work folder,
    // so no system folder is written.
    FPort = FreePort();
    QDir().mkpath(Root());
    QDir().mkpath(FDir.filePath(u"tmp"_s));
    const QString config = FDir.filePath(u"nginx.conf"_s);
    QFile file(config);
    if (!FDir.isValid() || FPort == 0 || !file.open(QIODevice::WriteOnly)) {
        FError = u"no work folder or port"_s;
        return false;
    }
    const QByteArray dir = FDir.path().toUtf8();
    const QByteArray tls = FTlsDir.toUtf8();
    file.write("daemon off;\nmaster_process off;\nworker_processes 1;\npid " + dir + "/nginx.pid;\nerror_log " + dir +
               "/error.log;\nevents { worker_connections 256; }\nhttp {\n"
               "  log_format lines '$server_protocol $connection $status $http_range $body_bytes_sent $request_uri';\n"
               "  access_log " +
               dir +
               "/access.log lines;\n"
               "  client_body_temp_path " +
               dir + "/tmp;\n  proxy_temp_path " + dir +
               "/tmp;\n"
               "  fastcgi_temp_path " +
               dir + "/tmp;\n  uwsgi_temp_path " + dir +
               "/tmp;\n"
               "  scgi_temp_path " +
               dir +
               "/tmp;\n"
               "  types { text/html html; image/png png; }\n"
               "  server {\n    listen 127.0.0.1:" +
               QByteArray::number(FPort) +
               " ssl http2;\n"
               "    ssl_certificate " +
               tls + "/server.pem;\n    ssl_certificate_key " + tls +
               "/server.key;\n"
               "    root " +
               Root().toUtf8() +
               ";\n"
               "    location /slow/ { limit_rate_after 200000; limit_rate 100k; }\n  }\n}\n");
    file.close();
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    // -p sets the prefix to the work folder. -e names the error log used before the config is
    // read.
    FProcess.start(NginxBinary(), {u"-c"_s, config, u"-p"_s, FDir.path(), u"-e"_s, FDir.filePath(u"error.log"_s)});
    if (!FProcess.waitForStarted(5000)) {
        FError = FProcess.errorString();
        return false;
    }
    // Ready once it accepts connections (bounded).
    const bool up = EventWait::Until(
        [this] {
            // An exited process also ends the wait. The state check afterwards tells a crash apart
            // from readiness.
            if (FProcess.state() != QProcess::Running)
                return true;
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, FPort);
            return probe.waitForConnected(100);
        },
        10000, 50);
    if (!up || FProcess.state() != QProcess::Running) {
        QFile log(FDir.filePath(u"error.log"_s));
        log.open(QIODevice::ReadOnly);
        // The error text joins nginx's merged output with the contents of error.log.
        FError = QString::fromUtf8(FProcess.readAll() + log.readAll());
        return false;
    }
    return true;
}

QByteArray TTestNginx::Url(const QByteArray &path) const
{
    return "https://127.0.0.1:" + QByteArray::number(FPort) + path;
}

QList<QByteArray> TTestNginx::Log() const
{
    QFile log(FDir.filePath(u"access.log"_s));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // Trimming drops the final newline, so no empty last line is returned. A missing or empty log
    // gives an empty list.
    const QByteArray lines = log.readAll().trimmed();
    return lines.isEmpty() ? QList<QByteArray>() : lines.split('\n');
}
