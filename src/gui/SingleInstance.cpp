// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kTimeoutMs = 2000;
constexpr char kShow[] = "show\n";

} // namespace

TSingleInstance::TSingleInstance(const QString &folder, QObject *parent) : QObject(parent), FFolder(folder)
{
}

TSingleInstance::~TSingleInstance() = default;

QString TSingleInstance::DefaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

bool TSingleInstance::Acquire()
{
    QDir().mkpath(FFolder);
    FLock = std::make_unique<QLockFile>(QDir(FFolder).filePath(u"lumigrab.lock"_s));
    // A lock left by a process that is gone is taken over at once.
    if (!FLock->tryLock(0)) {
        FLock.reset();
        return false;
    }
    const QString socket = QDir(FFolder).filePath(u"lumigrab.socket"_s);
    QLocalServer::removeServer(socket);
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(socket))
        return true; // still the only instance; later ones just cannot reach it
    connect(FServer, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *client = FServer->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                if (client->readAll().startsWith(kShow))
                    Q_EMIT ShowRequested();
                client->disconnectFromServer();
            });
        }
    });
    return true;
}

bool TSingleInstance::AskRunningToShow()
{
    QLocalSocket socket;
    socket.connectToServer(QDir(FFolder).filePath(u"lumigrab.socket"_s));
    if (!socket.waitForConnected(kTimeoutMs))
        return false;
    socket.write(kShow);
    return socket.waitForBytesWritten(kTimeoutMs) || socket.bytesToWrite() == 0;
}
