// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include "scan/HttpTransfer.h"

// How the harvest treats the hosts it asks: robots.txt, connections and pauses
// per host, and retries. Times are in milliseconds so that tests can use small ones.
struct TPolitenessOptions {
    static constexpr int kDefaultPerHost = 4;
    static constexpr int kDefaultRetries = 3;
    static constexpr int kDefaultBackoffMs = 1000;
    static constexpr int kDefaultRetryAfterCapMs = 300 * 1000;
    static constexpr int kDefaultCrawlDelayCapMs = 30 * 1000;

    bool Robots = true;
    int PerHost = kDefaultPerHost; // connections to one host at a time (scheme, host and port)
    int WaitMs = 0;                // between the starts of two requests to one host
    bool RandomWait = false;       // each wait 0.5 to 1.5 times WaitMs
    int Retries = kDefaultRetries; // further attempts after a transient failure
    int BackoffMs = kDefaultBackoffMs; // first retry after about this long, doubling with each
    int RetryAfterCapMs = kDefaultRetryAfterCapMs; // a server's Retry-After is never waited longer
    int CrawlDelayCapMs = kDefaultCrawlDelayCapMs; // nor a robots.txt Crawl-delay

    bool operator==(const TPolitenessOptions &) const = default;

    // No robots.txt, no limit per host, no retries: what a crawler or queue
    // does until the run's settings say otherwise.
    static TPolitenessOptions Unrestricted()
    {
        TPolitenessOptions options;
        options.Robots = false;
        options.PerHost = 1 << 20;
        options.Retries = 0;
        return options;
    }
};

// The delay a Retry-After value asks for (delta seconds or an HTTP date), at
// least 0 and at most capMs; nullopt when the value is neither.
std::optional<qint64> RetryAfterMs(QByteArrayView value, const QDateTime &now, qint64 capMs);

// The wait before attempt number `attempt` + 1 (attempt counts from 1):
// base * 2^(attempt-1), times jitter (0.5 to 1.5), at most capMs.
qint64 BackoffMs(int attempt, qint64 baseMs, double jitter, qint64 capMs);

// Answers and failures that may well go right a moment later.
bool IsTransientStatus(int status);
bool IsTransientError(TTransferError error);

// One extra request header as given by the user ("Name: value"); nullopt with
// the reason when it is not a header or could smuggle a second one (CR, LF).
std::optional<QByteArray> CheckHeaderLine(const QString &line, QString *error);
