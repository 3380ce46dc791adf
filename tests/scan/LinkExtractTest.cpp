// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/LinkExtract.h"
#include "scan/Srcset.h"

namespace {

constexpr char kPage[] = "http://www.example.org/gallery/index.html";
const std::string g = "http://www.example.org/gallery/";

using TUrls = std::vector<std::string>;

TUrls Urls(const TLinkList &list)
{
    TUrls out;
    for (const TLinkRec &rec : list)
        out.push_back(rec.Url.toStdString());
    return out;
}

TUrls Files(const QByteArray &html, bool allSizes = false)
{
    return Urls(ExtractLinks(html, kPage, kDefaultAcceptedExts, 0, {allSizes}).FileLinks);
}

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
        {"<title>First</title><h1>x</h1><title>Second</title>", "First"},
        {"<title>\r\nTwo\r\n\tlines \f </title >", "Two lines"},
        {"<title>Hello <b>World</b></title>", "Hello <b>World</b>"}, // no tags inside a title
        {"<title>Tom &amp; Jerry &eacute;t&#xE9; &#8364;&notit;</title>",
         "Tom & Jerry \xC3\xA9t\xC3\xA9 \xE2\x82\xAC\xC2\xACit;"},
        {"<title>x<!-- a > b -->y</title>", "x<!-- a > b -->y"},
        {"<title>a</titles></title>", "a</titles>"},
        {"<title>Cut off", "Cut off"},
        {"<!-- <title>Hidden</title> --><title>Shown</title>", "Shown"},
        {"<script>var t = '<title>No</title>';</script><title>Yes</title>", "Yes"},
        {"<title>&#0;&#xD800;&#x110000;</title>", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(ExtractLinks(c.html, kPage, kDefaultAcceptedExts, 0).Title.toStdString(), c.title) << c.html;
    }
    // A title of a whole page is cut, never inside a UTF-8 sequence.
    const QByteArray longTitle = "<title>" + QByteArray("x") + QByteArray(5000, ' ') + QByteArray(5000, 'y') +
                                 QByteArray(2000, ' ') + QByteArray(1000, '\xE2') + "</title>";
    const QByteArray euros = "<title>" + QByteArray(kMaxTitleLength - 1, 'a') + "\xE2\x82\xAC</title>";
    EXPECT_EQ(ExtractLinks(longTitle, kPage, "", 0).Title.size(), kMaxTitleLength);
    EXPECT_EQ(ExtractLinks(euros, kPage, "", 0).Title, QByteArray(kMaxTitleLength - 1, 'a'));
}

TEST(LinkExtract, TagRules)
{
    struct TCase {
        const char *html;
        TUrls pages;
        TUrls files;
    };
    const TCase cases[] = {
        // The page and file rules of the links.
        {R"(<a href="Gallery/Index.HTML">)", {}, {}},
        {R"(<a href="pics/a.JPG">)", {}, {g + "pics/a.JPG"}},
        {R"(<a href="download.php?id=7">)", {g + "download.php?id=7"}, {}},
        {R"(<a href="page">)", {g + "page"}, {}},
        {R"(<a href="archive.zip">)", {}, {}},
        {R"(<frame src="menu.htm">)", {g + "menu.htm"}, {}},
        {R"(<FRAME SRC="menu.HTM">)", {}, {}}, // page extensions are case-sensitive
        {R"(<frame src="pic.jpg">)", {}, {}},
        {R"(<iframe src="i.html"></iframe><area href="a.html"><area href="big.png">)",
         {g + "i.html", g + "a.html"},
         {g + "big.png"}},
        {R"(<embed src="song.mid"><audio src="a.ogg"></audio><object data="o.svg"></object>)",
         {},
         {g + "song.mid", g + "a.ogg", g + "o.svg"}},
        {R"(<video src="v.mp4" poster="p.jpg"><source src="v.webm" type="video/webm"></video>)",
         {},
         {g + "v.mp4", g + "p.jpg", g + "v.webm"}},
        {R"(<input type=IMAGE src="btn.gif"><input src="no.gif">)", {}, {g + "btn.gif"}},
        {R"(<img src="index.html"><link href="s.css" rel="stylesheet"><script src="j.js"></script>)", {}, {}},
        {R"(<link rel="Image_Src" href="share.jpg"><meta property="og:image" content="og.jpg">)"
         R"(<meta property="og:image:secure_url" content="https://cdn.example.net/og2.jpg">)"
         R"(<meta name="twitter:image" content="tw.jpg"><meta name="description" content="d.jpg">)",
         {},
         {g + "share.jpg", g + "og.jpg", "https://cdn.example.net/og2.jpg", g + "tw.jpg"}},
        // Tags and attributes as the HTML rules read them.
        {R"(<img src=a.jpg width=10>)", {}, {g + "a.jpg"}},
        {"<a\nhref=\"lf.html\"><a\thref=tab.html><A\r\nHREF='crlf.html'>",
         {g + "lf.html", g + "tab.html", g + "crlf.html"},
         {}},
        {R"(<img alt="1 > 0" src='b.gif'>)", {}, {g + "b.gif"}},
        {R"(<img src=it's.jpg> <img src="b.jpg">)", {}, {g + "it's.jpg", g + "b.jpg"}},
        {R"(<img alt="src" data=1 src="c.jpg">)", {}, {g + "c.jpg"}},
        {R"(<img data-src-x="x.jpg"><img src="one.jpg" src="two.jpg">)", {}, {g + "one.jpg"}},
        {R"(<a name="top"><a href=""><a href="#top"><a href=" #x">)", {}, {}},
        {"<a href=\" \n s p a c e.html\t\">", {g + "s p a c e.html"}, {}},
        {R"(<a href="x.html")", {}, {}}, // unfinished tag at the end
        {R"(<a href="x.html>t</a>" >)", {g + "x.html>t</a>"}, {}},
        // References decoded in values, the attribute rule for legacy names kept.
        {R"(<a href="slideshow.php?set=autumn&amp;start=1">)", {g + "slideshow.php?set=autumn&start=1"}, {}},
        {R"(<a href="p.php?a=1&copy=2&amp=3&lt;">)", {g + "p.php?a=1&copy=2&amp=3<"}, {}},
        {R"(<img src="caf&eacute;.jpg"><img src="&#x2F;root.png">)",
         {},
         {g + "caf\xC3\xA9.jpg", "http://www.example.org/root.png"}},
        // Only http and https.
        {R"~(<a href="mailto:webmaster"><a href="MAILTO:x@y.jpg"><a href="javascript:go('a.html')">)~"
         R"(<a href="tel:+4912"><img src="data:image/gif;base64,R0lGOD=="><img src="blob:x.jpg">)"
         R"(<a href="ftp://h/f.jpg"><a href="HTTPS://Other.example/z.gif">)",
         {},
         {"HTTPS://Other.example/z.gif"}},
        {R"(<a href="//cdn.example.net/p.png"><img src="http:rel.jpg">)",
         {},
         {"http://cdn.example.net/p.png", g + "rel.jpg"}},
        // The first base with an address, for the links after it.
        {R"(<a href="before.html"><base target="_top"><base href="http://other/d/"><base href="/no/"><a href="x.html">)",
         {g + "before.html", "http://other/d/x.html"},
         {}},
        {R"(<base href="/static/"><img src="a.png"><base href="mailto:x"><img src="b.png">)",
         {},
         {"http://www.example.org/static/a.png", "http://www.example.org/static/b.png"}},
        {R"(<base href="javascript:x"><img src="a.png">)", {}, {g + "a.png"}},
        // Comments, raw text and escapable raw text hide their markup.
        {R"(<!-- <a href="hidden.html"> -->)", {}, {}},
        {R"(<!-- a > b <img src="x.jpg"> -->)", {}, {}},
        {R"(<!-- it's --><a href="after.html">)", {g + "after.html"}, {}},
        {R"(<!--><a href="a.html"><!---><a href="b.html">)", {g + "a.html", g + "b.html"}, {}},
        {R"(<!-- never closed <a href="x.html">)", {}, {}},
        {R"(<!x><a href="y.html"><?php echo 1 ?><a href="z.html">)", {g + "y.html", g + "z.html"}, {}},
        {R"(<script>document.write('<a href="s.html">')</script><a href="after.html">)", {g + "after.html"}, {}},
        {R"(<script><!-- document.write("<script>x</script>"); <a href="in.html"> --></script><a href="out.html">)",
         {g + "out.html"},
         {}},
        {R"(<textarea><img src="t.jpg"></textarea><xmp><a href="x.html"></xmp><iframe><a href="i.html"></iframe>)",
         {},
         {}},
        {R"(<noscript><img src="real.jpg"></noscript>)", {}, {g + "real.jpg"}},
        {R"(<plaintext><a href="never.html">)", {}, {}},
        // CSS url() in style elements and attributes.
        {R"(<style>/* url(no.png) */ .a{background:url( "bg.png" )} .b{background:URL(b\,2.png)} .c{x:myurl(n.png)}</style>)"
         R"~(<div style="background-image: url('hero&amp;1.jpg'), url(data:image/png;base64,AA==)">)~",
         {},
         {g + "bg.png", g + "b,2.png", g + "hero&1.jpg"}},
    };
    for (const TCase &c : cases) {
        const TExtractResult r = ExtractLinks(c.html, kPage, kDefaultAcceptedExts, 0);
        EXPECT_EQ(Urls(r.PageLinks), c.pages) << c.html;
        EXPECT_EQ(Urls(r.FileLinks), c.files) << c.html;
    }
}

TEST(LinkExtract, OnePictureItsLargestSize)
{
    struct TCase {
        const char *html;
        TUrls largest;
        TUrls all;
    };
    const std::string c = "https://cdn.example.net/";
    const TCase cases[] = {
        // A blog post: srcset with width descriptors, lazy loading with a placeholder.
        {R"(<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" data-src="post-800.jpg" )"
         R"(data-srcset="post-400.jpg 400w, post-800.jpg 800w, post-1600.jpg 1600w" sizes="100vw">)",
         {g + "post-1600.jpg"},
         {g + "post-800.jpg", g + "post-400.jpg", g + "post-1600.jpg"}},
        // Commas inside a URL, and the src that "src" inside "srcset" used to hide.
        {R"(<img srcset="https://cdn.example.net/w_424,c_limit/a.jpg 424w, https://cdn.example.net/w_848,c_limit/a.jpg 848w" src="a.jpg">)",
         {c + "w_848,c_limit/a.jpg"},
         {c + "w_424,c_limit/a.jpg", c + "w_848,c_limit/a.jpg", g + "a.jpg"}},
        // Densities; a candidate without descriptor is 1x.
        {R"(<img src="logo.png" srcset="logo.png, logo@3x.png 3x, logo@2x.png 2x">)",
         {g + "logo@3x.png"},
         {g + "logo.png", g + "logo@3x.png", g + "logo@2x.png"}},
        // A news article: the sources of a picture and its img are one picture.
        {R"~(<picture><source media="(min-width: 800px)" srcset="wide.avif 1200w, wide-2k.avif 2000w" type="image/avif">)~"
         R"(<source srcset="narrow.webp 600w"><img src="fallback.jpg" alt=""></picture><img src="next.jpg">)",
         {g + "wide-2k.avif", g + "next.jpg"},
         {g + "wide.avif", g + "wide-2k.avif", g + "narrow.webp", g + "fallback.jpg", g + "next.jpg"}},
        // A picture without img ends at its end tag; one never closed at the end of the page.
        {R"(<picture><source srcset="a.webp 2x"></picture><picture><source srcset="b.webp">)",
         {g + "a.webp", g + "b.webp"},
         {g + "a.webp", g + "b.webp"}},
        // Lazy-loading attributes beat src; the explicitly large ones beat those.
        {R"(<img src="blur.jpg" data-lazy-src="sharp.jpg"><img data-original="orig.jpg" data-full-src="full.jpg" src="s.jpg">)",
         {g + "sharp.jpg", g + "full.jpg"},
         {g + "blur.jpg", g + "sharp.jpg", g + "orig.jpg", g + "full.jpg", g + "s.jpg"}},
        {R"(<img src="small.jpg" data-hi-res-src="large.jpg" data-lazy-srcset="m.jpg 1.5x">)",
         {g + "m.jpg"},
         {g + "small.jpg", g + "large.jpg", g + "m.jpg"}},
        // Candidates of types not accepted, or in other schemes, never win.
        {R"(<img src="a.jpg" srcset="a.txt 2000w, data:image/png;base64,AAAA 3000w, a-big.jpg 900w">)",
         {g + "a-big.jpg"},
         {g + "a-big.jpg", g + "a.jpg"}},
        // A preloaded picture.
        {R"(<link rel="preload" as="image" href="hero.jpg" imagesrcset="hero-800.jpg 800w, hero-1600.jpg 1600w">)",
         {g + "hero-1600.jpg"},
         {g + "hero-800.jpg", g + "hero-1600.jpg", g + "hero.jpg"}},
    };
    for (const TCase &t : cases) {
        EXPECT_EQ(Files(t.html), t.largest) << t.html;
        auto all = Files(t.html, true);
        std::sort(all.begin(), all.end());
        auto want = t.all;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(all, want) << t.html;
    }
}

TEST(LinkExtract, FixturePages)
{
    // A shop grid lazy-loading its tiles, with a base and entities.
    const char shop[] = R"(<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">
<title>Shoes &amp; Boots &ndash; Page&nbsp;2</title>
<base href="https://shop.example.com/catalog/">
<meta property="og:image" content="/media/og/shoes.jpg">
<style>.hero{background-image:url("/media/hero.webp")}</style>
<script>window.dataLayer=[];if(a<b){document.write("<img src='tracker.gif'>")}</script>
</head><body>
<ul class="grid">
<li><a href="item.php?id=1&amp;color=red"><img class="lazy" src="/img/ph.gif" data-src="/media/p/1-600.jpg" alt="Boot"></a>
<li><a href="item.php?id=2&amp;color=red"><img class="lazy" src="/img/ph.gif" data-src="/media/p/2-600.jpg" alt="Shoe"></a>
<li><a href="item.php?id=1&amp;color=RED">again</a>
</ul>
<a href="?page=3">Next</a> <a href="mailto:shop@example.com">Mail</a> <a href="tel:+4930">Call</a>
</body></html>)";
    const TExtractResult r = ExtractLinks(shop, "http://shop.example.com/catalog/shoes.html?page=2", "", 1);
    EXPECT_EQ(r.Title, "Shoes & Boots \xE2\x80\x93 Page\xC2\xA0"
                       "2");
    EXPECT_EQ(Urls(r.PageLinks), (TUrls{"https://shop.example.com/catalog/item.php?id=1&color=red",
                                        "https://shop.example.com/catalog/item.php?id=2&color=red",
                                        "https://shop.example.com/catalog/?page=3"}));
    EXPECT_EQ(Urls(r.FileLinks),
              (TUrls{"https://shop.example.com/media/og/shoes.jpg", "https://shop.example.com/media/hero.webp",
                     "https://shop.example.com/media/p/1-600.jpg", "https://shop.example.com/media/p/2-600.jpg"}));
    for (const TLinkList *list : {&r.PageLinks, &r.FileLinks}) {
        for (const TLinkRec &rec : *list)
            EXPECT_EQ(rec.Level, 2);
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

    // One srcset of 100,000 candidates is one picture.
    QByteArray srcset = "<img srcset=\"";
    for (std::size_t i = 0; i < count; ++i) {
        srcset.append("s").append(QByteArray::number(qulonglong(i))).append(".jpg ");
        srcset.append(QByteArray::number(qulonglong(i + 1))).append("w,");
    }
    srcset += "\">";
    const TExtractResult largest = ExtractLinks(srcset, "http://h/", "", 0);
    ASSERT_EQ(largest.FileLinks.size(), 1u);
    EXPECT_EQ(largest.FileLinks[0].Url, "http://h/s" + QByteArray::number(qulonglong(count - 1)) + ".jpg");
}

TEST(LinkExtract, ExtensionList)
{
    const char html[] = R"(<img src="a.tif"><img src="b.jpg"><img src="c.webp"><img src="d.png">)";
    struct TCase {
        const char *exts;
        TUrls files;
    };
    const TCase cases[] = {
        {"", {"http://h/a.tif", "http://h/b.jpg", "http://h/c.webp", "http://h/d.png"}}, // the default list
        {"jpg", {"http://h/b.jpg"}},
        {"jpg;webp", {"http://h/b.jpg", "http://h/c.webp"}},
        {";png", {"http://h/d.png"}},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(Urls(ExtractLinks(html, "http://h/", c.exts, 0).FileLinks), c.files) << c.exts;
    for (const char *ext : {"webp", "avif", "jxl", "heic", "svg", "mp4", "webm", "ogg", "m4a", "opus"}) {
        EXPECT_TRUE(IsAcceptedExt(ext, kDefaultAcceptedExts)) << ext;
        EXPECT_TRUE(IsAcceptedExt(ext, kDefaultFastExts)) << ext;
    }
}

TEST(LinkExtract, BadInputStaysBounded)
{
    // Cut off inside every construct, NUL bytes, bytes that are not UTF-8.
    for (const char *html :
         {"<img src=\"a.jpg", "<img src='a.jpg", "<img src=a.jpg", "<!-- <img src=\"a.jpg\">",
          "<script><img src=\"a.jpg\">", "<style>x{background:url(a.jpg", "<title>\xE9t\xE9 <img src=a.jpg>",
          "<a href=\"&#x", "<img srcset=\"a.jpg 1x,(", "<", "</", "<!", "<!DOCTYPE"}) {
        const TExtractResult r = ExtractLinks(html, kPage, "", 0);
        EXPECT_TRUE(r.PageLinks.empty()) << html;
        EXPECT_LE(r.FileLinks.size(), 1u) << html;
    }
    static constexpr char kNul[] = "<img src=\"a\0b.jpg\"><a\0 href=x.html><img src=c.jpg>";
    const QByteArray nul(kNul, sizeof kNul - 1);
    EXPECT_EQ(Urls(ExtractLinks(nul, kPage, "", 0).FileLinks), (TUrls{g + "a\xEF\xBF\xBD"
                                                                          "b.jpg",
                                                                      g + "c.jpg"}));

    // One attribute of 32 MB, a tag of many attributes, deeply nested pictures.
    const QByteArray huge = "<img src=\"" + QByteArray(32 << 20, 'a') + ".jpg\"><a href=\"after.html\">";
    const TExtractResult big = ExtractLinks(huge, kPage, "", 0);
    ASSERT_EQ(big.FileLinks.size(), 1u);
    EXPECT_EQ(big.FileLinks[0].Url.size(), qsizetype(g.size()) + (32 << 20) + 4);
    EXPECT_EQ(Urls(big.PageLinks), TUrls{g + "after.html"});
    QByteArray many = "<img";
    for (int i = 0; i < 50'000; ++i)
        many.append(" a").append(QByteArray::number(i)).append("=1");
    many += " a5=x src=\"m.jpg\">";
    EXPECT_EQ(Files(many), TUrls{g + "m.jpg"});
    QByteArray nested;
    for (int i = 0; i < 20'000; ++i)
        nested.append("<picture><source srcset=\"p").append(char('0' + i % 3)).append(".webp\">");
    nested += "<img src=\"last.jpg\">" + QByteArray("</picture>").repeated(20'000);
    EXPECT_EQ(Files(nested), (TUrls{g + "p0.webp", g + "p1.webp", g + "p2.webp"}));
}

TEST(Srcset, CandidatesByTheHtmlRules)
{
    struct TCase {
        const char *value;
        std::vector<std::string> want; // url/width/density
    };
    const TCase cases[] = {
        {"", {}},
        {"a.jpg", {"a.jpg/0/0"}},
        {" a.jpg 100w ,b.jpg  200w, ", {"a.jpg/100/0", "b.jpg/200/0"}},
        {"a.jpg,b.jpg 2x", {"a.jpg,b.jpg/0/2"}}, // the URL runs to whitespace
        {"a.jpg,, ,b.jpg", {"a.jpg/0/0", "b.jpg/0/0"}},
        {"a,b.jpg 1.5x, c.jpg .5x", {"a,b.jpg/0/1.5", "c.jpg/0/0.5"}},
        {"a.jpg 100w 50h, b.jpg 50h, c.jpg 1x 2x, d.jpg 100w 1x, e.jpg -1w, f.jpg 0w, g.jpg 1.x, h.jpg 2q",
         {"a.jpg/100/0"}},
        {"a.jpg 100w (min-width: 1px, 2px), b.jpg 2x", {"b.jpg/0/2"}},
        {"a.jpg 1e1x, b.jpg 99999999999999999999w", {"a.jpg/0/10", "b.jpg/9223372036854775807/0"}},
    };
    for (const TCase &c : cases) {
        std::vector<std::string> got;
        for (const TSrcsetCandidate &s : ParseSrcset(c.value)) {
            got.push_back(s.Url.toByteArray().toStdString() + "/" + std::to_string(s.Width) + "/" +
                          QByteArray::number(s.Density).toStdString());
        }
        EXPECT_EQ(got, c.want) << c.value;
    }
}

} // namespace
