// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include "scan/ProxySettings.h"

class QNetworkAccessManager;
class QUrl;

// Fetches single pages over HTTP for the crawler and the version check.
//
// One fetcher is kept for a whole crawl so that idle keep-alive connections
// are reused between pages of one host. Nothing that can change a result is
// carried from one fetch to the next: no cookies, no cache, no remembered
// credentials (Basic credentials travel as a header built for each request,
// Qt's own credential cache is never fed).
class TPageFetcher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPageFetcher)

public:
    // Status for "no complete HTTP answer": connection refused, unknown host,
    // transfer cut off, malformed response.
    static constexpr int kNoResponse = 0;
    // Status reported when the deadline passed before the answer was complete.
    static constexpr int kTimedOut = 404;
    static constexpr int kMaxRedirects = 20;

    explicit TPageFetcher(QObject *parent = nullptr);
    ~TPageFetcher() override;

    // GET `url` and wait for the answer while the event loop keeps running
    // (handlers of the caller run nested inside). Returns the HTTP status and
    // the body received, whatever the status.
    //
    // - A URL that does not start with "http" gets "http://" in front.
    // - Basic credentials are sent when `user` is not empty (user info in the
    //   URL stands in for a missing `user`), and only to the scheme, host and
    //   port of the requested URL, never to another origin after a redirect.
    // - Redirects are followed, except from https to http and to schemes other
    //   than http(s); then the redirect answer itself is the result.
    // - At the deadline the request is aborted and kTimedOut returned with the
    //   bytes received until then.
    // - `url` is replaced by the address finally delivered (the last redirect
    //   target; the request URL, with any added scheme, without a redirect).
    int Fetch(QByteArray &url, const QString &user, const QString &password, const TProxySettings &proxy,
              int deadlineSeconds, const QByteArray &agent, QByteArray &body);

private:
    QNetworkAccessManager *FManager;
    TProxySettings FProxy; // of the fetch in progress
};

// One fetch with a fetcher of its own (no connection reuse).
int FetchPage(QByteArray &url, const QString &user, const QString &password, const TProxySettings &proxy,
              int deadlineSeconds, const QByteArray &agent, QByteArray &body);

// A redirect is followed only to http(s), and never from https down to http.
bool IsFollowableRedirect(const QUrl &from, const QUrl &to);

// The request address for an 8-bit URL, which is never decoded: bytes QUrl
// would not take as they stand go out percent-encoded, the rest as given.
QUrl RequestUrl(const QByteArray &url);

// The Accept header sent with every page fetch.
inline constexpr char kPageAccept[] = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
