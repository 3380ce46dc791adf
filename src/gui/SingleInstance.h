// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include <QObject>
#include <QString>

class QLocalServer;
class QLockFile;

// One running program per user: the first start holds a lock file and
// listens on a local socket in the user's private runtime folder; a second
// start asks the first, through that socket, to show its window and ends.
class TSingleInstance final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSingleInstance)

public:
    // `folder`: where the lock and the socket live (the user's runtime
    // folder, readable by the user alone).
    explicit TSingleInstance(const QString &folder, QObject *parent = nullptr);
    ~TSingleInstance() override;

    // True when this is the only instance; it then listens for later ones.
    bool Acquire();
    // Asks the running instance to show itself; false when none answers.
    bool AskRunningToShow();

    static QString DefaultFolder();

Q_SIGNALS:
    // A later start asked this instance to come to the front.
    void ShowRequested();

private:
    QString FFolder;
    std::unique_ptr<QLockFile> FLock;
    QLocalServer *FServer = nullptr;
};
