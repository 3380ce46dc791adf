// SPDX-License-Identifier: GPL-3.0-or-later
// Link extraction throughput over a folder of real HTML pages, given in
// LUMIGRAB_BENCH_CORPUS (searched recursively for *.html and *.htm), and
// over generated pages in the shape of today's sites: srcset, picture
// elements, lazy loading, long scripts and style sheets.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QDirIterator>
#include <QFile>

#include "scan/LinkExtract.h"
#ifdef LUMIGRAB_HAVE_GUMBO
#include "GumboExtract.h"
#endif

namespace {

struct TPage {
    QByteArray Url;
    QByteArray Text;
};

const std::vector<TPage> &Corpus()
{
    static const std::vector<TPage> pages = [] {
        std::vector<TPage> out;
        const QByteArray dir = qgetenv("LUMIGRAB_BENCH_CORPUS");
        if (dir.isEmpty())
            return out;
        QDirIterator it(QString::fromLocal8Bit(dir), {QStringLiteral("*.html"), QStringLiteral("*.htm")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                out.push_back({"http://docs.example.org/" + f.fileName().toUtf8(), f.readAll()});
        }
        return out;
    }();
    return pages;
}

QByteArray Number(int n)
{
    return QByteArray::number(n);
}

// One page of a magazine site: a head full of scripts and styles, then a grid
// of teasers whose pictures come as picture elements, srcsets or lazy images.
QByteArray ModernPage(int page)
{
    QByteArray html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>Magazine &ndash; page " +
        Number(page) + " &amp; more</title>\n";
    html += "<meta property=\"og:image\" content=\"https://img.example.com/og/" + Number(page) + ".jpg\">\n";
    html += "<link rel=\"preload\" as=\"image\" href=\"/hero/" + Number(page) + ".jpg\" imagesrcset=\"/hero/" +
            Number(page) + "-800.jpg 800w, /hero/" + Number(page) + "-1600.jpg 1600w\">\n";
    html += "<style>\n";
    for (int i = 0; i < 300; ++i) {
        html += ".card-" + Number(i) +
                "{display:flex;margin:0 auto;padding:4px 8px;color:#333;font:14px/1.4 sans-serif}"
                " .card-" +
                Number(i) + ":hover{background:url(\"/bg/" + Number(i % 7) + ".webp\") no-repeat}\n";
    }
    html += "</style>\n";
    for (int s = 0; s < 4; ++s) {
        html += "<script>\n(function(w,d){var q=[];";
        for (int i = 0; i < 400; ++i) {
            html += "if(q.length<" + Number(i) + "&&w.innerWidth>" + Number(i * 3) +
                    "){q.push('<div class=\"x\">'+d.title+'</div>');}";
        }
        html += "})(window,document);\n</script>\n";
    }
    html += "</head><body><header><nav>";
    for (int i = 0; i < 40; ++i)
        html += "<a href=\"/section/" + Number(i) + "/\" class=\"nav-link\">Section " + Number(i) + "</a>";
    html += "</nav></header><main class=\"grid\">\n";
    for (int i = 0; i < 60; ++i) {
        const QByteArray id = Number(page * 100 + i);
        html += "<article class=\"teaser\"><a href=\"/story/" + id + ".html?ref=home&amp;pos=" + Number(i) + "\">";
        switch (i % 3) {
        case 0:
            html += "<picture><source type=\"image/avif\" srcset=\"https://img.example.com/w_400,c_limit/" + id +
                    ".avif 400w, https://img.example.com/w_800,c_limit/" + id +
                    ".avif 800w\" sizes=\"(min-width: 800px) 33vw, 100vw\"><source srcset=\"https://img.example.com/" +
                    id + "-400.webp 400w, https://img.example.com/" + id +
                    "-800.webp 800w\"><img src=\"https://img.example.com/" + id + "-400.jpg\" alt=\"Story " + id +
                    "\" width=\"400\" height=\"225\" loading=\"lazy\"></picture>";
            break;
        case 1:
            html += "<img src=\"/img/" + id + "-400.jpg\" srcset=\"/img/" + id + "-400.jpg 400w, /img/" + id +
                    "-800.jpg 800w, /img/" + id +
                    "-1200.jpg 1200w\" sizes=\"(min-width: 800px) 33vw, 100vw\" alt=\"\">";
            break;
        default:
            html += "<img class=\"lazyload\" "
                    "src=\"data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7\" "
                    "data-src=\"/img/" +
                    id + "-800.jpg\" data-srcset=\"/img/" + id + "-400.jpg 1x, /img/" + id +
                    "-800.jpg 2x\" alt=\"\"><noscript><img src=\"/img/" + id + "-800.jpg\"></noscript>";
            break;
        }
        html += "</a><h2>Story " + id +
                ": a headline that runs on &amp; on</h2><p class=\"lede\">"
                "Some words about the story, with an &eacute;ditor&rsquo;s note and a <em>little</em> markup.</p>"
                "<div class=\"meta\" style=\"background-image:url('/avatars/" +
                Number(i % 11) +
                ".png')\">"
                "<time datetime=\"2024-05-01\">May 1</time></div></article>\n";
    }
    html += "</main><footer><a href=\"mailto:desk@example.com\">Write</a> <a href=\"javascript:void(0)\">Top</a>"
            "</footer></body></html>\n";
    return html;
}

const std::vector<TPage> &ModernPages()
{
    static const std::vector<TPage> pages = [] {
        std::vector<TPage> out;
        for (int i = 0; i < 40; ++i)
            out.push_back({"https://www.example.com/page/" + Number(i) + "/", ModernPage(i)});
        return out;
    }();
    return pages;
}

using TExtract = TExtractResult (*)(QByteArrayView, QByteArrayView, QByteArrayView, int, const TExtractOptions &);

void Run(benchmark::State &state, const std::vector<TPage> &pages, TExtract extract)
{
    if (pages.empty()) {
        state.SkipWithError("no pages: set LUMIGRAB_BENCH_CORPUS to a folder of HTML files");
        return;
    }
    std::int64_t bytes = 0;
    std::int64_t links = 0;
    for (const TPage &p : pages)
        bytes += p.Text.size();
    for (auto _ : state) {
        links = 0;
        for (const TPage &p : pages) {
            TExtractResult r = extract(p.Text, p.Url, kDefaultAcceptedExts, 0, {});
            links += std::int64_t(r.PageLinks.size() + r.FileLinks.size());
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["pages"] = double(pages.size());
    state.counters["links"] = double(links);
}

void BM_ExtractLinks(benchmark::State &state)
{
    Run(state, Corpus(), ExtractLinks);
}
BENCHMARK(BM_ExtractLinks)->Unit(benchmark::kMillisecond);

void BM_ExtractLinksModern(benchmark::State &state)
{
    Run(state, ModernPages(), ExtractLinks);
}
BENCHMARK(BM_ExtractLinksModern)->Unit(benchmark::kMillisecond);

#ifdef LUMIGRAB_HAVE_GUMBO
void BM_GumboExtractLinks(benchmark::State &state)
{
    Run(state, Corpus(), GumboExtractLinks);
}
BENCHMARK(BM_GumboExtractLinks)->Unit(benchmark::kMillisecond);

void BM_GumboExtractLinksModern(benchmark::State &state)
{
    Run(state, ModernPages(), GumboExtractLinks);
}
BENCHMARK(BM_GumboExtractLinksModern)->Unit(benchmark::kMillisecond);
#endif

// The largest page a fetch accepts, one attribute long: memory and time stay linear.
void BM_ExtractLinksOneHugeAttribute(benchmark::State &state)
{
    const QByteArray page = "<img src=\"" + QByteArray(32 << 20, 'a') + ".jpg\">";
    for (auto _ : state) {
        TExtractResult r = ExtractLinks(page, "http://h/", kDefaultAcceptedExts, 0);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_ExtractLinksOneHugeAttribute)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
