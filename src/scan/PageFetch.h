// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <utility>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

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

    // Starts a GET of `url`; Finished follows from the event loop in every
    // case, never inside this call. A fetch still running is dropped first.
    //
    // - An address without a scheme gets "http://" in front; other schemes
    //   than http(s) are not fetched (kNoResponse).
    // - Basic credentials are sent when `user` is not empty (user info in the
    //   URL stands in for a missing `user`), and only to the scheme, host and
    //   port of the requested URL, never to another origin after a redirect.
    // - Redirects are followed, except from https to http and to schemes other
    //   than http(s); then the redirect answer itself is the result.
    // - Compressed answers are decoded; a page larger than kMaxPageBytes fails.
    // - At the deadline the request is aborted and kTimedOut reported with the
    //   bytes received until then.
    void Start(const QByteArray &url, const QString &user, const QString &password, const TProxySettings &proxy,
               int deadlineSeconds, const QByteArray &agent);
    bool Running() const { return FRunning; }

    // The outcome of the last finished fetch: the HTTP status (or kNoResponse,
    // kTimedOut), the body received whatever the status, and the address
    // finally delivered (the last redirect target; the request URL, with any
    // added scheme, without a redirect).
    int Status() const { return FStatus; }
    const QByteArray &Body() const { return FBody; }
    QByteArray TakeBody() { return std::exchange(FBody, {}); }
    const QByteArray &Url() const { return FUrl; }
    // Why there was no complete answer (None after one).
    TTransferError Failure() const { return FFailure; }

    // Why the last fetch brought no page: the failure ("connection refused",
    // "timed out", "larger than 32 MB", ...) or the status and reason of an
    // answer other than 200 ("404 Not Found"). Empty after a 200.
    const QString &LastError() const { return FLastError; }
    // The last fetch got a complete HTTP answer (whatever its status).
    bool LastAnswered() const { return FLastAnswered; }

    // Ends a fetch in progress (kNoResponse, "aborted"); Finished follows from the event loop.
    void Abort();

    // The certificate authority and HTTP/2 choice of every later fetch.
    void SetOptions(const TTransferOptions &options) { FOptions = options; }
    const TTransferOptions &Options() const { return FOptions; }
    // The cookies and extra headers of every later fetch.
    void SetExtras(std::shared_ptr<TCookieJar> cookies, const QList<QByteArray> &headers)
    {
        FCookies = std::move(cookies);
        FHeaders = headers;
    }
    // The Retry-After of the last answer, as sent.
    const QByteArray &RetryAfter() const { return FTransfer->Result().RetryAfter; }

Q_SIGNALS:
    // The fetch started last has ended; its outcome is readable now.
    void Finished();

private:
    void Complete(bool answered);

    std::unique_ptr<TCurlMulti> FMulti;
    std::unique_ptr<THttpTransfer> FTransfer;
    QTimer FBackstop;
    TTransferOptions FOptions;
    std::shared_ptr<TCookieJar> FCookies;
    QList<QByteArray> FHeaders;
    int FDeadlineSeconds = 0;
    QByteArray FNormalized;
    quint64 FSerial = 0; // counts fetches, so that a late report of a dropped one is ignored
    bool FRunning = false;
    bool FAborted = false;

    int FStatus = kNoResponse;
    QByteArray FBody;
    QByteArray FUrl;
    TTransferError FFailure = TTransferError::None;
    QString FLastError;
    bool FLastAnswered = false;
};

// The Accept header sent with every page fetch.
inline constexpr char kPageAccept[] = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
