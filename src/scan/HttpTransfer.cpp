// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/HttpTransfer.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>

#include "scan/CookieJar.h"
#include "scan/CurlMulti.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcTransfer, "lumigrab.transfer", QtWarningMsg)

namespace {

// Fewer, larger reads per socket event; libcurl's default is 16 KiB.
constexpr long kBufferSize = 128 * 1024;

bool SameOrigin(const QUrl &a, const QUrl &b)
{
    const auto defaultPort = [](const QUrl &url) { return url.scheme() == u"https" ? 443 : 80; };
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

QByteArray BasicAuthorization(const QString &user, const QString &password)
{
    return "Basic " + QByteArray(user.toUtf8() + ':' + password.toUtf8()).toBase64();
}

bool IsRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

qint64 Now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The curl code in the words of this program, with libcurl's detail where it helps.
TTransferError Classify(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return TTransferError::None;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return TTransferError::BadAddress;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return TTransferError::UnknownHost;
    case CURLE_COULDNT_CONNECT:
        return TTransferError::Refused;
    case CURLE_OPERATION_TIMEDOUT:
        return TTransferError::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return TTransferError::Tls;
    case CURLE_FILESIZE_EXCEEDED:
        return TTransferError::TooLarge;
    case CURLE_BAD_CONTENT_ENCODING:
        return TTransferError::Decoding;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
        return TTransferError::Incomplete;
    case CURLE_WRITE_ERROR:
        return TTransferError::Write;
    case CURLE_ABORTED_BY_CALLBACK:
        return TTransferError::Aborted;
    default:
        return TTransferError::Other;
    }
}

QString Describe(TTransferError error)
{
    switch (error) {
    case TTransferError::None:
        return {};
    case TTransferError::BadAddress:
        return u"not an http or https address"_s;
    case TTransferError::UnknownHost:
        return u"unknown host"_s;
    case TTransferError::Refused:
        return u"connection refused"_s;
    case TTransferError::TimedOut:
        return u"timed out"_s;
    case TTransferError::Tls:
        return u"TLS failed"_s;
    case TTransferError::TooLarge:
        return u"too large"_s;
    case TTransferError::Decoding:
        return u"decompression failed"_s;
    case TTransferError::Incomplete:
        return u"connection closed before the answer was complete"_s;
    case TTransferError::Write:
        return u"the received data could not be kept"_s;
    case TTransferError::Aborted:
        return u"aborted"_s;
    case TTransferError::Other:
        return u"transfer failed"_s;
    }
    return {};
}

} // namespace

bool IsFollowableRedirect(const QUrl &from, const QUrl &to)
{
    const QString scheme = to.scheme().toLower();
    if (!to.isValid() || to.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return false;
    return !(from.scheme().compare(u"https", Qt::CaseInsensitive) == 0 && scheme == u"http");
}

QUrl RequestUrl(const QByteArray &url)
{
    QByteArray encoded;
    encoded.reserve(url.size());
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f) {
            encoded += '%';
            encoded += QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
        } else {
            encoded += c;
        }
    }
    return QUrl::fromEncoded(encoded, QUrl::TolerantMode);
}

bool NormalizeHttpAddress(QByteArray &url, QString *error)
{
    const qsizetype separator = url.indexOf("://");
    bool hasScheme = separator > 0;
    for (qsizetype i = 0; hasScheme && i < separator; ++i) {
        const char c = url[i];
        hasScheme = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    }
    if (!hasScheme)
        url.prepend("http://");
    const QUrl parsed = RequestUrl(url);
    const QString scheme = parsed.scheme().toLower();
    QString reason;
    if (scheme != u"http" && scheme != u"https")
        reason = u"only http and https addresses can be fetched"_s;
    else if (!parsed.isValid() || parsed.host().isEmpty())
        reason = u"the address has no host"_s;
    if (error)
        *error = reason;
    return reason.isEmpty();
}

QString DisplayAddress(const QByteArray &url)
{
    const qsizetype separator = url.indexOf("://");
    const qsizetype hostStart = separator < 0 ? 0 : separator + 3;
    qsizetype hostEnd = url.size();
    for (const char end : {'/', '?', '#'}) {
        const qsizetype at = url.indexOf(end, hostStart);
        if (at >= 0)
            hostEnd = qMin(hostEnd, at);
    }
    const qsizetype at = url.lastIndexOf('@', hostEnd - 1);
    QByteArray shown = url;
    if (at >= hostStart)
        shown.remove(hostStart, at + 1 - hostStart);
    return QString::fromUtf8(shown);
}

THttpTransfer::THttpTransfer(TCurlMulti &multi, QObject *parent) : QObject(parent), FMulti(multi)
{
    FEasy = curl_easy_init();
}

THttpTransfer::~THttpTransfer()
{
    Drop();
    curl_easy_setopt(FEasy, CURLOPT_SHARE, nullptr);
    curl_slist_free_all(FHeaders);
    curl_easy_cleanup(FEasy);
}

bool THttpTransfer::Start(const THttpRequest &request)
{
    Drop();
    // The handle lets go of the old jar before the request holding it goes.
    curl_easy_setopt(FEasy, CURLOPT_SHARE, nullptr);
    FRequest = request;
    FResult = THttpResult{};
    FHop = 0;
    FDeadline = request.TimeoutMs > 0 ? Now() + request.TimeoutMs : 0;

    QByteArray url = request.Url;
    QString error;
    if (!NormalizeHttpAddress(url, &error)) {
        FResult.Url = RequestUrl(url);
        FRunning = true;
        Abort(TTransferError::BadAddress, error);
        return false;
    }
    FCurrent = RequestUrl(url);
    QString user = request.User;
    QString password = request.Password;
    if (!FCurrent.userInfo().isEmpty()) {
        if (user.isEmpty()) {
            user = FCurrent.userName(QUrl::FullyDecoded);
            password = FCurrent.password(QUrl::FullyDecoded);
        }
        FCurrent.setUserInfo({});
    }
    FCredentialOrigin = FCurrent;
    FAuthorization = user.isEmpty() ? QByteArray() : BasicAuthorization(user, password);
    FResult.Url = FCurrent;
    FRunning = true;
    if (!Setup() || !FMulti.Add(FEasy, this)) {
        Abort(TTransferError::Other);
        return false;
    }
    FAttached = true;
    return true;
}

bool THttpTransfer::Setup()
{
    ++FSerial;
    FStatus = 0;
    FReason.clear();
    FLocation.clear();
    FRetryAfter.clear();
    FLength = -1;
    FETag.clear();
    FLastModified.clear();
    FContentRange.clear();
    FHeadersDone = false;
    FFollow = false;
    FFailure = TTransferError::None;
    FFailureText.clear();
    FErrorBuffer[0] = 0;

    CURL *e = FEasy;
    curl_easy_reset(e);
    const QByteArray target = FCurrent.toEncoded(QUrl::RemoveFragment);
    curl_easy_setopt(e, CURLOPT_URL, target.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PRIVATE, this);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, FErrorBuffer);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kBufferSize);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &THttpTransfer::HeaderCallback);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &THttpTransfer::WriteCallback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION,
                     FRequest.Options.Http2 ? long(CURL_HTTP_VERSION_2TLS) : long(CURL_HTTP_VERSION_1_1));
    // Transfers of one host share one HTTP/2 connection instead of racing to open their own.
    if (FRequest.Options.Http2 && FCurrent.scheme() == u"https")
        curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
    if (!FRequest.Options.CaFile.isEmpty()) {
        // Added to the system's store, which stays in force through its folder.
        const QByteArray caFile = FRequest.Options.CaFile.toLocal8Bit();
        curl_easy_setopt(e, CURLOPT_CAINFO, caFile.constData());
    }
    if (FRequest.Decode)
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, ""); // every coding libcurl can decode
    if (!FRequest.Agent.isEmpty())
        curl_easy_setopt(e, CURLOPT_USERAGENT, FRequest.Agent.constData());

    if (FDeadline > 0) {
        const qint64 left = FDeadline - Now();
        if (left <= 0)
            return false;
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(left));
    }
    if (FRequest.StallSeconds > 0) {
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, long(FRequest.StallSeconds));
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(FRequest.StallSeconds));
    }

    const TProxySettings &proxy = FRequest.Proxy;
    if (proxy.Server.trimmed().isEmpty()) {
        curl_easy_setopt(e, CURLOPT_PROXY, ""); // direct, whatever the environment says
    } else {
        const QByteArray address = CurlProxyAddress(proxy);
        curl_easy_setopt(e, CURLOPT_PROXY, address.constData());
        curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        if (!proxy.User.isEmpty()) {
            const QByteArray user = proxy.User.toUtf8();
            const QByteArray password = proxy.Password.toUtf8();
            curl_easy_setopt(e, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
            curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, user.constData());
            curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, password.constData());
        }
    }

    if (FRequest.Cookies) {
        curl_easy_setopt(e, CURLOPT_SHARE, FRequest.Cookies->Share());
        curl_easy_setopt(e, CURLOPT_COOKIEFILE, ""); // the engine on, reading no file
    } else {
        curl_easy_setopt(e, CURLOPT_SHARE, nullptr);
    }

    curl_slist_free_all(FHeaders);
    FHeaders = nullptr;
    bool ownAccept = false; // the user's Accept replaces ours
    for (const QByteArray &header : FRequest.ExtraHeaders) {
        FHeaders = curl_slist_append(FHeaders, header.constData());
        ownAccept = ownAccept || header.first(header.indexOf(':') + 1).compare("Accept:", Qt::CaseInsensitive) == 0;
    }
    if (!FRequest.Accept.isEmpty() && !ownAccept)
        FHeaders = curl_slist_append(FHeaders, QByteArray("Accept: " + FRequest.Accept).constData());
    if (!FAuthorization.isEmpty() && SameOrigin(FCurrent, FCredentialOrigin))
        FHeaders = curl_slist_append(FHeaders, QByteArray("Authorization: " + FAuthorization).constData());
    // Header values from a server's earlier answer: a line break would start a header of its own.
    const auto append = [this](const char *name, const QByteArray &value) {
        if (!value.isEmpty() && !value.contains('\r') && !value.contains('\n'))
            FHeaders = curl_slist_append(FHeaders, QByteArray(name + value).constData());
    };
    if (FRequest.RangeFrom >= 0) {
        append("Range: bytes=", QByteArray::number(FRequest.RangeFrom) + '-');
        append("If-Range: ", FRequest.IfRange);
    }
    append("If-None-Match: ", FRequest.IfNoneMatch);
    append("If-Modified-Since: ", FRequest.IfModifiedSince);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, FHeaders);
    return true;
}

void THttpTransfer::HeaderLine(QByteArrayView line)
{
    if (line.startsWith("HTTP/")) {
        // A new answer (interim 1xx answers come before the real one).
        const QByteArrayView rest = line.sliced(line.indexOf(' ') + 1);
        const qsizetype space = rest.indexOf(' ');
        FStatus = rest.first(space < 0 ? rest.size() : space).trimmed().toInt();
        FReason = space < 0 ? QByteArray() : rest.sliced(space + 1).trimmed().toByteArray();
        FLocation.clear();
        FRetryAfter.clear();
        FLength = -1;
        FETag.clear();
        FLastModified.clear();
        FContentRange.clear();
        FHeadersDone = false;
        return;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0) {
        const QByteArrayView name = line.first(colon).trimmed();
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        if (name.compare("Location", Qt::CaseInsensitive) == 0) {
            FLocation = value.toByteArray();
        } else if (name.compare("Retry-After", Qt::CaseInsensitive) == 0) {
            FRetryAfter = value.first(qMin<qsizetype>(value.size(), 64)).toByteArray();
        } else if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            FLength = ok && length >= 0 ? length : -1;
        } else if (name.compare("ETag", Qt::CaseInsensitive) == 0) {
            FETag = value.toByteArray();
        } else if (name.compare("Last-Modified", Qt::CaseInsensitive) == 0) {
            FLastModified = value.toByteArray();
        } else if (name.compare("Content-Range", Qt::CaseInsensitive) == 0) {
            FContentRange = value.toByteArray();
        }
        return;
    }
    if (!line.trimmed().isEmpty() || FStatus < 200)
        return;
    // The end of the headers of a real answer.
    FHeadersDone = true;
    const int maxRedirects = FRequest.MaxRedirects >= 0 ? FRequest.MaxRedirects : kMaxRedirects;
    if (IsRedirect(FStatus) && !FLocation.isEmpty() && FHop < maxRedirects) {
        QUrl target = FCurrent.resolved(RequestUrl(FLocation));
        target.setUserInfo({});
        FFollow = IsFollowableRedirect(FCurrent, target);
        if (!FFollow)
            qCDebug(lcTransfer) << "redirect not followed:" << target.toDisplayString(QUrl::RemoveUserInfo);
    }
    if (FFollow)
        return;
    FResult.Status = FStatus;
    FResult.Reason = FReason;
    FResult.RetryAfter = FRetryAfter;
    FResult.ContentLength = FRequest.Decode ? -1 : FLength;
    FResult.ETag = FETag;
    FResult.LastModified = FLastModified;
    FResult.ContentRange = FContentRange;
    if (OnHeaders)
        OnHeaders(FResult);
}

size_t THttpTransfer::HeaderCallback(char *data, size_t size, size_t count, void *self)
{
    auto *transfer = static_cast<THttpTransfer *>(self);
    const size_t bytes = size * count;
    transfer->HeaderLine(QByteArrayView(data, qsizetype(bytes)));
    return transfer->FFailure == TTransferError::None ? bytes : 0;
}

size_t THttpTransfer::WriteCallback(char *data, size_t size, size_t count, void *self)
{
    auto *transfer = static_cast<THttpTransfer *>(self);
    const auto bytes = qint64(size * count);
    if (transfer->FFailure != TTransferError::None)
        return 0;
    if (transfer->FFollow || bytes == 0)
        return size_t(bytes);
    const qint64 cap = transfer->FRequest.MaxBodyBytes;
    if (cap >= 0 && transfer->FResult.Received + bytes > cap) {
        transfer->Fail(TTransferError::TooLarge,
                       u"larger than %1 MB"_s.arg(QString::number(double(cap) / (1024.0 * 1024.0), 'g', 4)));
        return 0;
    }
    if (transfer->OnData && !transfer->OnData(data, bytes)) {
        if (transfer->FFailure == TTransferError::None)
            transfer->Fail(TTransferError::Write, Describe(TTransferError::Write));
        return 0;
    }
    transfer->FResult.Received += bytes;
    return size_t(bytes);
}

void THttpTransfer::Fail(TTransferError error, const QString &text)
{
    if (FFailure != TTransferError::None)
        return;
    FFailure = error;
    FFailureText = text.isEmpty() ? Describe(error) : text;
}

void THttpTransfer::Finished(CURLcode code)
{
    FMulti.Remove(FEasy);
    FAttached = false;
    // An abort asked for inside a callback, after the last bytes had come.
    if (code == CURLE_OK && FFailure != TTransferError::None)
        code = CURLE_WRITE_ERROR;
    if (code == CURLE_OK && FFollow) {
        QUrl target = FCurrent.resolved(RequestUrl(FLocation));
        target.setUserInfo({});
        FCurrent = target;
        FResult.Url = FCurrent;
        FResult.Redirected = true;
        ++FHop;
        if (Setup() && FMulti.Add(FEasy, this)) {
            FAttached = true;
            return;
        }
        FResult.Status = 0;
        FResult.Error = TTransferError::TimedOut;
        FResult.ErrorText = Describe(FResult.Error);
        Report();
        return;
    }

    if (code != CURLE_OK) {
        FResult.Status = 0;
        if (FFailure != TTransferError::None) {
            FResult.Error = FFailure;
            FResult.ErrorText = FFailureText;
        } else {
            FResult.Error = Classify(code);
            FResult.ErrorText = Describe(FResult.Error);
            if (FResult.Error == TTransferError::TimedOut && FRequest.StallSeconds > 0 &&
                (FDeadline == 0 || Now() < FDeadline))
                FResult.ErrorText = u"timed out: nothing received for %1 s"_s.arg(FRequest.StallSeconds);
            else if (FErrorBuffer[0] &&
                     (FResult.Error == TTransferError::Tls || FResult.Error == TTransferError::Other))
                FResult.ErrorText += u" ("_s + QString::fromUtf8(FErrorBuffer).trimmed() + u')';
        }
    } else if (!FHeadersDone) {
        FResult.Status = 0;
        FResult.Error = TTransferError::Incomplete;
        FResult.ErrorText = Describe(FResult.Error);
    }
    Report();
}

void THttpTransfer::Report()
{
    FRunning = false;
    if (OnDone)
        OnDone(FResult);
}

void THttpTransfer::Abort(TTransferError error, const QString &text)
{
    if (!FRunning)
        return;
    if (FAttached && FMulti.InCallback()) {
        // libcurl is busy with us: the callbacks refuse the next bytes.
        Fail(error, text);
        return;
    }
    const bool started = FAttached;
    if (FAttached) {
        FMulti.Remove(FEasy);
        FAttached = false;
    }
    ++FSerial;
    FResult.Status = 0;
    FResult.Error = error;
    FResult.ErrorText = text.isEmpty() ? Describe(error) : text;
    if (started) {
        Report();
        return;
    }
    // Not started at all: reported from the event loop, after Start has returned.
    const quint64 serial = FSerial;
    QMetaObject::invokeMethod(
        this,
        [this, serial] {
            if (FSerial == serial && FRunning)
                Report();
        },
        Qt::QueuedConnection);
}

void THttpTransfer::Drop()
{
    if (FAttached) {
        if (FMulti.InCallback()) {
            // Cannot detach inside libcurl: let it fail, then forget it.
            Fail(TTransferError::Aborted, {});
            FRunning = false;
            ++FSerial;
            QPointer<THttpTransfer> self(this);
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (self && self->FAttached && !self->FRunning) {
                        self->FMulti.Remove(self->FEasy);
                        self->FAttached = false;
                    }
                },
                Qt::QueuedConnection);
            return;
        }
        FMulti.Remove(FEasy);
        FAttached = false;
    }
    ++FSerial;
    FRunning = false;
}
