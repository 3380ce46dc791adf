// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/LinkExtract.h"

namespace {

constexpr char kPage[] = "http://www.example.org/gallery/index.html";

std::vector<std::string> Urls(const TLinkList &list)
{
    std::vector<std::string> out;
    for (const TLinkRec &rec : list)
        out.push_back(rec.Url.toStdString());
    return out;
}

using TUrls = std::vector<std::string>;

TEST(LinkExtract, EmptyPage)
{
    const TExtractResult r = ExtractLinks("", kPage, kDefaultAcceptedExts, 0);
    EXPECT_TRUE(r.Title.isEmpty());
    EXPECT_TRUE(r.PageLinks.empty());
    EXPECT_TRUE(r.FileLinks.empty());
}

TEST(LinkExtract, Title)
{
    struct TCase {
        const char *html, *title;
    };
    const TCase cases[] = {
        {"<HTML><TITLE>  My Page </TITLE>", "My Page"},
        {"<title>Not ended</title >", ""},
        {"<title>First</title><h1>x</h1><title>Second</title>", "Second"},
        {"<title>\r\nTwo\r\nlines\r\n</title>", "Two lines"},
        {"<title>a\nb</ti\ntle>", "ab"},  // line feeds vanish, also inside the tag
        {"<title>Hello <b>World</b></title>", ""}, // only the text since the last tag counts
        {"<title>\tTabbed </title>", "\tTabbed"},
        {"<title>Tom &amp; Jerry</title>", "Tom &amp; Jerry"},
        {"<title>x<!-- a > b -->y</title>", "y"},
        {"<title>Cut off", ""},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(ExtractLinks(c.html, kPage, kDefaultAcceptedExts, 0).Title.toStdString(), c.title) << c.html;
}

TEST(LinkExtract, TagRules)
{
    struct TCase {
        const char *html;
        TUrls pages;
        TUrls files;
    };
    const std::string g = "http://www.example.org/gallery/";
    const TCase cases[] = {
        {R"(<a href="Gallery/Index.HTML">)", {}, {}},
        {R"(<a href="pics/a.JPG">)", {}, {g + "pics/a.JPG"}},
        {R"(<a href="download.php?id=7">)", {g + "download.php?id=7"}, {}},
        {R"(<a href="page">)", {g + "page"}, {}},
        {R"(<a href="archive.zip">)", {}, {}},
        {R"(<a href="mailto:someone">)", {g + "mailto:someone"}, {}},
        {R"(<a href="mailto:someone@example.org">)", {}, {}},
        {R"(<a href="MAILTO:x@y.jpg">)", {}, {}},
        {R"(<frame src="menu.htm">)", {g + "menu.htm"}, {}},
        {R"(<FRAME SRC="menu.HTM">)", {}, {}}, // page extensions are case-sensitive
        {R"(<frame src="pic.jpg">)", {}, {}},
        {R"(<embed src="song.mid">)", {}, {g + "song.mid"}},
        {R"(<img src="index.html">)", {}, {}},
        {R"(<img src=a.jpg width=10>)", {}, {}}, // unquoted value runs to ">"
        {R"(<img src=a.jpg>)", {}, {g + "a.jpg"}},
        {R"(<a name="top">)", {"http://www.example.org"}, {}},
        {"<A\r\nHREF=\"crlf.html\">", {g + "crlf.html"}, {}},
        {"<a\nhref=\"lf.html\">", {}, {}},
        {"<a\thref=\"tab.html\">", {}, {}},
        {"<img\r\nsrc=\"x.gif\">", {}, {g + "x.gif"}},
        {R"(<img alt="1 > 0" src='b.gif'>)", {}, {g + "b.gif"}}, // ">" inside quotes
        {R"(<img src=it's.jpg> <img src="b.jpg">)", {}, {}},      // the apostrophe swallows the rest
        {R"(<img alt="src" data=1 src="c.jpg">)", {}, {}},         // the name is found inside a value
        {R"(<iframe src="i.html"><area href="a.html"><link href="s.css"><script src="j.js">)", {}, {}},
        {R"(<base href="http://other/"><a href="x.html">)", {g + "x.html"}, {}},
        {R"(<a href="a.html?x=1&amp;y=2">)", {g + "a.html?x=1&amp;y=2"}, {}},
        {R"(<a href="//cdn.example.net/p.png">)", {}, {"http://cdn.example.net/p.png"}},
        {R"(<a href="x.html")", {}, {}}, // unfinished tag at the end
        {R"(<a href="x.html>t</a>" >)", {g + "x.html>t</a>"}, {}}, // the quote runs past ">"
        // Comments are skipped whole, whatever they hold.
        {R"(<!-- <a href="hidden.html"> -->)", {}, {}},
        {R"(<!-- a > b <img src="x.jpg"> -->)", {}, {}},
        {R"(<!-- it's --><a href="after.html">)", {g + "after.html"}, {}},
        {R"(<!--><a href="a.html"><!---><a href="b.html">)", {g + "a.html", g + "b.html"}, {}},
        {R"(<!-- never closed <a href="x.html">)", {}, {}},
        {R"(<!x><a href="y.html">)", {g + "y.html"}, {}},
    };
    for (const TCase &c : cases) {
        const TExtractResult r = ExtractLinks(c.html, kPage, kDefaultAcceptedExts, 0);
        EXPECT_EQ(Urls(r.PageLinks), c.pages) << c.html;
        EXPECT_EQ(Urls(r.FileLinks), c.files) << c.html;
    }
}

TEST(LinkExtract, OrderDuplicatesAndLevel)
{
    const char html[] = R"(<a href="one.html"><img src="p/1.jpg"><a href="ONE.html"><IMG SRC="P/1.JPG">)"
                        R"(<a href="p/1.jpg"><frame src="two.htm"><a href="http://Other.example/z.gif">)";
    const TExtractResult r = ExtractLinks(html, "http://h/d/", kDefaultAcceptedExts, 2);
    EXPECT_EQ(Urls(r.PageLinks), (TUrls{"http://h/d/one.html", "http://h/d/two.htm"}));
    EXPECT_EQ(Urls(r.FileLinks), (TUrls{"http://h/d/p/1.jpg", "http://Other.example/z.gif"}));
    for (const TLinkList *list : {&r.PageLinks, &r.FileLinks}) {
        for (const TLinkRec &rec : *list)
            EXPECT_EQ(rec.Level, 3);
    }
}

TEST(LinkExtract, LinksPerPageAreCapped)
{
    QByteArray html;
    const std::size_t count = kMaxLinksPerPage + 500;
    html.reserve(qsizetype(count) * 24);
    for (std::size_t i = 0; i < count; ++i)
        html += (i % 2 ? "<a href=\"p" : "<img src=\"f") + QByteArray::number(qulonglong(i)) +
                (i % 2 ? ".html\">" : ".jpg\">");
    html += "<a href=\"last.html\">";
    const TExtractResult r = ExtractLinks(html, "http://h/", kDefaultAcceptedExts, 0);
    EXPECT_EQ(r.PageLinks.size() + r.FileLinks.size(), kMaxLinksPerPage);
    EXPECT_EQ(r.FileLinks[0].Url, "http://h/f0.jpg");
    EXPECT_NE(r.PageLinks[r.PageLinks.size() - 1].Url, "http://h/last.html");
}

TEST(LinkExtract, ExtensionList)
{
    const char html[] = R"(<img src="a.tif"><img src="b.jpg"><img src="c.gif"><img src="d.png">)";
    struct TCase {
        const char *exts;
        TUrls files;
    };
    const TCase cases[] = {
        {"", {"http://h/b.jpg", "http://h/c.gif", "http://h/d.png"}}, // fallback list: no tif
        {kDefaultAcceptedExts, {"http://h/a.tif", "http://h/b.jpg", "http://h/c.gif", "http://h/d.png"}},
        {"jpg", {"http://h/b.jpg"}},
        {"jpg;gif", {"http://h/b.jpg", "http://h/c.gif"}},
        {";png", {"http://h/d.png"}},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(Urls(ExtractLinks(html, "http://h/", c.exts, 0).FileLinks), c.files) << c.exts;
}

TEST(LinkExtract, GetAttributeValue)
{
    struct TCase {
        const char *tag, *name, *value;
    };
    const TCase cases[] = {
        {R"(<a href="x.html">)", "HREF", "x.html"},
        {R"(<A HREF = ' y.html ' >)", "href", "y.html"},
        {R"(<img src=a.jpg width=10>)", "SRC", "a.jpg width=10"},
        {R"(<a name="top">)", "HREF", ""},
        {R"(<img alt="src" data=1 src="c.jpg">)", "SRC", R"(1 src="c.jpg")"},
        {R"(<a href="it's.html">)", "HREF", "it's.html"},
        {R"(<a href='say "hi".html'>)", "HREF", R"(say "hi".html)"},
        {"<a href=\tx.html>", "HREF", "\tx.html"}, // only spaces are skipped
        {R"(<a href="unterminated)", "HREF", "unterminated"},
        {R"(<a href=)", "HREF", ""},
        {R"(<a href>)", "HREF", ""},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(GetAttributeValue(c.tag, c.name).toStdString(), c.value) << c.tag;
}

} // namespace
