// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "scan/LinkExtract.h"
#include "scan/UrlUtils.h"

namespace {

std::string S(const QByteArray &b)
{
    return b.toStdString();
}

TEST(LinkList, AddsEachUrlOnceIgnoringAsciiCase)
{
    TLinkList list;
    EXPECT_EQ(AddUniqueLink(nullptr, "http://host/a.html", 0), nullptr);
    EXPECT_EQ(AddUniqueLink(&list, "", 0), nullptr);

    TLinkRec *first = AddUniqueLink(&list, "http://host/a.html", 2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(S(first->Url), "http://host/a.html");
    EXPECT_EQ(first->Level, 3);
    EXPECT_FALSE(first->Done);
    EXPECT_TRUE(first->Title.isEmpty());
    EXPECT_EQ(first->Node, -1);

    EXPECT_EQ(AddUniqueLink(&list, "http://Host/A.html", 0), nullptr);
    EXPECT_EQ(AddUniqueLink(&list, "HTTP://HOST/A.HTML", 0), nullptr);
    // Whole texts are compared: every one of these is a different link.
    const char *others[] = {"http://host/a.html?x", "http://host/./a.html", "http://host/a.html/",
                            "http://host/a.html#top", "http://host/\xC4.html", "http://host/\xE4.html"};
    for (const char *url : others)
        EXPECT_NE(AddUniqueLink(&list, url, 0), nullptr) << url;
    EXPECT_TRUE(list.Contains("http://HOST/./A.HTML"));
    EXPECT_FALSE(list.Contains("http://host/b.html"));

    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(&list[0], first);
    std::vector<std::string> order;
    for (const TLinkRec &rec : list)
        order.push_back(S(rec.Url));
    EXPECT_EQ(order[0], "http://host/a.html");
    EXPECT_EQ(order[1], others[0]);
    EXPECT_EQ(order[6], others[5]);
}

TEST(LinkList, RecordsKeepTheirAddressAndClearForgetsUrls)
{
    TLinkList list;
    TLinkRec *first = AddUniqueLink(&list, "http://h/0", 0);
    for (int i = 1; i < 5000; ++i)
        ASSERT_NE(AddUniqueLink(&list, "http://h/" + QByteArray::number(i), 0), nullptr);
    EXPECT_EQ(&list.at(0), first);
    EXPECT_EQ(S(first->Url), "http://h/0");
    EXPECT_EQ(AddUniqueLink(&list, "http://H/4999", 0), nullptr);

    TLinkList moved = std::move(list);
    EXPECT_EQ(moved.size(), 5000u);
    EXPECT_EQ(AddUniqueLink(&moved, "http://h/17", 0), nullptr);

    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_NE(AddUniqueLink(&moved, "http://h/17", 0), nullptr);
}

TEST(LinkList, OnlyAsciiLettersFoldAtEveryPosition)
{
    // Each pair differs by 0x20 in one byte; only A-Z/a-z pairs are the same link.
    // Positions cover the bulk and the tail of the hash's 8-byte blocks.
    const std::pair<char, char> same[] = {{'A', 'a'}, {'Z', 'z'}, {'M', 'm'}};
    const std::pair<char, char> different[] = {{'@', '`'}, {'[', '{'}, {'\xC4', '\xE4'}, {'\xDA', '\xFA'}, {'0', 'P'}};
    for (int length = 1; length <= 19; ++length) {
        for (int pos = 0; pos < length; ++pos) {
            QByteArray a(length, 'x');
            QByteArray b = a;
            for (const auto &[upper, lower] : same) {
                TLinkList list;
                a[pos] = upper;
                b[pos] = lower;
                ASSERT_NE(AddUniqueLink(&list, a, 0), nullptr);
                EXPECT_EQ(AddUniqueLink(&list, b, 0), nullptr) << length << "/" << pos << " " << upper;
            }
            for (const auto &[one, other] : different) {
                TLinkList list;
                a[pos] = one;
                b[pos] = other;
                ASSERT_NE(AddUniqueLink(&list, a, 0), nullptr);
                EXPECT_NE(AddUniqueLink(&list, b, 0), nullptr) << length << "/" << pos << " " << one;
            }
        }
    }
}

TEST(UrlUtils, IsAcceptedExt)
{
    struct TCase {
        const char *ext;
        const char *list;
        bool expected;
    };
    const TCase cases[] = {
        {".JPG", kDefaultAcceptedExts, true},    {"jpg", kDefaultAcceptedExts, true},
        {".Mov", kDefaultAcceptedExts, true},    {".", kDefaultAcceptedExts, false},
        {"", kDefaultAcceptedExts, false},       {".jp", kDefaultAcceptedExts, false},
        {"j", ";j;", false},                     {".j", ";j;", true},
        {"..jpg", kDefaultAcceptedExts, false},  {".tif", kFallbackAcceptedExts, true},
        {".tif", kDefaultAcceptedExts, true},    {".zip", kDefaultAcceptedExts, false},
        {".jpg", ";JPG;", false}, // the list is expected in lower case
    };
    for (const TCase &c : cases)
        EXPECT_EQ(IsAcceptedExt(c.ext, c.list), c.expected) << c.ext << " in " << c.list;
}

TEST(UrlUtils, SplitUrl)
{
    struct TCase {
        const char *url, *protocol, *host, *document, *extension;
    };
    const TCase cases[] = {
        {"http://Host:8080/dir/Pic.JPG?x=1#top", "http", "Host", "Pic.JPG", ".JPG"},
        {"http://host/a/", "http", "host", "", ""},
        {"http://host", "http", "host", "", ""},
        {"https://user:pw@Host:81/x.gif", "https", "Host", "x.gif", ".gif"},
        {"http://h/dir/download.php?id=7", "http", "h", "download.php", ".php"},
        {"http://h/dir/show=a/b.jpg", "http", "h", "show", ""}, // no "?": the query starts at "="
        {"http://h/a/page.html#sec", "http", "h", "page.html", ".html"},
        {"http://h/a/page.html?next=/x/y.jpg", "http", "h", "page.html", ".html"},
        {"http://h/mailto:a@b.com", "http", "h", "mailto:a@b.com", ".com"},
        {"http://h/mailto:someone", "http", "h", "mailto:someone", ""},
        {"http://h/a.b:c", "http", "h", "a.b:c", ""},
        {"http://h/dir.x/file", "http", "h", "file", ""},
        {"http:\\\\h\\d\\p.png", "http", "h", "p.png", ".png"},
        {"dir/pic.jpg#x", "", "", "pic.jpg#x", ".jpg#x"}, // "#" is kept without a protocol
        {"pic.gif", "", "", "pic.gif", ".gif"},
        {"", "", "", "", ""},
    };
    for (const TCase &c : cases) {
        const TUrlParts p = SplitUrl(c.url);
        EXPECT_EQ(S(p.Protocol), c.protocol) << c.url;
        EXPECT_EQ(S(p.Host), c.host) << c.url;
        EXPECT_EQ(S(p.Document), c.document) << c.url;
        EXPECT_EQ(S(p.Extension), c.extension) << c.url;
    }
}

TEST(UrlUtils, ResolveUrl)
{
    struct TCase {
        const char *page, *link, *expected;
    };
    const TCase cases[] = {
        {"http://host/dir/page.html", "", "http://host"},
        {"http://host", "", "http://host"},
        {"http://host/dir/page.html", "HTTP://Other/X.JPG", "HTTP://Other/X.JPG"},
        {"http://host/dir/page.html", "https://o/x", "https://o/x"},
        // The port of the page stays; its user information does not.
        {"http://host:8080/dir/page.html", "/img/a.gif", "http://host:8080/img/a.gif"},
        {"http://host:8080/dir/page.html", "a.gif", "http://host:8080/dir/a.gif"},
        {"http://user:pw@host:81/d/p.html", "x.jpg", "http://host:81/d/x.jpg"},
        // A network-path reference takes only the page's scheme.
        {"https://host/d/p.html", "//cdn.example.com/a.jpg", "https://cdn.example.com/a.jpg"},
        {"http://host/dir/page.html", "pic.jpg", "http://host/dir/pic.jpg"},
        {"http://host/dir/page.html", "./pic.jpg", "http://host/dir/pic.jpg"},
        {"http://host/a/b/page.html", "../pic.jpg", "http://host/a/pic.jpg"},
        {"http://host/a/b/page.html", "../../../../pic.jpg", "http://host/pic.jpg"},
        {"http://host/a/b/page.html", "./../x/./y.jpg", "http://host/a/x/./y.jpg"},
        {"http://host/a/b/page.html", "..", "http://host/a/"},
        {"http://host/a/b/page.html", ".", "http://host/a/b/"},
        {"http://host/a/b/", "..foo.jpg", "http://host/a/b/..foo.jpg"},
        {"http://host/dir/", "sub/", "http://host/dir/sub/"},
        {"http://host", "a.html", "http://host/a.html"},
        {"http://host?x=1", "a.html", "http://host/a.html"},
        {"http://host/d/p.html?q=/x/y", "a.jpg", "http://host/d/a.jpg"},
        {"http://host/d/p.html?old", "?page=2", "http://host/d/p.html?page=2"},
        {"http://host/d/p.html#old", "#top", "http://host/d/p.html#top"},
        {"http://host/d/p.html", "mailto:a@b.com", "http://host/d/mailto:a@b.com"},
        {"http:\\\\host\\d\\p.html", "x.jpg", "http://host/d/x.jpg"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(S(ResolveUrl(c.page, c.link)), c.expected) << c.page << " + " << c.link;
}

TEST(UrlUtils, StripSchemeAndUrlHost)
{
    EXPECT_EQ(S(StripScheme("HTTP://Host/x")), "Host/x");
    EXPECT_EQ(S(StripScheme("https://h:8/X")), "h:8/X");
    EXPECT_EQ(S(StripScheme("ftp://h/x")), "ftp://h/x");
    EXPECT_EQ(S(StripScheme("Host/x")), "Host/x");
    EXPECT_EQ(S(StripScheme("http:/")), "http:/");

    EXPECT_EQ(S(UrlHost("http://u:p@h:8080/x/y")), "u:p@h:8080");
    EXPECT_EQ(S(UrlHost("Https://Example.ORG")), "Example.ORG");
    EXPECT_EQ(S(UrlHost("h/path")), "h");
    EXPECT_EQ(S(UrlHost("")), "");
}

} // namespace
