// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/PageFetch.h"

#include <QLoggingCategory>

#include "scan/CurlMulti.h"
#include "util/AddressText.h"
#include "util/EventWait.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcFetch, "lumigrab.fetch", QtWarningMsg)

namespace {

// libcurl ends the request at the deadline; this is only the backstop.
constexpr int kDeadlineGraceMs = 1000;

} // namespace

TPageFetcher::TPageFetcher(QObject *parent)
    : QObject(parent), FMulti(std::make_unique<TCurlMulti>()), FTransfer(std::make_unique<THttpTransfer>(*FMulti))
{
}

TPageFetcher::~TPageFetcher()
{
    FTransfer.reset();
}

int TPageFetcher::Fetch(QByteArray &url, const QString &user, const QString &password, const TProxySettings &proxy,
                        int deadlineSeconds, const QByteArray &agent, QByteArray &body)
{
    body.clear();
    FLastError.clear();
    FLastAnswered = false;
    FAborted = false;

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

    bool done = false;
    FTransfer->OnHeaders = [&body](const THttpResult &result) {
        if (result.ContentLength > 0)
            body.reserve(qsizetype(qMin(result.ContentLength, kMaxPageBytes)));
    };
    FTransfer->OnData = [&body](const char *data, qint64 size) {
        body.append(data, qsizetype(size));
        return true;
    };
    FTransfer->OnDone = [this, &done](const THttpResult &) {
        done = true;
        Q_EMIT FetchDone();
    };

    QByteArray normalized = url;
    NormalizeHttpAddress(normalized);
    FTransfer->Start(request);
    if (!done)
        EventWait::ForSignal(this, &TPageFetcher::FetchDone, request.TimeoutMs + kDeadlineGraceMs);
    if (!done)
        FTransfer->Drop();
    FTransfer->OnHeaders = nullptr;
    FTransfer->OnData = nullptr;
    FTransfer->OnDone = nullptr;

    const THttpResult &result = FTransfer->Result();
    url = result.Redirected ? result.Url.toEncoded() : AddressWithoutUserInfo(normalized);
    int status = result.Status;
    if (!done || result.Error == TTransferError::TimedOut) {
        FLastError = u"timed out after %1 s"_s.arg(deadlineSeconds);
        status = kTimedOut;
    } else if (FAborted) {
        FLastError = u"aborted"_s;
        body.clear();
        status = kNoResponse;
    } else if (result.Error != TTransferError::None) {
        FLastError = result.Error == TTransferError::TooLarge ? u"page "_s + result.ErrorText : result.ErrorText;
        body.clear();
        status = kNoResponse;
    } else {
        FLastAnswered = true;
    }
    if (FLastAnswered && status != 200) {
        FLastError = QString::number(status);
        if (!result.Reason.isEmpty())
            FLastError += u' ' + QString::fromLatin1(result.Reason);
    }
    qCDebug(lcFetch) << status << DisplayAddress(url) << FLastError;
    return status;
}

void TPageFetcher::Abort()
{
    if (!FTransfer->Running())
        return;
    FAborted = true;
    FTransfer->Abort();
}

int FetchPage(QByteArray &url, const QString &user, const QString &password, const TProxySettings &proxy,
              int deadlineSeconds, const QByteArray &agent, QByteArray &body)
{
    TPageFetcher fetcher;
    return fetcher.Fetch(url, user, password, proxy, deadlineSeconds, agent, body);
}
