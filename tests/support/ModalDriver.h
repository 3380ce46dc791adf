// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <functional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// Answers modal windows that a test opens with exec(): each queued action runs
// on the next modal window that appears. A window still open a few seconds
// after its action ran is closed and the test fails, so a test never hangs.
// Widget tests only (header-only: the support library has no widgets).
class TModalDriver final : public QObject
{
public:
    using Action = std::function<void(QWidget &modal)>;

    explicit TModalDriver(int timeoutMs = 5000) : FTimeoutMs(timeoutMs)
    {
        FPoll.setInterval(5);
        QObject::connect(&FPoll, &QTimer::timeout, this, [this] { Poll(); });
        FWatchdog.setSingleShot(true);
        QObject::connect(&FWatchdog, &QTimer::timeout, this, [this] { CloseStuck(); });
    }

    void OnNextModal(Action action)
    {
        FActions.push_back(std::move(action));
        FPoll.start();
    }

    // Actions still waiting for their window.
    std::size_t Pending() const { return FActions.size(); }

private:
    void Poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == FHandled || FActions.empty())
            return;
        // The same window shown again counts as new once it was hidden.
        FHandled = modal;
        modal->installEventFilter(this);
        Action action = std::move(FActions.front());
        FActions.pop_front();
        FWatchdog.start(FTimeoutMs);
        action(*modal);
        if (FActions.empty())
            FPoll.stop();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && watched == FHandled) {
            watched->removeEventFilter(this);
            FHandled = nullptr;
        }
        return false;
    }

    void CloseStuck()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        ADD_FAILURE() << "a modal window stayed open: " << modal->objectName().toStdString();
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }

    int FTimeoutMs;
    QTimer FPoll;
    QTimer FWatchdog;
    std::deque<Action> FActions;
    QPointer<QWidget> FHandled;
};
