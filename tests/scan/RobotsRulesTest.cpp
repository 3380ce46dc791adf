// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

#include "scan/RobotsRules.h"

using namespace std::chrono_literals;

namespace {

constexpr const char *kToken = "Lumigrab";

struct TCase {
    const char *Name;
    const char *Body;
    const char *Path;
    bool Allowed;
};

// Each body is read as the crawler "Lumigrab" would read it.
const TCase kCases[] = {
    // Choosing the group
    {"no file content", "", "/x", true},
    {"star group applies", "User-agent: *\nDisallow: /private\n", "/private/a", false},
    {"star group leaves the rest", "User-agent: *\nDisallow: /private\n", "/public", true},
    {"own group beats star", "User-agent: *\nDisallow: /\n\nUser-agent: lumigrab\nDisallow: /own\n", "/x", true},
    {"own group's rules used", "User-agent: *\nDisallow: /\n\nUser-agent: lumigrab\nDisallow: /own\n", "/own", false},
    {"own empty group allows all", "User-agent: *\nDisallow: /\n\nUser-agent: Lumigrab\n", "/x", true},
    {"agent case ignored", "User-agent: LUMIGRAB\nDisallow: /a\n", "/a", false},
    {"agent version suffix", "User-agent: Lumigrab/2.1 (+info)\nDisallow: /a\n", "/a", false},
    {"longer agent name is another crawler", "User-agent: LumigrabBot\nDisallow: /a\n", "/a", true},
    {"other crawler only", "User-agent: otherbot\nDisallow: /\n", "/a", true},
    {"several agents share a group", "User-agent: otherbot\nUser-agent: lumigrab\nDisallow: /a\n", "/a", false},
    {"same agent groups merged",
     "User-agent: lumigrab\nDisallow: /a\n\nUser-agent: other\nDisallow: /b\n\nUser-agent: lumigrab\nDisallow: /c\n",
     "/c", false},
    {"merge keeps other group out",
     "User-agent: lumigrab\nDisallow: /a\n\nUser-agent: other\nDisallow: /b\n\nUser-agent: lumigrab\nDisallow: /c\n",
     "/b", true},
    {"agent after rule starts a new group", "User-agent: lumigrab\nDisallow: /a\nUser-agent: other\nDisallow: /b\n",
     "/b", true},
    {"blank line does not end a group", "User-agent: lumigrab\n\nDisallow: /a\n", "/a", false},
    {"rules before any agent ignored", "Disallow: /a\nUser-agent: *\nDisallow: /b\n", "/a", true},
    {"sitemap does not end agent run",
     "User-agent: other\nSitemap: http://h/s.xml\nUser-agent: lumigrab\nDisallow: /a\n", "/a", false},
    // Longest match, ties
    {"longer allow wins", "User-agent: *\nDisallow: /a\nAllow: /a/b\n", "/a/b/c", true},
    {"longer disallow wins", "User-agent: *\nAllow: /a\nDisallow: /a/b\n", "/a/b/c", false},
    {"order does not matter", "User-agent: *\nAllow: /a/b\nDisallow: /a\n", "/a/x", false},
    {"tie goes to allow", "User-agent: *\nDisallow: /a\nAllow: /a\n", "/a", true},
    {"tie goes to allow, reversed", "User-agent: *\nAllow: /a\nDisallow: /a\n", "/a", true},
    {"allow root, disallow part", "User-agent: *\nAllow: /\nDisallow: /cgi-bin\n", "/cgi-bin/x", false},
    {"empty disallow allows all", "User-agent: *\nDisallow:\n", "/x", true},
    {"empty disallow beside others", "User-agent: *\nDisallow:\nDisallow: /b\n", "/b", false},
    {"match is case sensitive", "User-agent: *\nDisallow: /Private\n", "/private", true},
    {"query is part of the path", "User-agent: *\nDisallow: /*?sort=\n", "/list?sort=asc", false},
    {"fragment is not", "User-agent: *\nDisallow: /a$\n", "/a#top", false},
    {"pattern without slash", "User-agent: *\nDisallow: private\n", "/private", false},
    {"robots.txt itself always allowed", "User-agent: *\nDisallow: /\n", "/robots.txt", true},
    // Wildcards and anchor
    {"star inside", "User-agent: *\nDisallow: /a/*/c\n", "/a/b/b/c/d", false},
    {"star needs its pieces", "User-agent: *\nDisallow: /a/*/c\n", "/a/b/d", true},
    {"anchor matches end", "User-agent: *\nDisallow: /*.gif$\n", "/x/y.gif", false},
    {"anchor refuses more", "User-agent: *\nDisallow: /*.gif$\n", "/x/y.gif?z", true},
    {"anchor on plain path", "User-agent: *\nDisallow: /a$\n", "/ab", true},
    {"anchor after star", "User-agent: *\nDisallow: /a*$\n", "/abc", false},
    {"dollar inside is literal", "User-agent: *\nDisallow: /a$b\n", "/a$bc", false},
    {"piece found twice", "User-agent: *\nDisallow: /*ab*ab$\n", "/xabyab", false},
    {"overlapping pieces", "User-agent: *\nDisallow: /*aa$\n", "/aaa", false},
    {"longest counts wildcards in length", "User-agent: *\nAllow: /*.html\nDisallow: /page\n", "/page.html", true},
    // Percent-encoding
    {"unreserved escape in path", "User-agent: *\nDisallow: /foo/bar/baz\n", "/foo/bar/%62%61%7A", false},
    {"unreserved escape in rule", "User-agent: *\nDisallow: /foo/%62ar\n", "/foo/bar", false},
    {"utf-8 rule, escaped path", "User-agent: *\nDisallow: /foo/\xE3\x83\x84\n", "/foo/%E3%83%84", false},
    {"escaped rule, utf-8 path", "User-agent: *\nDisallow: /foo/%E3%83%84\n", "/foo/\xE3\x83\x84", false},
    {"hex case ignored", "User-agent: *\nDisallow: /foo/%e3%83%84\n", "/foo/%E3%83%84", false},
    {"escaped slash stays distinct", "User-agent: *\nDisallow: /a/b\n", "/a%2Fb", true},
    {"escaped star is literal", "User-agent: *\nDisallow: /a%2A\n", "/abc", true},
    // Syntax
    {"key case and spaces", "  uSeR-AgEnT  :  *  \n  DISALLOW : /a  \n", "/a", false},
    {"comments", "# head\nUser-agent: * # all\nDisallow: /a # no\n", "/a", false},
    {"comment starts value", "User-agent: *\nDisallow: # /a\n", "/a", true},
    {"line without colon", "User-agent: *\nDisallow /a\nDisallow: /b\n", "/a", true},
    {"unknown key", "User-agent: *\nNoindex: /a\n", "/a", true},
    {"cr line ends", "User-agent: *\rDisallow: /a\r", "/a", false},
    {"crlf line ends", "User-agent: *\r\nDisallow: /a\r\n", "/a", false},
    {"byte order mark", "\xEF\xBB\xBFUser-agent: *\nDisallow: /a\n", "/a", false},
    {"tabs", "User-agent:\t*\nDisallow:\t/a\n", "/a", false},
    {"full url checked", "User-agent: *\nDisallow: /a\n", "http://host:8080/a?x#y", false},
    {"bare host is root", "User-agent: *\nDisallow: /$\n", "http://host", false},
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const TCase &c, std::ostream *os)
{
    *os << c.Name;
}

class RobotsCases : public ::testing::TestWithParam<TCase>
{
};

TEST_P(RobotsCases, Decides)
{
    const TCase &c = GetParam();
    const TRobotsRules rules = TRobotsRules::Parse(c.Body, kToken);
    EXPECT_EQ(rules.IsAllowed(c.Path), c.Allowed) << c.Name << "\npath: " << c.Path;
}

INSTANTIATE_TEST_SUITE_P(Table, RobotsCases, ::testing::ValuesIn(kCases));

TEST(RobotsRules, FetchOutcomePolicy)
{
    const struct {
        int Status;
        TRobotsFetchPolicy Policy;
    } cases[] = {
        {200, TRobotsFetchPolicy::Parse},       {204, TRobotsFetchPolicy::Parse},
        {301, TRobotsFetchPolicy::AllowAll},    {400, TRobotsFetchPolicy::AllowAll},
        {401, TRobotsFetchPolicy::AllowAll},    {403, TRobotsFetchPolicy::AllowAll},
        {404, TRobotsFetchPolicy::AllowAll},    {429, TRobotsFetchPolicy::AllowAll},
        {500, TRobotsFetchPolicy::DisallowAll}, {503, TRobotsFetchPolicy::DisallowAll},
        {0, TRobotsFetchPolicy::DisallowAll},   {100, TRobotsFetchPolicy::DisallowAll},
        {-1, TRobotsFetchPolicy::DisallowAll},  {600, TRobotsFetchPolicy::DisallowAll},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RobotsPolicyForStatus(c.Status), c.Policy) << c.Status;

    const QByteArray body = "User-agent: *\nDisallow: /a\n";
    EXPECT_FALSE(TRobotsRules::FromFetch(200, body, kToken).IsAllowed("/a"));
    EXPECT_TRUE(TRobotsRules::FromFetch(200, body, kToken).IsAllowed("/b"));
    EXPECT_TRUE(TRobotsRules::FromFetch(404, body, kToken).IsAllowed("/a"));
    EXPECT_FALSE(TRobotsRules::FromFetch(503, body, kToken).IsAllowed("/b"));
    EXPECT_FALSE(TRobotsRules::FromFetch(0, {}, kToken).IsAllowed("/"));
    EXPECT_TRUE(TRobotsRules::FromFetch(503, {}, kToken).IsAllowed("/robots.txt"));
}

TEST(RobotsRules, CrawlDelayOfChosenGroupCapped)
{
    const QByteArray body = "User-agent: *\nCrawl-delay: 7\n\n"
                            "User-agent: lumigrab\nCrawl-delay: nonsense\nCrawl-delay: 1.5\nCrawl-delay: 3\n";
    EXPECT_EQ(TRobotsRules::Parse(body, kToken).CrawlDelay(10s), 1500ms);
    EXPECT_EQ(TRobotsRules::Parse(body, "other").CrawlDelay(10s), 7s);
    EXPECT_EQ(TRobotsRules::Parse(body, "other").CrawlDelay(2s), 2s);
    EXPECT_EQ(TRobotsRules::Parse(body, "other").CrawlDelay(-5s), 0ms);

    const char *absent[] = {"User-agent: *\nDisallow: /\n", "User-agent: *\nCrawl-delay: -1\n",
                            "User-agent: *\nCrawl-delay: inf\n", "User-agent: *\nCrawl-delay: nan\n",
                            "Crawl-delay: 5\nUser-agent: *\n"};
    for (const char *b : absent)
        EXPECT_FALSE(TRobotsRules::Parse(b, kToken).CrawlDelay(10s)) << b;
    // A delay meant to stall the crawl for ages stays at the cap.
    EXPECT_EQ(TRobotsRules::Parse("User-agent: *\nCrawl-delay: 1e300\n", kToken).CrawlDelay(30s), 30s);
}

TEST(RobotsRules, ReadsOnlyUpToTheLimitAndNeverHalfALine)
{
    QByteArray body = "User-agent: *\nDisallow: /early\n";
    body += QByteArray(TRobotsRules::kMaxParsedBytes - body.size() - 10, '#');
    body += "\nAllow: /early/but-this-is-cut-off\nDisallow: /late\n";
    ASSERT_GT(body.size(), TRobotsRules::kMaxParsedBytes);
    const TRobotsRules rules = TRobotsRules::Parse(body, kToken);
    EXPECT_FALSE(rules.IsAllowed("/early/but-this-is-cut-off"));
    EXPECT_TRUE(rules.IsAllowed("/late"));
    EXPECT_EQ(rules.RuleCount(), 1);

    // A line that ends exactly at the limit is complete and counts.
    QByteArray exact = "User-agent: *\n";
    exact += QByteArray(TRobotsRules::kMaxParsedBytes - exact.size() - 13, '#');
    exact += "\nDisallow: /z";
    ASSERT_EQ(exact.size(), TRobotsRules::kMaxParsedBytes);
    exact += "\nDisallow: /after\n";
    EXPECT_FALSE(TRobotsRules::Parse(exact, kToken).IsAllowed("/z"));
    EXPECT_TRUE(TRobotsRules::Parse(exact, kToken).IsAllowed("/after"));
}

// These finish at once with a linear matcher and never with a backtracking one.
TEST(RobotsRules, HostileFilesStayTractable)
{
    QByteArray many = "User-agent: *\n";
    for (int i = 0; i < 100000; ++i)
        many.append("Disallow: /d").append(QByteArray::number(i)).append('\n');
    const TRobotsRules manyRules = TRobotsRules::Parse(many, kToken);
    EXPECT_GT(manyRules.RuleCount(), 20000); // as many as fit in the parsed part
    EXPECT_LT(manyRules.RuleCount(), 100000);
    EXPECT_FALSE(manyRules.IsAllowed("/d42/x"));
    EXPECT_TRUE(manyRules.IsAllowed("/e"));

    QByteArray stars = "User-agent: *\nDisallow: /";
    for (int i = 0; i < 2000; ++i)
        stars += "a*";
    stars += "b$\n";
    const TRobotsRules starRules = TRobotsRules::Parse(stars, kToken);
    const QByteArray longPath = QByteArray(5000, 'a').prepend('/');
    EXPECT_TRUE(starRules.IsAllowed(longPath));
    EXPECT_FALSE(starRules.IsAllowed(QByteArray(longPath).append('b')));

    QByteArray binary(10 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 2654435761u) >> 13);
    const TRobotsRules binRules = TRobotsRules::Parse(binary, kToken);
    EXPECT_TRUE(binRules.IsAllowed("/anything"));
}

TEST(RobotsRules, NormalisesPercentEncoding)
{
    const struct {
        const char *In;
        const char *Out;
    } cases[] = {
        {"/%7euser/%41", "/~user/A"}, {"/a%2fb", "/a%2Fb"}, {"/a b", "/a%20b"}, {"/\xC3\xA4", "/%C3%A4"},
        {"/100%", "/100%25"},         {"/%zz", "/%25zz"},   {"/*$", "/*$"},     {"/a%3F?b", "/a%3F?b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TRobotsRules::NormalizePath(c.In), QByteArray(c.Out)) << c.In;
}

} // namespace
