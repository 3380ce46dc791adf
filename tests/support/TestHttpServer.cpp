// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "util/EventWait.h"

// Per-socket state. Number comes from m_connectionCount when the socket is accepted, so the first
// connection is 1. Buffer holds received bytes not yet taken as a complete request. Busy stops
// ProcessNext while an answer is still owed, which keeps pipelined answers in arrival order.
struct TTestHttpServer::TConnection {
    int Number = 0;
    QByteArray Buffer;
    bool Busy = false; // an answer is pending (delayed); later requests wait
};

// Scans in arrival order, so with duplicate headers the first one wins. The name comparison
// ignores case, so "content-length" finds "Content-Length". A missing header and an empty one both
// give an empty array; HasHeader tells them apart.
QByteArray TTestHttpServer::TRequest::Header(const QByteArray &name) const
{
    for (const auto &header : Headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

bool TTestHttpServer::TRequest::HasHeader(const QByteArray &name) const
{
    for (const auto &header : Headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// m_clock starts here, so TRequest::ArrivedMs counts from construction.
TTestHttpServer::TTestHttpServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &TTestHttpServer::OnNewConnection);
    m_clock.start();
}

TTestHttpServer::~TTestHttpServer()
{
    // Aborting every socket first, with its signals to this object cut, keeps the per-socket
    // lambdas from running against a half-destroyed server.
    DropConnections();
}

bool TTestHttpServer::Listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

QHostAddress TTestHttpServer::Address() const
{
    return m_server->serverAddress();
}

quint16 TTestHttpServer::Port() const
{
    return m_server->serverPort();
}

QByteArray TTestHttpServer::HostPort() const
{
    return Address().toString().toLatin1() + ':' + QByteArray::number(Port());
}

QByteArray TTestHttpServer::Url(const QByteArray &path) const
{
    return "http://" + HostPort() + path;
}

void TTestHttpServer::Route(const QByteArray &path, const TResponse &response)
{
    // The response is captured by value, so later edits to the caller's object do not change the
    // route. Assigning through operator[] replaces any earlier route for the same key.
    m_routes[path] = [response](const TRequest &) { return response; };
}

void TTestHttpServer::Route(const QByteArray &path, const THandler &handler)
{
    m_routes[path] = handler;
}

void TTestHttpServer::Redirect(const QByteArray &path, const QByteArray &location, int status)
{
    // The reason stays "Found" for every status except 301, so Redirect("/a", "/b", 307) sends
    // "307 Found".
    TResponse response = Html("<html><body>moved</body></html>", status, "Found");
    if (status == 301)
        response.Reason = "Moved Permanently";
    response.Headers.emplaceBack("Location", location);
    Route(path, response);
}

void TTestHttpServer::RequireBasic(const QByteArray &path, const QByteArray &user, const QByteArray &password,
                                   const TResponse &response)
{
    // Built once. Answering compares the whole Authorization value exactly, so a lowercase "basic"
    // scheme or extra spaces get the 401.
    const QByteArray expected = "Basic " + BasicCredentials(user, password);
    Route(path, [expected, response](const TRequest &request) {
        if (request.Header("Authorization") == expected)
            return response;
        TResponse denied = Html("<html><body>denied</body></html>", 401, "Unauthorized");
        denied.Headers.emplaceBack("WWW-Authenticate", "Basic realm=\"test\"");
        return denied;
    });
}

void TTestHttpServer::ServeDirectory(const QString &directory, const QByteArray &urlPrefix)
{
    // Directories are kept in the order added. ServeFile tries them in that order, and the first
    // one holding the file wins.
    m_directories.emplace_back(directory, urlPrefix);
}

void TTestHttpServer::SetFallback(const THandler &handler)
{
    m_fallback = handler;
}

std::vector<TTestHttpServer::TRequest> TTestHttpServer::RequestsFor(const QByteArray &path) const
{
    std::vector<TRequest> result;
    for (const auto &request : m_requests) {
        // Matching the path as well as the target also finds absolute-form proxy requests by their
        // path. The query is part of both, so "/a" does not match "/a?x=1".
        if (request.Path == path || request.Target == path)
            result.push_back(request);
    }
    return result;
}

bool TTestHttpServer::WaitForRequests(int count, int timeoutMs)
{
    // Counts every request since construction or the last ClearRequests, not only new ones, so
    // after three requests WaitForRequests(3) returns at once.
    return EventWait::Until([&] { return int(m_requests.size()) >= count; }, timeoutMs);
}

void TTestHttpServer::DropConnections()
{
    // The map is moved out and cleared so this object holds no entries. Each socket's signals to
    // this object are cut before abort, so its disconnected lambda never runs for these sockets.
    auto connections = std::move(m_connections);
    m_connections.clear();
    for (auto &entry : connections) {
        entry.first->disconnect(this);
        entry.first->abort();
        entry.first->deleteLater();
    }
}

TTestHttpServer::TResponse TTestHttpServer::Text(const QByteArray &body, int status, const QByteArray &reason)
{
    TResponse response;
    response.Status = status;
    response.Reason = reason;
    // Content-Type is always the first header here, which Html relies on when it overwrites index
    // 0.
    response.Headers.emplaceBack("Content-Type", "text/plain");
    response.Body = body;
    return response;
}

TTestHttpServer::TResponse TTestHttpServer::Html(const QByteArray &body, int status, const QByteArray &reason)
{
    TResponse response = Text(body, status, reason);
    response.Headers[0].second = "text/html";
    return response;
}

QByteArray TTestHttpServer::BasicCredentials(const QByteArray &user, const QByteArray &password)
{
    // Example: user "u" and password "p" encode "u:p" as "dTpw".
    return QByteArray(user + ':' + password).toBase64();
}

void TTestHttpServer::OnNewConnection()
{
    // Loops because one newConnection signal can stand for several pending sockets. The lambdas
    // hold the raw socket pointer, and the map entry is erased on disconnect. If a request on that
    // socket was still owed an answer, the in-flight count drops with it.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto connection = std::make_unique<TConnection>();
        connection->Number = ++m_connectionCount;
        m_connections[socket] = std::move(connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (socket->property("lumigrabInFlight").toBool())
                --m_inFlight;
            m_connections.erase(socket);
            socket->deleteLater();
        });
    }
}

void TTestHttpServer::OnReadyRead(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    // Data arriving on a socket that is no longer tracked is ignored.
    if (it == m_connections.end())
        return;
    it->second->Buffer += socket->readAll();
    ProcessNext(socket);
}

// Takes one complete request off the connection's buffer and answers it;
// requests pipelined behind a delayed answer wait their turn.
void TTestHttpServer::ProcessNext(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    // While an answer is owed or the socket is closing, bytes stay in Buffer. Later calls from the
    // timer or from readyRead pick them up.
    if (it == m_connections.end() || it->second->Busy || socket->state() != QAbstractSocket::ConnectedState)
        return;
    TConnection &connection = *it->second;
    const qsizetype headerEnd = connection.Buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    TRequest request;
    // Splitting on '\n' and then trimming each line removes the trailing '\r'.
    const QList<QByteArray> lines = connection.Buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.Method = requestLine.value(0);
    request.Target = requestLine.value(1);
    request.Version = requestLine.value(2);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or starting with one, are dropped.
        if (colon > 0)
            request.Headers.emplaceBack(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    // A missing or non-numeric Content-Length reads as 0, so only the header block is consumed.
    // Chunked request bodies are not decoded. If the body has not fully arrived, nothing is
    // removed and the next readyRead retries.
    const qsizetype bodyLength = request.Header("Content-Length").toLongLong();
    if (connection.Buffer.size() < headerEnd + 4 + bodyLength)
        return;
    request.Body = connection.Buffer.mid(headerEnd + 4, bodyLength);
    connection.Buffer.remove(0, headerEnd + 4 + bodyLength);

    request.Path = request.Target;
    const qsizetype schemeEnd = request.Target.indexOf("://");
    if (schemeEnd > 0) {
        const qsizetype slash = request.Target.indexOf('/', schemeEnd + 3);
        request.Path = slash < 0 ? QByteArray("/") : request.Target.mid(slash);
    }
    request.Peer = socket->peerAddress();
    request.Connection = connection.Number;
    request.ArrivedMs = m_clock.elapsed();
    m_requests.push_back(request);
    // m_inFlight counts requests parsed but not yet sent. Two connections each waiting on a
    // delayed answer push m_maxInFlight to 2.
    m_maxInFlight = qMax(m_maxInFlight, ++m_inFlight);

    const TResponse response = Answer(request);
    if (response.DelayMs != 0)
        socket->setProperty("lumigrabInFlight", true); // a dropped connection ends its request too
    if (response.DelayMs < 0) {
        connection.Busy = true; // never answers; the client has to give up
        return;
    }
    if (response.DelayMs == 0) {
        Send(socket, request, response);
        // Handles the next pipelined request already in Buffer right away, by recursion, one level
        // per buffered request.
        ProcessNext(socket);
        return;
    }
    connection.Busy = true;
    // The socket is the timer's context: a connection the client dropped takes the answer with it.
    QTimer::singleShot(response.DelayMs, socket, [this, socket, request, response] {
        // The lambda holds copies of the request and response. If the socket was dropped in the
        // meantime, its entry is gone and the answer is skipped.
        auto found = m_connections.find(socket);
        if (found == m_connections.end())
            return;
        found->second->Busy = false;
        Send(socket, request, response);
        ProcessNext(socket);
    });
}

TTestHttpServer::TResponse TTestHttpServer::Answer(const TRequest &request)
{
    auto route = m_routes.find(request.Target);
    if (route == m_routes.end())
        route = m_routes.find(request.Path);
    if (route != m_routes.end())
        return route->second(request);
    TResponse response;
    // Served files come only after routes, and the fallback only after files.
    if (ServeFile(request, response))
        return response;
    if (m_fallback)
        return m_fallback(request);
    return Html("<html><body>not found</body></html>", 404, "Not Found");
}

bool TTestHttpServer::ServeFile(const TRequest &request, TResponse &response) const
{
    QByteArray path = request.Path;
    const qsizetype query = path.indexOf('?');
    // The query is cut off before lookup, so "/img.png?v=2" serves img.png.
    if (query >= 0)
        path.truncate(query);
    for (const auto &[directory, prefix] : m_directories) {
        if (!path.startsWith(prefix))
            continue;
        // Example: prefix "/files/" and path "/files/a%20b/../c.txt" decode to "a b/../c.txt",
        // which cleans to "c.txt". A result still starting with ".." would leave the directory, so
        // that directory is skipped.
        const QString relative = QDir::cleanPath(QString::fromUtf8(QByteArray::fromPercentEncoding(path.mid(prefix.size()))));
        if (relative.startsWith(u".."))
            continue;
        QFile file(QDir(directory).filePath(relative));
        // A missing file, a folder or an unreadable file falls through to the next directory. A
        // hit resets the response to the defaults: 200 OK and Content-Length framing, with a type
        // taken from the file name.
        if (QFileInfo(file).isFile() && file.open(QIODevice::ReadOnly)) {
            response = TResponse();
            response.Body = file.readAll();
            response.Headers.append(
                {"Content-Type", QMimeDatabase().mimeTypeForFile(file.fileName()).name().toLatin1()});
            return true;
        }
    }
    return false;
}

void TTestHttpServer::Send(QTcpSocket *socket, const TRequest &request, const TResponse &response)
{
    // Balances the increment in ProcessNext. Clearing the property stops a later disconnect from
    // decrementing a second time.
    --m_inFlight;
    socket->setProperty("lumigrabInFlight", false);
    const bool head = request.Method == "HEAD";
    // HTTP/1.0 closes unless keep-alive was asked for. Any version closes on an explicit
    // "Connection: close".
    const bool clientCloses = request.Header("Connection").compare("close", Qt::CaseInsensitive) == 0
                              || (request.Version == "HTTP/1.0"
                                  && request.Header("Connection").compare("keep-alive", Qt::CaseInsensitive) != 0);
    // Example: with a 1000-byte body and CutAfter 400, "Content-Length: 1000" is announced and 400
    // bytes are sent. The connection then closes, or stays open with StallAfterCut. A CutAfter at
    // or past the body size means no cut.
    const bool cut = response.CutAfter >= 0 && response.CutAfter < response.Body.size();
    const bool close = response.CloseAfter || clientCloses || (cut && !response.StallAfterCut) ||
                       response.Framing == TFraming::Close;

    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.Status) + ' ' + response.Reason + "\r\n";
    for (const auto &[name, value] : response.Headers)
        out += name + ": " + value + "\r\n";
    // Close framing sends neither header. The client reads until the connection ends, which the
    // close flag guarantees.
    if (response.Framing == TFraming::ContentLength)
        out += "Content-Length: " + QByteArray::number(response.Body.size()) + "\r\n";
    else if (response.Framing == TFraming::Chunked)
        out += "Transfer-Encoding: chunked\r\n";
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";

    // HEAD gets the full headers, including the body's Content-Length, but no body.
    if (!head) {
        const QByteArray body = cut ? response.Body.left(response.CutAfter) : response.Body;
        if (response.Framing == TFraming::Chunked) {
            // Example: a 2500-byte body goes out as chunks of sizes "3e8", "3e8" and "1f4", then
            // "0". When cut, the final chunk is left off, so the body stays incomplete.
            constexpr qsizetype kChunk = 1000;
            for (qsizetype pos = 0; pos < body.size(); pos += kChunk) {
                const QByteArray chunk = body.mid(pos, kChunk);
                out += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
            }
            if (!cut)
                out += "0\r\n\r\n";
        } else {
            out += body;
        }
    }
    socket->write(out);
    if (close) {
        // Flushes what was written, then closes; `disconnected` cleans up.
        socket->disconnectFromHost();
    }
}
