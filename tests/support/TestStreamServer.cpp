// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestStreamServer.h"

#include <cerrno>
#include <chrono>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QString>

#include <zlib.h>

TTestStreamServer::TTestStreamServer(const QByteArray &contentType, const QByteArray &chunk, int pauseMs)
    : FHead(QByteArray("HTTP/1.1 200 OK\r\nContent-Type: ") + contentType + "\r\nConnection: close\r\n\r\n"),
      FPauseMs(pauseMs)
{
    // Large writes keep the sending side cheap.
    while (FChunk.size() < 64 * 1024 && pauseMs == 0)
        FChunk += chunk;
    if (pauseMs > 0)
        FChunk = chunk;

    // The zeroed address has port 0, so the kernel picks a free port, which getsockname reads
    // back. On any failure FListener is -1, no thread starts, and Listening() is false.
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(FListener, 16) != 0 ||
        ::getsockname(FListener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (FListener >= 0)
            ::close(FListener);
        FListener = -1;
        return;
    }
    FPort = ntohs(address.sin_port);
    // Polling in 50 ms steps lets the thread see FStop soon after it is set. FWorkers is changed
    // only on this thread, and the destructor reads it after joining it.
    FAcceptor = std::thread([this] {
        while (!FStop) {
            pollfd waiting{FListener, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int connection = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0)
                FWorkers.emplace_back([this, connection] { Serve(connection); });
        }
    });
}

TTestStreamServer::~TTestStreamServer()
{
    // Joining the acceptor first means no worker is added while the workers are joined. Each
    // worker sees FStop within one poll step.
    FStop = true;
    if (FAcceptor.joinable())
        FAcceptor.join();
    for (std::thread &worker : FWorkers)
        worker.join();
    if (FListener >= 0)
        ::close(FListener);
}

QByteArray TTestStreamServer::Url(const QByteArray &path) const
{
    return QByteArray("http://127.0.0.1:") + QByteArray::number(FPort) + path;
}

void TTestStreamServer::Serve(int connection)
{
    // The deadline is counted from the moment this connection is served, so each connection has
    // its own kMaxSeconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kMaxSeconds);
    // The request is read up to its blank line and otherwise ignored.
    QByteArray request;
    char buffer[4096];
    while (!FStop && !request.contains("\r\n\r\n") && std::chrono::steady_clock::now() < end) {
        pollfd waiting{connection, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.append(buffer, n);
    }
    // The body loop starts only after a full header block arrived and the head was sent.
    bool ok =
        request.contains("\r\n\r\n") && ::send(connection, FHead.constData(), size_t(FHead.size()), MSG_NOSIGNAL) > 0;
    while (ok && !FStop && std::chrono::steady_clock::now() < end) {
        pollfd writable{connection, POLLOUT, 0};
        if (::poll(&writable, 1, 50) <= 0)
            continue;
        // MSG_NOSIGNAL stops a departed client from raising SIGPIPE; the error ends the loop
        // instead. EAGAIN and EINTR simply retry after the next poll.
        const ssize_t n = ::send(connection, FChunk.constData(), size_t(FChunk.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        if (n > 0)
            FSent += n;
        if (FPauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(FPauseMs));
    }
    ::close(connection);
}

namespace {

// Compresses `size` bytes that `piece(offset, length)` hands out, as one gzip member.
template <typename Source> QByteArray GzipStream(qint64 size, Source piece)
{
    z_stream stream{};
    // 16 + MAX_WBITS makes zlib write a gzip header and trailer instead of a zlib wrapper.
    deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray out;
    std::vector<Bytef> buffer(1 << 16);
    qint64 offset = 0;
    for (;;) {
        // Input goes in pieces of at most 1 MiB. For example, 3 MiB plus 1 byte takes four passes,
        // and the last 1-byte pass carries Z_FINISH. A size of 0 finishes on the first pass with
        // an empty member body.
        const qint64 length = qMin<qint64>(size - offset, 1 << 20);
        stream.next_in = const_cast<Bytef *>(reinterpret_cast<const Bytef *>(piece(offset, length)));
        stream.avail_in = uInt(length);
        offset += length;
        const int flush = offset == size ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = buffer.data();
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, flush);
            out.append(reinterpret_cast<const char *>(buffer.data()), qsizetype(buffer.size() - stream.avail_out));
        } while (stream.avail_out == 0);
        if (flush == Z_FINISH)
            return out;
    }
}

} // namespace

QByteArray Gzip(const QByteArray &data)
{
    // The data is contiguous, so each piece is just a pointer offset into it.
    return GzipStream(data.size(), [&](qint64 offset, qint64) { return data.constData() + offset; });
}

QByteArray GzipOfZeros(qint64 size)
{
    const std::vector<char> zeros(1 << 20, 0);
    // One zero block serves every piece, since no piece is longer than 1 MiB.
    return GzipStream(size, [&](qint64, qint64) { return zeros.data(); });
}
