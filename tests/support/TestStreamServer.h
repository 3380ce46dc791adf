// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include <QByteArray>

// A loopback server on a thread of its own that answers every request with an
// endless body: at full speed (the event loop of the code under test cannot
// slow it down) or `chunk` bytes every `pauseMs`. Each connection ends when
// the client goes away or after kMaxSeconds, so a test never hangs on it.
//
//     TTestStreamServer server("text/html", "<a href=\"x.html\">x</a>");
//     QByteArray url = server.Url("/endless.html");
class TTestStreamServer
{
public:
    static constexpr int kMaxSeconds = 60;

    TTestStreamServer(const QByteArray &contentType, const QByteArray &chunk, int pauseMs = 0);
    ~TTestStreamServer();
    TTestStreamServer(const TTestStreamServer &) = delete;
    TTestStreamServer &operator=(const TTestStreamServer &) = delete;

    bool Listening() const { return FListener >= 0; }
    QByteArray Url(const QByteArray &path = "/") const;
    // Body bytes written so far, over all connections.
    qint64 BytesSent() const { return FSent.load(); }

private:
    void Serve(int connection);

    QByteArray FHead;
    QByteArray FChunk;
    int FPauseMs;
    int FListener = -1;
    quint16 FPort = 0;
    std::atomic<bool> FStop{false};
    std::atomic<qint64> FSent{0};
    std::thread FAcceptor;
    std::vector<std::thread> FWorkers;
};

// `data` as one gzip member.
QByteArray Gzip(const QByteArray &data);
// `size` zero bytes as one gzip member: a small body that decodes to a large one.
QByteArray GzipOfZeros(qint64 size);
