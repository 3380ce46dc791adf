// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/EventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace EventWait {

bool Until(const std::function<bool()> &done, int timeoutMs, int pollMs)
{
    if (done())
        return true;
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    poll.start(pollMs);
    loop.exec();
    return done();
}

void ProcessPending()
{
    QCoreApplication::processEvents();
}

} // namespace EventWait
