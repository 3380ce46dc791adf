// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QStringList>

// Runs the built lumigrab-cli to its end. ExitCode is -1 when it crashed or
// did not finish within the time.
struct TCliRun {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

inline TCliRun RunCli(const QStringList &args, int timeoutMs = 60000)
{
    QProcess p;
    p.start(QString::fromUtf8(LUMIGRAB_CLI), args);
    TCliRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = p.readAllStandardOutput();
    r.Err = p.readAllStandardError();
    return r;
}
