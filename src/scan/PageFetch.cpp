// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/PageFetch.h"

#include <memory>

#include <QAuthenticator>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "util/EventWait.h"

Q_LOGGING_CATEGORY(lcFetch, "lumigrab.fetch", QtWarningMsg)

namespace {

// Cookies would make one page's answer depend on an earlier one.
class TNoCookieJar final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

struct TDeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};
using TReplyPtr = std::unique_ptr<QNetworkReply, TDeleteLater>;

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

// Network-level failures (refused, reset, cut off, timed out, TLS, proxy
// unreachable) leave no usable HTTP answer even when a status line came.
bool IsTransportError(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied
           && error != QNetworkReply::ProxyAuthenticationRequiredError;
}

} // namespace

bool IsFollowableRedirect(const QUrl &from, const QUrl &to)
{
    const QString scheme = to.scheme().toLower();
    if (!to.isValid() || to.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return false;
    return !(from.scheme().compare(u"https", Qt::CaseInsensitive) == 0 && scheme == u"http");
}

TPageFetcher::TPageFetcher(QObject *parent)
    : QObject(parent)
    , FManager(new QNetworkAccessManager(this))
{
    FManager->setCookieJar(new TNoCookieJar(FManager));
    FManager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // No slot fills in credentials on a server's challenge: a 401 ends the
    // request, and Qt's per-connection and per-host credential caches stay
    // empty. A tunnelling (https) proxy's challenge is answered from the
    // current settings only.
    connect(FManager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            [this](const QNetworkProxy &, QAuthenticator *authenticator) {
                if (!FProxy.User.isEmpty()) {
                    authenticator->setUser(FProxy.User);
                    authenticator->setPassword(FProxy.Password);
                }
            });
}

TPageFetcher::~TPageFetcher() = default;

int TPageFetcher::Fetch(QByteArray &url, const QString &user, const QString &password, const TProxySettings &proxy,
                        int deadlineSeconds, const QByteArray &agent, QByteArray &body)
{
    body.clear();
    if (!url.toLower().startsWith("http"))
        url.prepend("http://");

    QUrl current = RequestUrl(url);
    QString authUser = user;
    QString authPassword = password;
    if (current.userInfo().size() > 0) {
        if (authUser.isEmpty()) {
            authUser = current.userName(QUrl::FullyDecoded);
            authPassword = current.password(QUrl::FullyDecoded);
        }
        current.setUserInfo({});
    }
    const QUrl credentialOrigin = current;
    QByteArray authorization;
    if (!authUser.isEmpty())
        authorization = BasicAuthorization(authUser, authPassword);

    FProxy = proxy;
    QByteArray proxyAuthorization;
    if (!proxy.Server.trimmed().isEmpty() && !proxy.User.isEmpty())
        proxyAuthorization = BasicAuthorization(proxy.User, proxy.Password);
    FManager->setProxy(ToNetworkProxy(proxy));
    const QDeadlineTimer deadline(qint64(deadlineSeconds) * 1000);
    bool redirected = false;

    for (int hop = 0;; ++hop) {
        QNetworkRequest request(current);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setRawHeader("User-Agent", agent);
        request.setRawHeader("Accept", kPageAccept);
        if (!authorization.isEmpty() && SameOrigin(current, credentialOrigin))
            request.setRawHeader("Authorization", authorization);
        // Requests that opt out of Qt's credential reuse never answer a 407
        // either, so plain http through the proxy carries its credentials up
        // front. Not for https: that header would travel inside the tunnel to
        // the site itself.
        if (!proxyAuthorization.isEmpty() && current.scheme() == u"http")
            request.setRawHeader("Proxy-Authorization", proxyAuthorization);

        TReplyPtr reply(FManager->get(request));
        const bool finished = reply->isFinished()
                              || EventWait::ForSignal(reply.get(), &QNetworkReply::finished,
                                                      int(qMax<qint64>(0, deadline.remainingTime())));
        if (!finished) {
            body = reply->readAll();
            reply->abort();
            if (redirected)
                url = current.toEncoded();
            qCDebug(lcFetch) << "deadline passed:" << current.toDisplayString(QUrl::RemoveUserInfo);
            return kTimedOut;
        }

        body = reply->readAll();
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int status = statusAttribute.isValid() && !IsTransportError(reply->error()) ? statusAttribute.toInt()
                                                                                          : kNoResponse;
        if (IsRedirect(status) && reply->hasRawHeader("Location") && hop < kMaxRedirects) {
            QUrl target = current.resolved(RequestUrl(reply->rawHeader("Location")));
            target.setUserInfo({});
            if (IsFollowableRedirect(current, target)) {
                if (deadline.hasExpired()) {
                    url = target.toEncoded();
                    body.clear();
                    return kTimedOut;
                }
                current = target;
                redirected = true;
                continue;
            }
            qCDebug(lcFetch) << "redirect not followed:" << target.toDisplayString(QUrl::RemoveUserInfo);
        }
        if (redirected)
            url = current.toEncoded();
        qCDebug(lcFetch) << status << current.toDisplayString(QUrl::RemoveUserInfo);
        return status;
    }
}

int FetchPage(QByteArray &url, const QString &user, const QString &password, const TProxySettings &proxy,
              int deadlineSeconds, const QByteArray &agent, QByteArray &body)
{
    TPageFetcher fetcher;
    return fetcher.Fetch(url, user, password, proxy, deadlineSeconds, agent, body);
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
