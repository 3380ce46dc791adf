// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the scan options dialog edits: the crawl order and depth, the
// minimum picture size and the duplicate rule of the downloads, and whether
// links to other sites are followed and passwords asked for.
struct TScanOptions {
    bool RecursiveScan = false; // false: level by level; true: in depth
    int ScanDepth = 3;
    int ImgMinWidth = 100;
    int ImgMinHeight = 100;
    bool AllowLinksToOthers = true;
    bool AskForPasswords = false;
    bool IgnoreDblFilenames = true;

    bool operator==(const TScanOptions &) const = default;
};

#include <QString>

// Ranges of the network options.
struct TDownloadLimits {
    static constexpr int kMaxPerHost = 10; // all connections of the downloads
    static constexpr int kMaxWaitSeconds = 3600;
    static constexpr int kMaxRetries = 20;
    static constexpr int kMaxCapSeconds = 24 * 3600;
};

// What the options dialog edits about the network: robots.txt, how hard one
// host is pressed, retries, cookies and the User-Agent.
struct TNetworkOptions {
    static constexpr int kDefaultPerHost = 4;
    static constexpr int kDefaultRetries = 3;
    static constexpr int kDefaultRetryAfterCap = 300; // seconds
    static constexpr int kDefaultCrawlDelayCap = 30;  // seconds

    bool Robots = true;
    int PerHost = kDefaultPerHost;
    double WaitSeconds = 0; // between two requests to one host
    bool RandomWait = false;
    int Retries = kDefaultRetries;
    int RetryAfterCap = kDefaultRetryAfterCap;
    int CrawlDelayCap = kDefaultCrawlDelayCap;
    QString CookieFile; // Netscape cookies.txt; empty: no cookies
    QString UserAgent;  // empty: the program's own
    // Days a part of an interrupted download is kept for resuming (negative:
    // no limit); the target folder's download archive; and asking the server
    // about files received before instead of skipping them.
    int PartMaxAgeDays = 7;
    bool UseArchive = true;
    bool Refresh = false;

    bool operator==(const TNetworkOptions &) const = default;
};
