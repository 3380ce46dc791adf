// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on a loopback address for network tests. It runs on
// the test's own thread: it only makes progress while the event loop runs,
// which is exactly what the code under test does while it waits for a reply.
//
//     TTestHttpServer server;                       // 127.0.0.1, ephemeral port
//     ASSERT_TRUE(server.Listen());
//     server.Route("/page.html", TTestHttpServer::Html("<a href=x.jpg>"));
//     server.Redirect("/old", server.Url("/page.html"));
//     server.RequireBasic("/secret", "user", "pw", TTestHttpServer::Text("ok"));
//     QByteArray url = server.Url("/page.html");    // "http://127.0.0.1:<port>/page.html"
//     ... run the code under test ...
//     EXPECT_EQ(server.Requests().at(0).Header("User-Agent"), "...");
//
// A second server on 127.0.0.2 (any 127.x address works on Linux) plays
// "another host" for redirect tests. Used as an HTTP proxy it sees
// absolute-form targets ("GET http://far.invalid/x HTTP/1.1"): routes match the
// full target first, then its path.
class TTestHttpServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTestHttpServer)

public:
    using THeaders = QList<QPair<QByteArray, QByteArray>>;

    // One received request, as it came over the wire.
    struct TRequest {
        QByteArray Method;
        QByteArray Target;  // request target as sent (origin or absolute form)
        QByteArray Path;    // path with query; the target's path for absolute form
        QByteArray Version; // "HTTP/1.1"
        THeaders Headers;
        QByteArray Body;
        QHostAddress Peer;
        int Connection = 0; // 1-based number of the TCP connection it came on
        qint64 ArrivedMs = 0; // since the server was made

        // First header of that name (case-insensitive), empty when absent.
        QByteArray Header(const QByteArray &name) const;
        bool HasHeader(const QByteArray &name) const;
    };

    // How the body is delimited on the wire.
    enum class TFraming {
        ContentLength, // "Content-Length: n"
        Close,         // no length; the server closes after the body
        Chunked,       // "Transfer-Encoding: chunked"
    };

    // A scripted answer.
    struct TResponse {
        int Status = 200;
        QByteArray Reason = "OK";
        THeaders Headers; // sent as given; framing headers are added
        QByteArray Body;
        TFraming Framing = TFraming::ContentLength;
        int DelayMs = 0;          // wait before answering; negative: never answer
        qint64 CutAfter = -1;     // announce the full length, send this many body bytes, close
        bool StallAfterCut = false; // with CutAfter: keep the connection open, sending nothing more
        bool CloseAfter = false;  // close the connection after this answer

        TResponse &AddHeader(const QByteArray &name, const QByteArray &value)
        {
            Headers.emplaceBack(name, value);
            return *this;
        }
    };

    using THandler = std::function<TResponse(const TRequest &)>;

    explicit TTestHttpServer(QObject *parent = nullptr);
    ~TTestHttpServer() override;

    // Listens on `address`, port 0 = ephemeral. False when binding failed.
    bool Listen(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);
    QHostAddress Address() const;
    quint16 Port() const;
    // "http://<address>:<port>" + path (path should start with "/").
    QByteArray Url(const QByteArray &path = "/") const;
    // "<address>:<port>", e.g. for proxy settings or scheme-less URLs.
    QByteArray HostPort() const;

    // Routes match the exact request target (path with query). A later route
    // for the same target replaces the earlier one.
    void Route(const QByteArray &path, const TResponse &response);
    void Route(const QByteArray &path, const THandler &handler);
    // 302 (or `status`) with "Location: <location>".
    void Redirect(const QByteArray &path, const QByteArray &location, int status = 302);
    // 401 with "WWW-Authenticate: Basic realm=..." unless the request carries
    // exactly "Authorization: Basic base64(user:password)".
    void RequireBasic(const QByteArray &path, const QByteArray &user, const QByteArray &password,
                      const TResponse &response);
    // Files below `directory` answer GET <urlPrefix><relative path>.
    void ServeDirectory(const QString &directory, const QByteArray &urlPrefix = "/");
    // Called for requests that no route or served file answers; default is 404.
    void SetFallback(const THandler &handler);

    // Everything received so far, in order of arrival.
    const std::vector<TRequest> &Requests() const { return m_requests; }
    std::vector<TRequest> RequestsFor(const QByteArray &path) const;
    void ClearRequests() { m_requests.clear(); }
    // The most requests that were ever waiting for their answer at once.
    int MaxInFlight() const { return m_maxInFlight; }
    // Number of TCP connections accepted so far.
    int ConnectionCount() const { return m_connectionCount; }
    // Runs the event loop until `count` requests have arrived in total.
    bool WaitForRequests(int count, int timeoutMs = 5000);
    // Closes every open connection (the listener stays open).
    void DropConnections();

    // Answer builders.
    static TResponse Text(const QByteArray &body, int status = 200, const QByteArray &reason = "OK");
    static TResponse Html(const QByteArray &body, int status = 200, const QByteArray &reason = "OK");
    static QByteArray BasicCredentials(const QByteArray &user, const QByteArray &password);

private:
    struct TConnection;

    void OnNewConnection();
    void OnReadyRead(QTcpSocket *socket);
    void ProcessNext(QTcpSocket *socket);
    TResponse Answer(const TRequest &request);
    void Send(QTcpSocket *socket, const TRequest &request, const TResponse &response);
    bool ServeFile(const TRequest &request, TResponse &response) const;

    QTcpServer *m_server = nullptr;
    std::map<QByteArray, THandler> m_routes;
    std::vector<std::pair<QString, QByteArray>> m_directories;
    THandler m_fallback;
    std::vector<TRequest> m_requests;
    std::map<QTcpSocket *, std::unique_ptr<TConnection>> m_connections;
    int m_connectionCount = 0;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
    QElapsedTimer m_clock;
};
