// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <curl/curl.h>

#include "scan/ProxySettings.h"

class TCookieJar;
class TCurlMulti;

// Why a transfer gave no complete answer.
enum class TTransferError {
    None,
    BadAddress, // not an http(s) address with a host
    UnknownHost,
    Refused,    // connection refused or reset before an answer
    TimedOut,   // deadline passed, or nothing received for the stall time
    Tls,        // handshake or certificate check failed
    TooLarge,   // past the size cap
    Decoding,   // the content coding could not be decoded
    Incomplete, // the answer was cut off or malformed
    Write,      // the receiver could not keep the data (set by OnData)
    Aborted,    // by us
    Other,
};

// Settings of the transfers that the user may change.
struct TTransferOptions {
    static constexpr int kDefaultStallSeconds = 30;

    QString CaFile;                          // a further certificate authority (PEM) besides the system's store
    bool Http2 = true;                       // over TLS, when the server offers it
    int StallSeconds = kDefaultStallSeconds; // downloads: nothing received for this long fails; 0 never
    static constexpr qint64 kDefaultMaxFileSize = 4LL * 1024 * 1024 * 1024; // no picture or video comes near

    qint64 MaxFileSize = kDefaultMaxFileSize; // downloads: larger files are aborted; 0 no limit

    bool operator==(const TTransferOptions &) const = default;
};

struct THttpRequest {
    QByteArray Url;    // 8-bit, never decoded; bytes outside printable ASCII go out percent-encoded
    QByteArray Agent;  // empty: no User-Agent header
    QByteArray Accept; // empty: no Accept header
    // Basic credentials, sent only to the scheme, host and port of Url. User
    // information in Url stands in for a missing User.
    QString User;
    QString Password;
    TProxySettings Proxy;
    bool Decode = false;      // ask for compressed answers and decode them
    int TimeoutMs = 0;        // the whole request with its redirects; 0 no limit
    int StallSeconds = 0;     // nothing received for this long fails; 0 never
    qint64 MaxBodyBytes = -1; // decoded body bytes of the answer; past it TooLarge
    TTransferOptions Options; // CaFile and Http2 are used here
    // Resume: "Range: bytes=RangeFrom-" (>= 0), sent with "If-Range: IfRange" when given.
    qint64 RangeFrom = -1;
    QByteArray IfRange;
    // Revalidation of a file received before; empty: not sent.
    QByteArray IfNoneMatch;
    QByteArray IfModifiedSince;
    int MaxRedirects = -1;    // -1: THttpTransfer::kMaxRedirects
    // Cookies sent where their domain and path allow, and those the server
    // sets kept beside them; none without a jar.
    std::shared_ptr<TCookieJar> Cookies;
    QList<QByteArray> ExtraHeaders; // "Name: value", checked by CheckHeaderLine
};

struct THttpResult {
    int Status = 0;    // of the final answer; 0 without a complete answer
    QByteArray Reason; // its reason phrase (empty over HTTP/2)
    QUrl Url;          // the address that answered (the last redirect target)
    bool Redirected = false;
    qint64 ContentLength = -1; // announced length of the final answer, -1 unknown
    qint64 Received = 0;       // body bytes handed to OnData
    // Validators and range of the final answer, as sent; empty when absent.
    QByteArray ETag;
    QByteArray LastModified;
    QByteArray ContentRange;
    QByteArray RetryAfter;     // of the final answer, as sent
    TTransferError Error = TTransferError::None;
    QString ErrorText; // why, in words; never holds a password
};

// One GET with its redirects on a TCurlMulti. Redirects are followed here (at
// most kMaxRedirects) to http(s) only and never from https down to http; an
// answer not followed is the result. Nothing is kept from one request to the
// next except idle connections in the multi: no cookies, no cache, no
// credentials.
class THttpTransfer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(THttpTransfer)

public:
    static constexpr int kMaxRedirects = 20;

    explicit THttpTransfer(TCurlMulti &multi, QObject *parent = nullptr);
    ~THttpTransfer() override; // drops a running request without a report

    // The headers of the final answer are in (Status, Reason, ContentLength).
    std::function<void(const THttpResult &)> OnHeaders;
    // Body bytes of the final answer. Return false to abort; call Fail first to
    // say why (else the transfer ends as Write). Runs inside libcurl: do not
    // start, abort or wait here.
    std::function<bool(const char *data, qint64 size)> OnData;
    // The request has ended, from the event loop.
    std::function<void(const THttpResult &)> OnDone;

    // Starts the request; OnDone follows from the event loop in every case,
    // also when the address cannot be requested (then this returns false).
    bool Start(const THttpRequest &request);
    bool Running() const { return FRunning; }
    const THttpResult &Result() const { return FResult; }

    // Ends the request as `error`; OnDone runs before this returns (or, inside a
    // libcurl callback, when libcurl has let go of the transfer).
    void Abort(TTransferError error = TTransferError::Aborted, const QString &text = {});
    // Ends the request without a report.
    void Drop();
    // Sets the reason of an abort asked for by OnData.
    void Fail(TTransferError error, const QString &text);

private:
    friend class TCurlMulti;

    static size_t HeaderCallback(char *data, size_t size, size_t count, void *self);
    static size_t WriteCallback(char *data, size_t size, size_t count, void *self);
    bool Setup(); // options of the current hop
    void Finished(CURLcode code);
    void Report();
    void HeaderLine(QByteArrayView line);

    TCurlMulti &FMulti;
    CURL *FEasy = nullptr;
    curl_slist *FHeaders = nullptr;
    char FErrorBuffer[CURL_ERROR_SIZE] = {};

    THttpRequest FRequest;
    THttpResult FResult;
    QUrl FCurrent;          // address of the hop in progress
    QUrl FCredentialOrigin; // credentials go only here
    QByteArray FAuthorization;
    qint64 FDeadline = 0; // msecs since epoch, 0 none
    int FHop = 0;
    bool FRunning = false;
    bool FAttached = false;
    quint64 FSerial = 0; // counts hops, so that a late report finds no stale run

    // The answer being received.
    int FStatus = 0;
    QByteArray FReason;
    QByteArray FLocation;
    QByteArray FRetryAfter;
    qint64 FLength = -1;
    QByteArray FETag;
    QByteArray FLastModified;
    QByteArray FContentRange;
    bool FHeadersDone = false;
    bool FFollow = false; // this answer is a redirect we follow: its body is dropped
    TTransferError FFailure = TTransferError::None;
    QString FFailureText;
};

// A redirect is followed only to http(s), and never from https down to http.
bool IsFollowableRedirect(const QUrl &from, const QUrl &to);

// The request address for an 8-bit URL, which is never decoded: bytes QUrl
// would not take as they stand go out percent-encoded, the rest as given.
QUrl RequestUrl(const QByteArray &url);

// "http://" in front of an address without a scheme; fails (false, with the
// reason) for any other scheme than http(s) or an address without a host.
bool NormalizeHttpAddress(QByteArray &url, QString *error = nullptr);

// The address as it may be shown: without user name and password.
QString DisplayAddress(const QByteArray &url);
