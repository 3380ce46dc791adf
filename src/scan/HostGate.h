// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <unordered_map>

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QRandomGenerator>

#include "scan/HttpTransfer.h"
#include "scan/Politeness.h"
#include "scan/RobotsRules.h"

class TCurlMulti;

// Decides when a request to a host may start, shared by the crawler and the
// downloads of a run: the host's robots.txt (fetched once, on first need),
// the connections open to it, the wait between two requests (and the
// robots.txt Crawl-delay), and pauses a server asked for with 429 or 503.
// A host is scheme, host and port (RequestOrigin). Nothing here waits: Ask
// says how long, and Ready follows when a host may have become free.
class THostGate final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(THostGate)

public:
    // The name robots.txt groups are matched against, whatever the User-Agent header says.
    static constexpr char kRobotsToken[] = "lumigrab";
    static constexpr int kRobotsMaxRedirects = 5;
    static constexpr int kRobotsDeadlineSeconds = 5; // as a page fetch
    static constexpr char kDisallowedReason[] = "disallowed by robots.txt";

    // Silent: the host let its robots.txt request time out without a word,
    // which counts as for any request (TSilentHosts): nothing more is asked of it.
    enum class TVerdict { Go, Wait, Disallowed, Silent };
    struct TAnswer {
        TVerdict Verdict = TVerdict::Go;
        qint64 WaitMs = -1; // with Wait: how long at most; -1 until Ready
    };

    explicit THostGate(QObject *parent = nullptr);
    ~THostGate() override;

    void SetOptions(const TPolitenessOptions &options) { FOptions = options; }
    const TPolitenessOptions &Options() const { return FOptions; }
    // Agent, proxy, transfer options, cookies and extra headers of the robots.txt requests.
    void SetRequestTemplate(const THttpRequest &request) { FTemplate = request; }
    // A new run: every host and its robots.txt are forgotten.
    void Clear();

    // The crawler's pages or the downloads' files. While a crawl runs, files
    // leave one connection of a host the crawler reads pages from to the
    // pages: the crawl, one page at a time, is what feeds the downloads, and
    // waiting for a file to end before each page would starve them.
    enum class TKind { File, Page };

    // May a request to `url` start now? `origin` is RequestOrigin(url).
    TAnswer Ask(const QByteArray &origin, const QByteArray &url, TKind kind = TKind::File);
    // A request was started / has ended (Ask said Go).
    void Started(const QByteArray &origin, TKind kind = TKind::File);
    void Finished(const QByteArray &origin, TKind kind = TKind::File);
    // A crawl begins or ends: the connection kept for its pages is given back at the end.
    void SetCrawling(bool on);
    // The host answered 429 or 503: no request to it until Retry-After (raw
    // header value, may be empty) has passed, or a doubling back-off without it.
    void Throttled(const QByteArray &origin, const QByteArrayView retryAfter);
    // Any other answer ends the host's back-off.
    void Answered(const QByteArray &origin);

    // For tests: hosts whose robots.txt was asked for.
    int RobotsFetches() const { return FRobotsFetches; }

Q_SIGNALS:
    // A robots.txt arrived or a connection was freed: waiting requests may ask again.
    void Ready();

private:
    struct THost;

    void FetchRobots(const QByteArray &origin, THost &host, const QByteArray &url);
    void RobotsDone(const QByteArray &origin);
    void NotifyReady();
    qint64 Now() const { return FClock.elapsed(); }

    TPolitenessOptions FOptions = TPolitenessOptions::Unrestricted();
    THttpRequest FTemplate;
    std::unique_ptr<TCurlMulti> FMulti;
    std::unordered_map<QByteArray, std::unique_ptr<THost>> FHosts;
    QElapsedTimer FClock;
    QRandomGenerator FRandom;
    int FRobotsFetches = 0;
    bool FReadyPending = false;
    bool FCrawling = false;
};
