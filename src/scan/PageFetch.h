// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "scan/HttpTransfer.h"
#include "scan/ProxySettings.h"

class TCurlMulti;

// Fetches single pages over HTTP for the crawler and the version check.
//
// One fetcher is kept for a whole crawl so that idle keep-alive connections
// (and HTTP/2 connections over TLS) are reused between pages of one host.
// Nothing that can change a result is carried from one fetch to the next: no
// cookies, no cache, no remembered credentials.
class TPageFetcher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPageFetcher)

public:
    // Status for "no complete HTTP answer": connection refused, unknown host,
    // transfer cut off, malformed response, page too large. LastError says which.
    static constexpr int kNoResponse = 0;
    // Status reported when the deadline passed before the answer was complete.
    static constexpr int kTimedOut = 404;
    static constexpr int kMaxRedirects = THttpTransfer::kMaxRedirects;
    // A page is decoded into memory; past this the fetch fails.
    static constexpr qint64 kMaxPageBytes = 32 * 1024 * 1024;

    explicit TPageFetcher(QObject *parent = nullptr);
    ~TPageFetcher() override;

    // GET `url` and wait for the answer while the event loop keeps running
    // (handlers of the caller run nested inside). Returns the HTTP status and
    // the body received, whatever the status.
    //
    // - An address without a scheme gets "http://" in front; other schemes
    //   than http(s) are not fetched (kNoResponse).
    // - Basic credentials are sent when `user` is not empty (user info in the
    //   URL stands in for a missing `user`), and only to the scheme, host and
    //   port of the requested URL, never to another origin after a redirect.
    // - Redirects are followed, except from https to http and to schemes other
    //   than http(s); then the redirect answer itself is the result.
    // - Compressed answers are decoded; a page larger than kMaxPageBytes fails.
    // - At the deadline the request is aborted and kTimedOut returned with the
    //   bytes received until then.
    // - `url` is replaced by the address finally delivered (the last redirect
    //   target; the request URL, with any added scheme, without a redirect).
    int Fetch(QByteArray &url, const QString &user, const QString &password, const TProxySettings &proxy,
              int deadlineSeconds, const QByteArray &agent, QByteArray &body);

    // Why the last fetch brought no page: the failure ("connection refused",
    // "timed out", "larger than 32 MB", ...) or the status and reason of an
    // answer other than 200 ("404 Not Found"). Empty after a 200.
    const QString &LastError() const { return FLastError; }
    // The last fetch got a complete HTTP answer (whatever its status).
    bool LastAnswered() const { return FLastAnswered; }

    // Ends a fetch in progress at once (kNoResponse, "aborted").
    void Abort();

    // The certificate authority and HTTP/2 choice of every later fetch.
    void SetOptions(const TTransferOptions &options) { FOptions = options; }
    const TTransferOptions &Options() const { return FOptions; }

Q_SIGNALS:
    void FetchDone();

private:
    std::unique_ptr<TCurlMulti> FMulti;
    std::unique_ptr<THttpTransfer> FTransfer;
    TTransferOptions FOptions;
    QString FLastError;
    bool FLastAnswered = false;
    bool FAborted = false;
};

// One fetch with a fetcher of its own (no connection reuse).
int FetchPage(QByteArray &url, const QString &user, const QString &password, const TProxySettings &proxy,
              int deadlineSeconds, const QByteArray &agent, QByteArray &body);

// The Accept header sent with every page fetch.
inline constexpr char kPageAccept[] = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
