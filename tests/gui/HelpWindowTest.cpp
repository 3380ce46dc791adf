// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include "gui/HelpWindow.h"
#include "widgets/Pictures.h"
#include "lang/Babylon.h"
#include "support/ScriptedPrompter.h"

using namespace Qt::Literals::StringLiterals;

namespace {

void WriteFile(const QString &path, const QByteArray &content)
{
    ASSERT_TRUE(QDir().mkpath(path.section(u'/', 0, -2)));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Help pages of one language in a data folder, each titled "<folder tag> <page>".
void WriteHelp(const QString &dataFolder, const QString &language, const QByteArray &tag)
{
    for (const char *page : {"start.html", "scan.html", "gallery.html", "index.html"}) {
        WriteFile(dataFolder + u"/help/"_s + language + u'/' + QString::fromLatin1(page),
                  "<html><head><title>" + tag + ' ' + page +
                      "</title></head><body>"
                      "<p><a href=\"gallery.html#move\">move</a></p><p><a name=\"top\">top</a></p></body></html>");
    }
}

QString Title(const THelpWindow &window)
{
    return window.windowTitle();
}

} // namespace

TEST(HelpPages, ContextsAndLanguagesMapToFiles)
{
    const std::pair<int, QString> cases[] = {
        {kHelpContextStart, u"start.html"_s},
        {kHelpContextScan, u"scan.html"_s},
        {kHelpContextGallery, u"gallery.html"_s},
        {0, u"start.html"_s},
        {999, u"start.html"_s},
    };
    for (const auto &[context, page] : cases)
        EXPECT_EQ(HelpPageForContext(context), page) << context;
    const struct {
        bool englishLanguage;
        QString languageName, folder;
    } languages[] = {
        {false, u"Deutsch"_s, u"help/de/"_s},
        {true, u"English"_s, u"help/en/"_s},
        {true, u"Deutsch"_s, u"help/de/"_s}, // a language file that declares German
        {true, u"Fran\u00E7ais"_s, u"help/en/"_s},
    };
    for (const auto &l : languages)
        EXPECT_EQ(HelpFolder(l.englishLanguage, l.languageName), l.folder) << l.languageName.toStdString();
}

TEST(HelpPages, OnlyLocalHelpFilesAreShown)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(u"help"_s);
    WriteFile(root + u"/de/scan.html"_s, "x");
    WriteFile(dir.filePath(u"secret.html"_s), "x");
    const struct {
        QUrl url;
        THelpLink expected;
    } cases[] = {
        {QUrl::fromLocalFile(root + u"/de/scan.html"_s), THelpLink::Show},
        {QUrl(QUrl::fromLocalFile(root + u"/de/scan.html"_s).toString() + u"#legend"_s), THelpLink::Show},
        {QUrl::fromLocalFile(root + u"/de/missing.html"_s), THelpLink::Ignore},
        {QUrl::fromLocalFile(root + u"/de/../../secret.html"_s), THelpLink::Ignore},
        {QUrl::fromLocalFile(dir.filePath(u"secret.html"_s)), THelpLink::Ignore},
        {QUrl::fromLocalFile(root + u"-other/x.html"_s), THelpLink::Ignore},
        {QUrl(u"https://www.example.org/help"_s), THelpLink::OpenExternally},
        {QUrl(u"HTTP://www.example.org/"_s), THelpLink::OpenExternally},
        {QUrl(u"mailto:support@example.org"_s), THelpLink::OpenExternally},
        {QUrl(u"http:relative"_s), THelpLink::Ignore},
        {QUrl(u"javascript:alert(1)"_s), THelpLink::Ignore},
        {QUrl(u"ftp://www.example.org/x"_s), THelpLink::Ignore},
        {QUrl(u"file://server/share/x.html"_s), THelpLink::Ignore},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClassifyHelpLink(c.url, root), c.expected) << c.url.toString().toStdString();
    EXPECT_EQ(ClassifyHelpLink(QUrl::fromLocalFile(root + u"/de/scan.html"_s), QString()), THelpLink::Ignore);
}

class HelpWindowTest : public testing::Test
{
protected:
    void TearDown() override { DoneLanguage(); }

    QTemporaryDir FProgram, FInstalled;
    TScriptedPrompter FPrompter;
};

TEST_F(HelpWindowTest, FindsPagesByContextProgramFolderFirstInTheLanguageInUse)
{
    WriteHelp(FInstalled.path(), u"de"_s, "installed");
    WriteHelp(FInstalled.path(), u"en"_s, "installed-en");
    THelpWindow window(FPrompter);

    InitLanguage(FProgram.path(), {FProgram.path(), FInstalled.path()});
    ASSERT_TRUE(window.ShowHelpContext(kHelpContextScan));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.Source(), QUrl::fromLocalFile(FInstalled.filePath(u"help/de/scan.html"_s)));
    EXPECT_EQ(Title(window), u"installed scan.html"_s);

    WriteHelp(FProgram.path(), u"de"_s, "program");
    ASSERT_TRUE(window.ShowHelpContext(kHelpContextGallery));
    EXPECT_EQ(window.Source(), QUrl::fromLocalFile(FProgram.filePath(u"help/de/gallery.html"_s)));
    ASSERT_TRUE(window.ShowHelpIndex());
    EXPECT_EQ(window.Source(), QUrl::fromLocalFile(FProgram.filePath(u"help/de/index.html"_s)));

    WriteFile(FProgram.filePath(u"english.lng"_s), "[Babylon]\r\nLanguage=English\r\n");
    InitLanguage(FProgram.path(), {FProgram.path(), FInstalled.path()});
    ASSERT_TRUE(window.ShowHelpContext(kHelpContextStart));
    EXPECT_EQ(window.Source(), QUrl::fromLocalFile(FInstalled.filePath(u"help/en/start.html"_s)));
    EXPECT_TRUE(FPrompter.Calls().empty());
}

TEST_F(HelpWindowTest, MissingHelpIsReportedWithThePlacesSearched)
{
    WriteHelp(FInstalled.path(), u"en"_s, "english only");
    InitLanguage(FProgram.path(), {FProgram.path(), FInstalled.path()});
    THelpWindow window(FPrompter);

    EXPECT_FALSE(window.ShowHelpContext(kHelpContextScan));
    EXPECT_FALSE(window.isVisible());
    ASSERT_EQ(FPrompter.Calls().size(), 1u);
    const TScriptedPrompter::Call &call = FPrompter.Calls().front();
    EXPECT_EQ(call.kind, TScriptedPrompter::Call::Kind::Message);
    EXPECT_EQ(call.icon, IPrompter::Icon::Warning);
    EXPECT_EQ(call.caption, u"Lumigrab-Hilfe"_s);
    EXPECT_TRUE(call.text.contains(FProgram.filePath(u"help/de/scan.html"_s))) << call.text.toStdString();
    EXPECT_TRUE(call.text.contains(FInstalled.filePath(u"help/de/scan.html"_s))) << call.text.toStdString();
}

TEST_F(HelpWindowTest, LinksNavigateInsideTheHelpAndHandWebAddressesToTheDesktop)
{
    WriteHelp(FProgram.path(), u"de"_s, "program");
    InitLanguage(FProgram.path(), {FProgram.path()});
    THelpWindow window(FPrompter);
    auto *browser = window.findChild<QTextBrowser *>(u"HelpBrowser"_s);
    auto *back = window.findChild<QAction *>(u"AcHelpBack"_s);
    ASSERT_TRUE(browser && back);
    ASSERT_TRUE(window.ShowHelpContext(kHelpContextScan));
    const QUrl scan = window.Source();
    EXPECT_FALSE(back->isEnabled());

    Q_EMIT browser->anchorClicked(QUrl(u"gallery.html#move"_s));
    EXPECT_EQ(window.Source(),
              QUrl::fromLocalFile(FProgram.filePath(u"help/de/gallery.html"_s)).resolved(QUrl(u"#move"_s)));
    EXPECT_EQ(Title(window), u"program gallery.html"_s);
    EXPECT_TRUE(back->isEnabled());

    const QUrl gallery = window.Source();
    for (const QString &ignored : {u"../../secret.html"_s, u"missing.html"_s, u"javascript:alert(1)"_s})
        Q_EMIT browser->anchorClicked(QUrl(ignored));
    EXPECT_EQ(window.Source(), gallery);

    Q_EMIT browser->anchorClicked(QUrl(u"https://www.example.org/support"_s));
    EXPECT_EQ(window.Source(), gallery);
    ASSERT_EQ(FPrompter.Calls().size(), 1u);
    EXPECT_EQ(FPrompter.Calls().front().kind, TScriptedPrompter::Call::Kind::OpenUrl);
    EXPECT_EQ(FPrompter.Calls().front().text, u"https://www.example.org/support"_s);

    back->trigger();
    EXPECT_EQ(window.Source(), scan);
}

// Every shipped page: both languages hold the same pages and anchors, every
// link between pages lands on an existing page and anchor, pictures come from
// the program's resources, and nothing is loaded from outside.
TEST(ShippedHelp, PagesAreCompleteLinkedAndSelfContained)
{
    InitPictures();
    const QString helpRoot = QStringLiteral(LUMIGRAB_SOURCE_DIR) + u"/data/help/"_s;
    const QStringList pages{HelpPageForContext(kHelpContextStart), HelpPageForContext(kHelpContextScan),
                            HelpPageForContext(kHelpContextGallery), QStringView(kHelpIndexPage).toString(),
                            u"settings.html"_s};
    const QRegularExpression outside(uR"re((<script|<link|<iframe|<object|src="(?!qrc:)|url\())re"_s,
                                     QRegularExpression::CaseInsensitiveOption);

    QHash<QString, QSet<QString>> anchorsOf[2];
    QList<std::pair<QString, QString>> linksOf[2]; // (page, href)
    const QString languages[] = {u"de"_s, u"en"_s};
    for (int l = 0; l < 2; ++l) {
        const QDir folder(helpRoot + languages[l]);
        EXPECT_EQ(QSet<QString>(pages.cbegin(), pages.cend()), [&] {
            const QStringList found = folder.entryList({u"*.html"_s}, QDir::Files);
            return QSet<QString>(found.cbegin(), found.cend());
        }()) << languages[l].toStdString();
        for (const QString &page : pages) {
            const std::string where = QString(languages[l] + u'/' + page).toStdString();
            QFile file(folder.filePath(page));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << where;
            const QString html = QString::fromUtf8(file.readAll());
            EXPECT_FALSE(outside.match(html).hasMatch())
                << where << ": " << outside.match(html).captured().toStdString();
            for (const auto &match : QRegularExpression(uR"re(<img src="qrc:([^"]+)")re"_s).globalMatch(html))
                EXPECT_TRUE(QFile::exists(u':' + match.captured(1)))
                    << where << ": " << match.captured(1).toStdString();

            QTextDocument document;
            document.setHtml(html);
            EXPECT_FALSE(document.metaInformation(QTextDocument::DocumentTitle).isEmpty()) << where;
            QSet<QString> &anchors = anchorsOf[l][page];
            for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QTextCharFormat format = it.fragment().charFormat();
                    for (const QString &name : format.anchorNames())
                        anchors.insert(name);
                    if (format.isAnchor() && !format.anchorHref().isEmpty())
                        linksOf[l].append({page, format.anchorHref()});
                }
            }
        }
    }
    EXPECT_EQ(anchorsOf[0], anchorsOf[1]) << "German and English pages differ in their anchors";

    for (int l = 0; l < 2; ++l) {
        for (const auto &[page, href] : linksOf[l]) {
            const std::string where = QString(languages[l] + u'/' + page + u" -> "_s + href).toStdString();
            const QUrl url(href);
            ASSERT_TRUE(url.isRelative()) << where;
            const QString target = url.path().isEmpty() ? page : url.path();
            ASSERT_TRUE(anchorsOf[l].contains(target)) << where;
            if (url.hasFragment()) {
                EXPECT_TRUE(anchorsOf[l][target].contains(url.fragment())) << where;
            }
        }
    }
}
