// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QEventLoop>
#include <QObject>
#include <QTimer>

// The one place where the program waits while keeping the event loop running.
// Long work (a page fetch, a batch run, waiting for transfers at close) runs
// inside event handlers; while it waits, other handlers (Stop buttons, transfer
// callbacks, timers) run nested inside the wait. Callers guard re-entry with
// their own flags (scanning, closing, ...).
namespace EventWait {

// Runs the event loop until `sender` emits `signal` or `timeoutMs` has passed.
// Returns true when the signal came first. A negative timeout waits without
// limit. The wait also ends (false) when `sender` is destroyed meanwhile.
template <typename Sender, typename Signal> bool ForSignal(const Sender *sender, Signal signal, int timeoutMs)
{
    QEventLoop loop;
    bool signalled = false;
    QObject::connect(sender, signal, &loop, [&] {
        signalled = true;
        loop.quit();
    });
    QObject::connect(sender, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    if (timeoutMs >= 0) {
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(timeoutMs);
    }
    loop.exec();
    return signalled;
}

// Runs the event loop until `done()` is true or `timeoutMs` has passed,
// testing every `pollMs`. Returns done().
bool Until(const std::function<bool()> &done, int timeoutMs, int pollMs = 5);
// The same for a condition on `context`: when the context is destroyed
// meanwhile, the wait ends and returns false without testing `done` again.
bool Until(const QObject *context, const std::function<bool()> &done, int timeoutMs, int pollMs = 5);

// Handles the events already waiting, once, without blocking: lets a long
// loop on the event thread stay responsive between its steps.
void ProcessPending();

} // namespace EventWait
