// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QString>

// Makes a FIFO at `path`; false when it cannot.
inline bool MakeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Runs `work` on a thread of its own and tells whether it ended within `ms`.
// Code that wrongly opens the FIFO at `fifo` would block for ever; after the
// time the FIFO is opened from both ends, so such a fault fails the test
// instead of hanging it.
inline bool EndsWithoutBlockingOn(const QString &fifo, const std::function<void()> &work, int ms = 5000)
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread worker([&] {
        work();
        const std::lock_guard lock(mutex);
        done = true;
        ended.notify_all();
    });
    bool inTime = false;
    {
        std::unique_lock lock(mutex);
        inTime = ended.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done; });
    }
    if (!inTime) {
        const QByteArray name = QFile::encodeName(fifo);
        // A reader blocked in open() goes on once a writer comes, and the other way round.
        for (int attempt = 0; attempt < 50; ++attempt) {
            {
                const std::lock_guard lock(mutex);
                if (done)
                    break;
            }
            const int w = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            const int r = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (w >= 0)
                ::close(w);
            if (r >= 0)
                ::close(r);
        }
    }
    worker.join();
    return inTime;
}
