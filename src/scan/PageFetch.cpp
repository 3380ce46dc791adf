// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/PageFetch.h"

#include <QLoggingCategory>

#include "scan/CurlMulti.h"
#include "util/AddressText.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcFetch, "lumigrab.fetch", QtWarningMsg)

namespace {

// libcurl ends the request at the deadline; this is only the backstop.
constexpr int kDeadlineGraceMs = 1000;

} // namespace

TPageFetcher::TPageFetcher(QObject *parent)
    : QObject(parent), FMulti(std::make_unique<TCurlMulti>()), FTransfer(std::make_unique<THttpTransfer>(*FMulti))
{
    FBackstop.setSingleShot(true);
    connect(&FBackstop, &QTimer::timeout, this, [this] {
        if (!FRunning)
            return;
        FTransfer->Drop();
        Complete(false);
    });
    FTransfer->OnHeaders = [this](const THttpResult &result) {
        if (result.ContentLength > 0)
            FBody.reserve(qsizetype(qMin(result.ContentLength, kMaxPageBytes)));
    };
    FTransfer->OnData = [this](const char *data, qint64 size) {
        FBody.append(data, qsizetype(size));
        return true;
    };
    FTransfer->OnDone = [this](const THttpResult &) {
        if (FRunning)
            Complete(true);
    };
}

TPageFetcher::~TPageFetcher()
{
    FTransfer.reset();
}

void TPageFetcher::Start(const QByteArray &url, const QString &user, const QString &password,
                         const TProxySettings &proxy, int deadlineSeconds, const QByteArray &agent)
{
    if (FRunning) {
        FTransfer->Drop();
        FBackstop.stop();
    }
    ++FSerial;
    FBody.clear();
    FLastError.clear();
    FLastAnswered = false;
    FAborted = false;
    FFailure = TTransferError::None;
    FStatus = kNoResponse;
    FDeadlineSeconds = deadlineSeconds;
    FUrl = url;
    FNormalized = url;
    NormalizeHttpAddress(FNormalized);
    FRunning = true;

    THttpRequest request;
    request.Url = url;
    request.Agent = agent;
    request.Accept = kPageAccept;
    request.User = user;
    request.Password = password;
    request.Proxy = proxy;
    request.Decode = true;
    request.TimeoutMs = qMax(1, deadlineSeconds) * 1000;
    request.MaxBodyBytes = kMaxPageBytes;
    request.Options = FOptions;
    request.Cookies = FCookies;
    request.ExtraHeaders = FHeaders;
    FBackstop.start(request.TimeoutMs + kDeadlineGraceMs);
    FTransfer->Start(request); // a refused address ends through OnDone as well
}

void TPageFetcher::Complete(bool answered)
{
    FRunning = false;
    FBackstop.stop();
    const THttpResult &result = FTransfer->Result();
    FUrl = answered && result.Redirected ? result.Url.toEncoded() : AddressWithoutUserInfo(FNormalized);
    int status = answered ? result.Status : kNoResponse;
    FFailure = answered ? result.Error : TTransferError::TimedOut;
    if (!answered || result.Error == TTransferError::TimedOut) {
        FLastError = u"timed out after %1 s"_s.arg(FDeadlineSeconds);
        status = kTimedOut;
    } else if (FAborted) {
        FLastError = u"aborted"_s;
        FFailure = TTransferError::Aborted;
        FBody.clear();
        status = kNoResponse;
    } else if (result.Error != TTransferError::None) {
        FLastError = result.Error == TTransferError::TooLarge ? u"page "_s + result.ErrorText : result.ErrorText;
        FBody.clear();
        status = kNoResponse;
    } else {
        FLastAnswered = true;
    }
    if (FLastAnswered && status != 200) {
        FLastError = QString::number(status);
        if (!result.Reason.isEmpty())
            FLastError += u' ' + QString::fromLatin1(result.Reason);
    }
    FStatus = status;
    qCDebug(lcFetch) << status << DisplayAddress(FUrl) << FLastError;
    // Always from the event loop: an abort reports inside the caller's handler.
    const quint64 serial = FSerial;
    QMetaObject::invokeMethod(
        this,
        [this, serial] {
            if (serial == FSerial && !FRunning)
                Q_EMIT Finished();
        },
        Qt::QueuedConnection);
}

void TPageFetcher::Abort()
{
    if (!FRunning)
        return;
    FAborted = true;
    if (FTransfer->Running()) {
        FTransfer->Abort();
    } else {
        FTransfer->Drop();
        Complete(true);
    }
}
