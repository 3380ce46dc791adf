// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include "util/EventWait.h"

TEST(EventWait, SignalEndsWaitAndTimersRunInside)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(20);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(EventWait::ForSignal(&timer, &QTimer::timeout, 5000));
    EXPECT_LT(clock.elapsed(), 4000);
}

TEST(EventWait, DeadlineEndsWait)
{
    QTimer never;
    EXPECT_FALSE(EventWait::ForSignal(&never, &QTimer::timeout, 30));

    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] { ++ticks; });
    tick.start(5);
    EXPECT_TRUE(EventWait::Until([&] { return ticks >= 3; }, 5000));
    EXPECT_FALSE(EventWait::Until([] { return false; }, 20));
}

TEST(EventWait, ProcessPendingRunsQueuedWorkWithoutWaiting)
{
    QObject target;
    int runs = 0;
    QMetaObject::invokeMethod(
        &target, [&] { ++runs; }, Qt::QueuedConnection);
    QTimer later; // must not be waited for
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, &target, [&] { runs += 100; });
    later.start(60'000);
    EventWait::ProcessPending();
    EXPECT_EQ(runs, 1);
}

TEST(EventWait, WaitEndsWhenItsObjectIsDestroyed)
{
    auto *sender = new QTimer;
    QTimer::singleShot(20, [sender] { delete sender; });
    EXPECT_FALSE(EventWait::ForSignal(sender, &QTimer::timeout, 5000));

    auto *context = new QObject;
    QTimer::singleShot(20, [context] { delete context; });
    int tested = 0;
    EXPECT_FALSE(EventWait::Until(
        context, [&] { return ++tested < 0; }, 5000));
    const int afterDelete = tested;
    EventWait::Until([] { return false; }, 30);
    EXPECT_EQ(tested, afterDelete) << "the condition is not tested after its object is gone";
}
