// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/HostGate.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QUrl>

#include "scan/CurlMulti.h"

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcGate, "lumigrab.hosts", QtWarningMsg)

struct THostGate::THost {
    enum class TRobots { Unknown, Fetching, Known };

    int Running = 0;         // pages and files
    int Pages = 0;           // of them, the crawler's
    bool PageHost = false;   // the crawler has asked for a page here
    qint64 NextStart = 0;    // wait and Crawl-delay, from the last start
    qint64 PausedUntil = 0;  // Retry-After or back-off
    int Throttles = 0;       // 429/503 in a row
    TRobots Robots = TRobots::Unknown;
    bool Silent = false;
    TRobotsRules Rules;
    qint64 CrawlDelayMs = 0;
    std::unique_ptr<THttpTransfer> Fetch;
    int FetchStatus = 0;
    QByteArray Body;
};

THostGate::THostGate(QObject *parent)
    : QObject(parent), FMulti(std::make_unique<TCurlMulti>()), FRandom(QRandomGenerator::securelySeeded())
{
    FClock.start();
}

THostGate::~THostGate()
{
    // The robots.txt transfers go before the multi they run on.
    FHosts.clear();
}

void THostGate::Clear()
{
    FHosts.clear();
    FRobotsFetches = 0;
}

THostGate::TAnswer THostGate::Ask(const QByteArray &origin, const QByteArray &url, TKind kind)
{
    std::unique_ptr<THost> &entry = FHosts[origin];
    if (!entry)
        entry = std::make_unique<THost>();
    THost &host = *entry;
    if (kind == TKind::Page)
        host.PageHost = true;
    if (FOptions.Robots) {
        switch (host.Robots) {
        case THost::TRobots::Unknown:
            FetchRobots(origin, host, url);
            return {TVerdict::Wait, -1};
        case THost::TRobots::Fetching:
            return {TVerdict::Wait, -1};
        case THost::TRobots::Known:
            if (host.Fetch && !host.Fetch->Running())
                host.Fetch.reset(); // done with; never inside its own report
            if (host.Silent)
                return {TVerdict::Silent, 0};
            if (!host.Rules.IsAllowed(url))
                return {TVerdict::Disallowed, 0};
            break;
        }
    }
    const int limit = qMax(1, FOptions.PerHost);
    const bool keepForPages = kind == TKind::File && FCrawling && host.PageHost && limit > 1;
    const int taken = host.Running - host.Pages + qMax(host.Pages, keepForPages ? 1 : 0);
    if (taken >= limit)
        return {TVerdict::Wait, -1};
    const qint64 left = qMax(host.NextStart, host.PausedUntil) - Now();
    if (left > 0)
        return {TVerdict::Wait, left};
    return {TVerdict::Go, 0};
}

void THostGate::Started(const QByteArray &origin, TKind kind)
{
    std::unique_ptr<THost> &entry = FHosts[origin];
    if (!entry)
        entry = std::make_unique<THost>();
    THost &host = *entry;
    ++host.Running;
    if (kind == TKind::Page)
        ++host.Pages;
    qint64 spacing = FOptions.WaitMs;
    if (FOptions.RandomWait && spacing > 0)
        spacing = qint64(double(spacing) * (0.5 + FRandom.generateDouble()));
    host.NextStart = Now() + qMax(spacing, FOptions.Robots ? host.CrawlDelayMs : 0);
}

void THostGate::Finished(const QByteArray &origin, TKind kind)
{
    const auto it = FHosts.find(origin);
    if (it == FHosts.end() || it->second->Running == 0)
        return;
    --it->second->Running;
    if (kind == TKind::Page && it->second->Pages > 0)
        --it->second->Pages;
    NotifyReady();
}

void THostGate::SetCrawling(bool on)
{
    if (FCrawling == on)
        return;
    FCrawling = on;
    if (!on)
        NotifyReady();
}

void THostGate::Throttled(const QByteArray &origin, const QByteArrayView retryAfter)
{
    std::unique_ptr<THost> &entry = FHosts[origin];
    if (!entry)
        entry = std::make_unique<THost>();
    THost &host = *entry;
    ++host.Throttles;
    const qint64 cap = FOptions.RetryAfterCapMs;
    std::optional<qint64> pause = RetryAfterMs(retryAfter, QDateTime::currentDateTimeUtc(), cap);
    if (!pause)
        pause = BackoffMs(host.Throttles, FOptions.BackoffMs, 0.5 + FRandom.generateDouble(), cap);
    host.PausedUntil = qMax(host.PausedUntil, Now() + *pause);
    qCDebug(lcGate) << "pausing" << origin << *pause << "ms";
}

void THostGate::Answered(const QByteArray &origin)
{
    const auto it = FHosts.find(origin);
    if (it != FHosts.end())
        it->second->Throttles = 0;
}

void THostGate::FetchRobots(const QByteArray &origin, THost &host, const QByteArray &url)
{
    QByteArray address = url;
    NormalizeHttpAddress(address);
    QUrl robots = RequestUrl(address);
    robots.setUserInfo({});
    robots.setPath(u"/robots.txt"_s);
    robots.setQuery(QString());
    robots.setFragment(QString());

    host.Robots = THost::TRobots::Fetching;
    host.Body.clear();
    host.FetchStatus = 0;
    ++FRobotsFetches;
    host.Fetch = std::make_unique<THttpTransfer>(*FMulti);
    THost *raw = &host;
    host.Fetch->OnHeaders = [raw](const THttpResult &result) { raw->FetchStatus = result.Status; };
    host.Fetch->OnData = [raw](const char *data, qint64 size) {
        // Only the start is ever parsed; the rest need not come over the wire.
        const qint64 room = TRobotsRules::kMaxParsedBytes - raw->Body.size();
        raw->Body.append(data, qsizetype(qMin(room, size)));
        if (size >= room) {
            raw->Fetch->Fail(TTransferError::Aborted, u"enough of robots.txt"_s);
            return false;
        }
        return true;
    };
    host.Fetch->OnDone = [this, origin](const THttpResult &) { RobotsDone(origin); };

    THttpRequest request = FTemplate;
    request.Url = robots.toEncoded();
    request.Accept = "text/plain, */*;q=0.5";
    request.User.clear();
    request.Password.clear();
    request.Decode = true;
    request.TimeoutMs = kRobotsDeadlineSeconds * 1000;
    request.StallSeconds = 0;
    request.MaxBodyBytes = -1;
    request.MaxRedirects = kRobotsMaxRedirects;
    host.Fetch->Start(request); // a refused address reports through OnDone too
}

void THostGate::RobotsDone(const QByteArray &origin)
{
    const auto it = FHosts.find(origin);
    if (it == FHosts.end() || !it->second->Fetch)
        return;
    THost &host = *it->second;
    const THttpResult &result = host.Fetch->Result();
    const bool capped = result.Error == TTransferError::Aborted && host.Body.size() >= TRobotsRules::kMaxParsedBytes;
    if (result.Error == TTransferError::None || capped) {
        host.Rules = TRobotsRules::FromFetch(host.FetchStatus, host.Body, kRobotsToken);
    } else if (result.Error == TTransferError::TimedOut && host.FetchStatus == 0) {
        // Unreachable means "disallow everything"; a host that never answered
        // is also not worth a time-out per request, so it is told as silent.
        host.Silent = true;
        host.Rules = TRobotsRules::DisallowAll();
    } else {
        // No answer at all: the host's requests go ahead and meet the same
        // failure, which then names its real cause instead of robots.txt.
        host.Rules = TRobotsRules::AllowAll();
    }
    const auto delay = host.Rules.CrawlDelay(std::chrono::milliseconds(FOptions.CrawlDelayCapMs));
    host.CrawlDelayMs = delay ? qint64(delay->count()) : 0;
    host.Robots = THost::TRobots::Known;
    host.Body = QByteArray();
    qCDebug(lcGate) << "robots.txt of" << origin << host.FetchStatus << host.Rules.RuleCount() << "rules";
    NotifyReady();
}

void THostGate::NotifyReady()
{
    if (FReadyPending)
        return;
    FReadyPending = true;
    // From the event loop: listeners start requests, which must not happen
    // inside a transfer's report or a caller's Finished.
    QMetaObject::invokeMethod(
        this,
        [this] {
            FReadyPending = false;
            Q_EMIT Ready();
        },
        Qt::QueuedConnection);
}
