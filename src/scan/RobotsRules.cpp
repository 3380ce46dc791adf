// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/RobotsRules.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

bool IsUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

void AppendEscaped(QByteArray &out, unsigned char c)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
}

bool IsIdentifierChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}

QByteArrayView Trimmed(QByteArrayView v)
{
    while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t'))
        v = v.sliced(1);
    while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t'))
        v.chop(1);
    return v;
}

bool EqualsNoCase(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// The identifier a user-agent value starts with ("Lumigrab/2.0" names "Lumigrab").
QByteArrayView LeadingIdentifier(QByteArrayView v)
{
    qsizetype n = 0;
    while (n < v.size() && IsIdentifierChar(v[n]))
        ++n;
    return v.first(n);
}

// Consecutive '*' say nothing more than one, and fewer of them means less matching work.
QByteArray PatternFromValue(QByteArrayView value)
{
    QByteArray pattern = TRobotsRules::NormalizePath(value);
    qsizetype w = 0;
    for (qsizetype r = 0; r < pattern.size(); ++r) {
        if (pattern[r] == '*' && w > 0 && pattern[w - 1] == '*')
            continue;
        pattern[w++] = pattern[r];
    }
    pattern.truncate(w);
    if (!pattern.startsWith('/') && !pattern.startsWith('*'))
        pattern.prepend('/');
    return pattern;
}

// Cuts the body to the parse limit at a line end, so a rule sliced in the
// middle (perhaps an Allow shortened into a broader one) is not read at all.
QByteArrayView CappedBody(QByteArrayView body)
{
    if (body.size() <= TRobotsRules::kMaxParsedBytes)
        return body;
    const char next = body[TRobotsRules::kMaxParsedBytes];
    body = body.first(TRobotsRules::kMaxParsedBytes);
    if (next == '\n' || next == '\r')
        return body;
    qsizetype end = body.size();
    while (end > 0 && body[end - 1] != '\n' && body[end - 1] != '\r')
        --end;
    return body.first(end);
}

} // namespace

TRobotsFetchPolicy RobotsPolicyForStatus(int httpStatus)
{
    if (httpStatus >= 200 && httpStatus <= 299)
        return TRobotsFetchPolicy::Parse;
    // A redirect status here means the chain was cut off; that counts as "no robots.txt".
    if (httpStatus >= 300 && httpStatus <= 499)
        return TRobotsFetchPolicy::AllowAll;
    return TRobotsFetchPolicy::DisallowAll;
}

TRobotsRules TRobotsRules::DisallowAll()
{
    TRobotsRules rules;
    rules.FRules.push_back({QByteArray("/"), false});
    return rules;
}

TRobotsRules TRobotsRules::FromFetch(int httpStatus, QByteArrayView body, QByteArrayView productToken)
{
    switch (RobotsPolicyForStatus(httpStatus)) {
    case TRobotsFetchPolicy::Parse:
        return Parse(body, productToken);
    case TRobotsFetchPolicy::AllowAll:
        return AllowAll();
    case TRobotsFetchPolicy::DisallowAll:
        break;
    }
    return DisallowAll();
}

TRobotsRules TRobotsRules::Parse(QByteArrayView body, QByteArrayView productToken)
{
    const QByteArrayView token = LeadingIdentifier(Trimmed(productToken));
    body = CappedBody(body);
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);

    // Both candidates are collected in one pass; which one applies is known only at the end.
    TRobotsRules mine, star;
    bool mineSeen = false, starSeen = false;
    bool inAgentLines = false; // a run of user-agent lines opens a group; the first rule closes the run
    bool groupIsMine = false, groupIsStar = false;

    qsizetype pos = 0;
    while (pos < body.size()) {
        qsizetype end = pos;
        while (end < body.size() && body[end] != '\n' && body[end] != '\r')
            ++end;
        QByteArrayView line = body.sliced(pos, end - pos);
        pos = end + 1;
        if (end + 1 < body.size() && body[end] == '\r' && body[end + 1] == '\n')
            ++pos;

        if (const qsizetype hash = line.indexOf('#'); hash >= 0)
            line = line.first(hash);
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArrayView key = Trimmed(line.first(colon));
        const QByteArrayView value = Trimmed(line.sliced(colon + 1));

        if (EqualsNoCase(key, "user-agent")) {
            if (!inAgentLines) {
                inAgentLines = true;
                groupIsMine = groupIsStar = false;
            }
            if (value.startsWith('*')) {
                groupIsStar = starSeen = true;
            } else {
                const QByteArrayView name = LeadingIdentifier(value);
                if (!name.isEmpty() && !token.isEmpty() && EqualsNoCase(name, token))
                    groupIsMine = mineSeen = true;
            }
            continue;
        }

        const bool allow = EqualsNoCase(key, "allow");
        const bool isRule = allow || EqualsNoCase(key, "disallow");
        const bool isDelay = !isRule && EqualsNoCase(key, "crawl-delay");
        if (!isRule && !isDelay)
            continue; // sitemap and unknown records neither belong to nor end a group
        inAgentLines = false;
        if (!groupIsMine && !groupIsStar)
            continue;

        if (isRule) {
            if (value.isEmpty())
                continue; // an empty path matches nothing
            const TRule rule{PatternFromValue(value), allow};
            if (groupIsMine)
                mine.FRules.push_back(rule);
            if (groupIsStar)
                star.FRules.push_back(rule);
        } else {
            bool ok = false;
            const double seconds = value.toByteArray().toDouble(&ok);
            if (!ok || !std::isfinite(seconds) || seconds < 0)
                continue;
            // The first delay of the merged groups counts.
            if (groupIsMine && !mine.FCrawlDelaySec)
                mine.FCrawlDelaySec = seconds;
            if (groupIsStar && !star.FCrawlDelaySec)
                star.FCrawlDelaySec = seconds;
        }
    }

    TRobotsRules result = mineSeen ? std::move(mine) : starSeen ? std::move(star) : TRobotsRules();
    std::stable_sort(result.FRules.begin(), result.FRules.end(), [](const TRule &a, const TRule &b) {
        if (a.Pattern.size() != b.Pattern.size())
            return a.Pattern.size() > b.Pattern.size();
        return a.Allow && !b.Allow;
    });
    return result;
}

bool TRobotsRules::IsAllowed(QByteArrayView pathAndQuery) const
{
    if (FRules.empty())
        return true;
    const QByteArray path = NormalizePath(PathForMatch(pathAndQuery));
    // Crawlers must always be able to read the rules themselves.
    if (path == "/robots.txt")
        return true;
    // Sorted by specificity, so the first match is the longest one and wins.
    for (const TRule &rule : FRules) {
        if (Matches(rule.Pattern, path))
            return rule.Allow;
    }
    return true;
}

std::optional<std::chrono::milliseconds> TRobotsRules::CrawlDelay(std::chrono::milliseconds cap) const
{
    if (!FCrawlDelaySec)
        return std::nullopt;
    const auto capMs = std::max<std::chrono::milliseconds::rep>(cap.count(), 0);
    const double ms = *FCrawlDelaySec * 1000.0;
    if (ms >= double(capMs))
        return std::chrono::milliseconds(capMs);
    return std::chrono::milliseconds(std::llround(ms));
}

QByteArray TRobotsRules::PathForMatch(QByteArrayView url)
{
    if (const qsizetype hash = url.indexOf('#'); hash >= 0)
        url = url.first(hash);
    if (!url.startsWith('/')) {
        const qsizetype schemeEnd = url.indexOf("://");
        if (schemeEnd > 0) {
            const QByteArrayView rest = url.sliced(schemeEnd + 3);
            qsizetype start = 0;
            while (start < rest.size() && rest[start] != '/' && rest[start] != '?')
                ++start;
            url = rest.sliced(start);
        }
    }
    QByteArray path = url.toByteArray();
    if (!path.startsWith('/'))
        path.prepend('/');
    return path;
}

QByteArray TRobotsRules::NormalizePath(QByteArrayView path)
{
    QByteArray out;
    out.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (c == '%' && i + 2 < path.size() && IsHex(path[i + 1]) && IsHex(path[i + 2])) {
            const auto decoded = static_cast<unsigned char>(HexValue(path[i + 1]) * 16 + HexValue(path[i + 2]));
            if (IsUnreserved(decoded))
                out += char(decoded);
            else
                AppendEscaped(out, decoded);
            i += 2;
        } else if (c == '%' || c <= 0x20 || c >= 0x7F) {
            // A lone '%' stands for itself, as does every octet a URL may not carry raw.
            AppendEscaped(out, c);
        } else {
            out += char(c);
        }
    }
    return out;
}

// Leftmost-first placement of each literal piece between '*'s decides a match
// as well as any other placement would, so no backtracking is needed: the work
// is bounded by pattern length times path length, whatever the pattern.
bool TRobotsRules::Matches(QByteArrayView pattern, QByteArrayView path)
{
    const bool anchored = pattern.endsWith('$');
    if (anchored)
        pattern.chop(1);

    qsizetype star = pattern.indexOf('*');
    if (star < 0)
        return anchored ? path == pattern : path.startsWith(pattern);

    const QByteArrayView head = pattern.first(star);
    if (!path.startsWith(head))
        return false;
    qsizetype pos = head.size();
    pattern = pattern.sliced(star + 1);

    while ((star = pattern.indexOf('*')) >= 0) {
        const QByteArrayView piece = pattern.first(star);
        const qsizetype found = path.indexOf(piece, pos);
        if (found < 0)
            return false;
        pos = found + piece.size();
        pattern = pattern.sliced(star + 1);
    }
    if (anchored)
        return path.size() - pos >= pattern.size() && path.endsWith(pattern);
    return path.indexOf(pattern, pos) >= 0;
}
