// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/EventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>

namespace EventWait {

bool Until(const std::function<bool()> &done, int timeoutMs, int pollMs)
{
    return Until(nullptr, done, timeoutMs, pollMs);
}

bool Until(const QObject *context, const std::function<bool()> &done, int timeoutMs, int pollMs)
{
    if (done())
        return true;
    const QPointer<const QObject> guard(context);
    const bool guarded = context != nullptr;
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if ((guarded && !guard) || done() || deadline.hasExpired())
            loop.quit();
    });
    if (context)
        QObject::connect(context, &QObject::destroyed, &loop, &QEventLoop::quit);
    poll.start(pollMs);
    loop.exec();
    if (guarded && !guard)
        return false;
    return done();
}

void ProcessPending()
{
    QCoreApplication::processEvents();
}

} // namespace EventWait
