// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "CliRun.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList Urls(const QJsonValue &list, int expectedLevel)
{
    QStringList out;
    for (const QJsonValue &v : list.toArray()) {
        EXPECT_EQ(v[u"level"_s].toInt(-1), expectedLevel) << v[u"url"_s].toString().toStdString();
        out << v[u"url"_s].toString();
    }
    return out;
}

class LinksCommand : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FPage = FDir.filePath(u"page.html"_s);
        QFile f(FPage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 0xE9 is not UTF-8 on its own: the output must read it as Windows-1252.
        f.write("<title> Caf\xE9 </title><a href=\"a.html\"><img src=\"p/\xE9.jpg\"><img src=\"t.tif\">"
                "<a href=\"b.png\">");
    }

    QTemporaryDir FDir;
    QString FPage;
};

TEST_F(LinksCommand, PrintsTitlePagesAndFilesAsJson)
{
    const TCliRun r = RunCli({u"links"_s, FPage, u"--url"_s, u"http://h:81/d/x.html"_s, u"--level"_s, u"2"_s});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(r.Out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.Out.toStdString();
    EXPECT_EQ(root[u"title"_s].toString(), u"Caf\u00E9"_s);
    EXPECT_EQ(Urls(root[u"pages"_s], 3), QStringList{u"http://h:81/d/a.html"_s});
    EXPECT_EQ(Urls(root[u"files"_s], 3),
              (QStringList{u"http://h:81/d/p/\u00E9.jpg"_s, u"http://h:81/d/t.tif"_s, u"http://h:81/d/b.png"_s}));
}

TEST_F(LinksCommand, ExtensionListOption)
{
    struct TCase {
        QString exts;
        QStringList files;
    };
    const TCase cases[] = {
        {u""_s, {u"http://h/p/\u00E9.jpg"_s, u"http://h/t.tif"_s, u"http://h/b.png"_s}}, // empty: the built-in list
        {u";tif;"_s, {u"http://h/t.tif"_s}},
        {u"png"_s, {u"http://h/b.png"_s}},
    };
    for (const TCase &c : cases) {
        const TCliRun r = RunCli({u"links"_s, FPage, u"--url"_s, u"http://h/"_s, u"--exts"_s, c.exts});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        EXPECT_EQ(Urls(QJsonDocument::fromJson(r.Out)[u"files"_s], 1), c.files) << c.exts.toStdString();
    }
}

TEST_F(LinksCommand, AllSizesOption)
{
    const QString page = FDir.filePath(u"sizes.html"_s);
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<img src=\"s.jpg\" data-srcset=\"m.jpg 600w, l.jpg 1200w\">");
    f.close();
    const TCliRun largest = RunCli({u"links"_s, page, u"--url"_s, u"http://h/"_s});
    ASSERT_EQ(largest.ExitCode, 0) << largest.Err.toStdString();
    EXPECT_EQ(Urls(QJsonDocument::fromJson(largest.Out)[u"files"_s], 1), QStringList{u"http://h/l.jpg"_s});
    const TCliRun all = RunCli({u"links"_s, page, u"--url"_s, u"http://h/"_s, u"--all-sizes"_s});
    ASSERT_EQ(all.ExitCode, 0) << all.Err.toStdString();
    EXPECT_EQ(Urls(QJsonDocument::fromJson(all.Out)[u"files"_s], 1),
              (QStringList{u"http://h/s.jpg"_s, u"http://h/m.jpg"_s, u"http://h/l.jpg"_s}));
}

// The page address is checked as a start address is; the level is a crawl level (0-100).
TEST_F(LinksCommand, PageAddressAndLevelAreChecked)
{
    TCliRun r = RunCli({u"links"_s, FPage, u"--url"_s, u"host.example/d/"_s, u"--level"_s, u"2147483647"_s});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(r.Out).object();
    EXPECT_EQ(Urls(root[u"pages"_s], 101), QStringList{u"http://host.example/d/a.html"_s});
    for (const QString &url : {u"ftp://host.example/"_s, u"http://"_s, u"mailto:someone"_s}) {
        r = RunCli({u"links"_s, FPage, u"--url"_s, url});
        EXPECT_EQ(r.ExitCode, 2) << url.toStdString();
        EXPECT_TRUE(r.Out.isEmpty()) << url.toStdString();
    }
}

TEST_F(LinksCommand, ErrorsAndHelp)
{
    struct TCase {
        QStringList args;
        int exitCode;
        const char *stderrHas;
    };
    const QString missing = FDir.filePath(u"missing.html"_s);
    const TCase cases[] = {
        {{u"links"_s, FPage}, 2, "--url"},
        {{u"links"_s, u"--url"_s, u"http://h/"_s}, 2, "FILE"},
        {{u"links"_s, FPage, FPage, u"--url"_s, u"http://h/"_s}, 2, "one FILE"},
        {{u"links"_s, FPage, u"--url"_s, u"http://h/"_s, u"--level"_s, u"x"_s}, 2, "--level"},
        {{u"links"_s, FPage, u"--url"_s, u"http://h/"_s, u"--bogus"_s}, 2, "bogus"},
        {{u"links"_s, missing, u"--url"_s, u"http://h/"_s}, 1, "missing.html"},
        {{u"links"_s, FDir.path(), u"--url"_s, u"http://h/"_s}, 1, "folder"},
    };
    for (const TCase &c : cases) {
        const TCliRun r = RunCli(c.args);
        EXPECT_EQ(r.ExitCode, c.exitCode) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.Out.isEmpty()) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.Err.contains(c.stderrHas)) << r.Err.toStdString();
    }

    const TCliRun help = RunCli({u"links"_s, u"--help"_s});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_TRUE(help.Out.contains("--url")) << help.Out.toStdString();
    EXPECT_TRUE(help.Out.contains("--exts"));
}

TEST(LinksCommandSample, BundledGalleryPage)
{
    const TCliRun r = RunCli({u"links"_s, QString::fromUtf8(LUMIGRAB_SOURCE_DIR "/data/sample/gallery.html"), u"--url"_s,
                           u"http://www.example.org/gallery/index.html"_s});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(r.Out).object();
    EXPECT_EQ(root[u"title"_s].toString(), u"Autumn walk & harbour pictures"_s);
    const QStringList files = Urls(root[u"files"_s], 1);
    const QStringList pages = Urls(root[u"pages"_s], 1);
    EXPECT_TRUE(files.contains(u"http://cdn.example.com/img/boats.gif"_s));
    EXPECT_FALSE(files.contains(u"http://static.example.org/thumbs/old-harbour.jpg"_s)); // in a comment
    // The base tag moves every later link; references are decoded; mailto: is no page.
    EXPECT_TRUE(pages.contains(u"http://static.example.org/menu.htm"_s));
    EXPECT_TRUE(pages.contains(u"http://static.example.org/counter.html"_s)); // an iframe
    EXPECT_TRUE(pages.contains(u"http://static.example.org/slideshow.php?set=autumn&start=1"_s));
    EXPECT_FALSE(pages.contains(u"http://old.example.org/gallery/"_s));
    for (const QString &page : pages)
        EXPECT_FALSE(page.contains(u"mailto"_s)) << page.toStdString();
}

} // namespace
