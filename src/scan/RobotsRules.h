// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>

// What to do with a host's robots.txt fetch, by its final HTTP status (redirects
// already followed by the transfer layer; 0 means the server was unreachable).
enum class TRobotsFetchPolicy {
    Parse,      // 2xx: the body holds the rules
    AllowAll,   // 4xx, or a redirect chain that never ended: no rules exist
    DisallowAll // 5xx, unreachable, or a status that makes no sense: assume complete disallow
};

TRobotsFetchPolicy RobotsPolicyForStatus(int httpStatus);

// The rules of one robots.txt that apply to one crawler, ready to test paths.
// Only the group chosen for the product token is kept, so memory follows that
// group, not the file. All input is bytes: robots.txt is UTF-8 at best and
// arbitrary octets at worst.
class TRobotsRules
{
public:
    // Parsing stops here; the minimum a crawler must read, and enough for any real file.
    static constexpr qsizetype kMaxParsedBytes = 500 * 1024;

    // Nothing disallowed.
    TRobotsRules() = default;

    // Picks the groups whose user-agent matches productToken (letter case ignored),
    // merging them; without any, the "*" groups; without those, allows all.
    static TRobotsRules Parse(QByteArrayView body, QByteArrayView productToken);
    static TRobotsRules AllowAll() { return {}; }
    static TRobotsRules DisallowAll();
    // The rules for a fetch outcome: parsed for 2xx, else as RobotsPolicyForStatus says.
    static TRobotsRules FromFetch(int httpStatus, QByteArrayView body, QByteArrayView productToken);

    // pathAndQuery as sent in the request line ("/a/b?c"); a full URL is accepted
    // too and reduced with PathForMatch. Empty means "/".
    bool IsAllowed(QByteArrayView pathAndQuery) const;

    // The chosen group's Crawl-delay, never above cap; nullopt when none was given.
    std::optional<std::chrono::milliseconds> CrawlDelay(std::chrono::milliseconds cap) const;

    // Rules kept for the chosen group (a blanket disallow counts as one).
    qsizetype RuleCount() const { return qsizetype(FRules.size()); }

    // The part of a URL robots rules are matched against: path and query, no
    // scheme, authority or fragment; "/" when the path is empty.
    static QByteArray PathForMatch(QByteArrayView url);
    // Percent-encoding brought to one form so that equal paths compare equal:
    // escapes of unreserved characters decoded, other escapes in upper case,
    // octets outside printable ASCII escaped. '*' and '$' are kept as they are.
    static QByteArray NormalizePath(QByteArrayView path);

private:
    struct TRule {
        QByteArray Pattern; // normalised; '*' any run of octets, a final '$' anchors the end
        bool Allow = false;
    };

    static bool Matches(QByteArrayView pattern, QByteArrayView path);

    std::vector<TRule> FRules; // longest pattern first, Allow before Disallow at equal length
    std::optional<double> FCrawlDelaySec;
};
