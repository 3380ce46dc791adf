// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "../support/ModalDriver.h"
#include "../support/ScriptedPrompter.h"
#include "../support/TestHttpServer.h"
#include "app/ExcludedLinksFile.h"
#include "app/Settings.h"
#include "app/SettingsStore.h"
#include "download/DownloadListModel.h"
#include "download/RunControl.h"
#include "dialogs/PasswordForm.h"
#include "gui/LgsMain.h"
#include "RunObjects.h"
#include "widgets/NavBar.h"
#include "widgets/TranslateForm.h"
#include "util/EventWait.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The windows that the language file translates, by section name.
const QStringList kTranslatedWindows = {u"MainForm"_s,      u"FrUrlScan"_s,     u"OptionsForm"_s, u"PasswordForm"_s,
                                        u"FileTypesForm"_s, u"ExclLinksForm"_s, u"SelDownForm"_s, u"InfoForm"_s};

// The language file's window sections: section -> key (without the language
// letter) -> value.
std::map<QString, std::map<QString, QString>> WindowSections(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    std::map<QString, std::map<QString, QString>> sections;
    QString section;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromLatin1(raw).remove(u'\r');
        if (line.startsWith(u'[')) {
            section = line.mid(1, line.indexOf(u']') - 1);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || section == u"Babylon"_s)
            continue;
        QString key = line.left(eq);
        EXPECT_TRUE(key.endsWith(u"_X"_s)) << key.toStdString();
        key.chop(2);
        sections[section][key] = line.mid(eq + 1);
    }
    return sections;
}

class MainFormTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(u"down"_s));
        store = std::make_unique<TSettingsStore>(dir.filePath(u"settings.ini"_s));
        TAppSettings settings;
        settings.DownloadDir = dir.filePath(u"down"_s);
        settings.LastDir = dir.path();
        ASSERT_TRUE(SaveSettings(*store, settings));
    }

    TMainForm &Make(IPrompter &with)
    {
        form.reset();
        run = std::make_unique<TRunObjects>(with);
        form = std::make_unique<TMainForm>(*store, run->Run, run->Scan, run->Queue, with, nullptr,
                                           TExcludedLinksFile(dir.path() + u'/', dir.path() + u"/cfg/"_s, true));
        return *form;
    }
    // A click on the side bar's item `name`.
    void ClickSideBar(const char *name)
    {
        auto *item = Child<TNavBarItem>(name);
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(item, Qt::LeftButton);
    }

    template <typename T> T *Child(const char *name) const
    {
        T *child = form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    QTemporaryDir dir;
    std::unique_ptr<TSettingsStore> store;
    TScriptedPrompter prompter;
    std::unique_ptr<TRunObjects> run;
    std::unique_ptr<TMainForm> form;
};

} // namespace

// Every key of a window section names a control that the window translates,
// and every built-in text of those windows has its English line.
TEST_F(MainFormTest, LanguageFileCoversEveryTranslatedWindow)
{
    TMainForm &main = Make(prompter);
    TPasswordForm password; // made by main beside the window
    TranslateForm(password, true);
    auto sections = WindowSections(QStringLiteral(LUMIGRAB_SOURCE_DIR "/data/english.lng"));
    for (const QString &name : kTranslatedWindows) {
        SCOPED_TRACE(name.toStdString());
        QWidget *window = name == main.objectName()       ? &main
                          : name == password.objectName() ? &password
                                                          : main.findChild<QWidget *>(name);
        ASSERT_NE(window, nullptr);
        const auto defaults = TranslationDefaults(*window);
        std::set<QString> keys;
        for (const auto &[key, text] : defaults)
            keys.insert(key);
        EXPECT_TRUE(sections.count(name)) << "no section";
        const std::map<QString, QString> &section = sections[name];
        for (const auto &[key, value] : section)
            EXPECT_TRUE(keys.count(key)) << "no control for " << key.toStdString();
        // An action's tool tip that Qt derives from its text follows the text.
        std::map<QString, QString> texts(defaults.cbegin(), defaults.cend());
        const auto derivedHint = [&](const QString &key, const QString &text) {
            if (!key.endsWith(u"_Hint"_s))
                return false;
            const QString caption = texts[key.chopped(5) + u"_Text"_s];
            return !caption.isEmpty() && text == QString(caption).remove(u'&').remove(u"..."_s);
        };
        for (const auto &[key, text] : defaults) {
            if (!text.trimmed().isEmpty() && !derivedHint(key, text)) {
                EXPECT_TRUE(section.count(key)) << "missing " << key.toStdString() << "_X=" << text.toStdString();
            }
        }
    }
}

// Buttons and address box through a run: idle, crawling, stopped with the
// downloads going on, auto-downloads ended.
TEST_F(MainFormTest, ControlsFollowTheRun)
{
    TTestHttpServer server;
    ASSERT_TRUE(server.Listen());
    server.Route("/", TTestHttpServer::Html("<title>t</title><img src=\"/a.jpg\"><a href=\"/slow.html\">s</a>"));
    auto slow = TTestHttpServer::Html("<title>slow</title>");
    slow.DelayMs = 4000; // the crawl is still on when the picture is asked for
    server.Route("/slow.html", slow);

    TMainForm &main = Make(prompter);
    auto *url = Child<QComboBox>("CBURL");
    auto *start = Child<QPushButton>("BtnStart");
    auto *stop = Child<QPushButton>("BtnStop");
    auto *stopAuto = Child<QPushButton>("BtnStopAuto");
    EXPECT_TRUE(start->isEnabled() && start->isDefault());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(stopAuto->isHidden());

    // Stopped once the picture's download has begun; the picture comes late,
    // so the downloader is still on after the crawl.
    bool crawling = false;
    bool stopAutoShown = false;
    server.Route("/a.jpg", [&](const TTestHttpServer::TRequest &) {
        QTimer::singleShot(0, &main, [&] {
            crawling = !start->isEnabled() && stop->isEnabled() && !url->isEnabled() && stopAuto->isHidden();
            QTest::mouseClick(start, Qt::LeftButton); // a second start while a run is on does nothing
            QTest::mouseClick(stop, Qt::LeftButton);
            stopAutoShown = !stopAuto->isHidden() && stopAuto->isEnabled() && !stop->isEnabled();
        });
        auto picture = TTestHttpServer::Text(QByteArray(2000, 'x'));
        picture.DelayMs = 8000;
        return picture;
    });
    url->setEditText(QString::fromLatin1(server.Url("/")));
    QSignalSpy ended(&run->Run, &TRunControl::RunEnded);
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_FALSE(start->isEnabled()) << "Start returns while the run goes on";
    ASSERT_TRUE(ended.wait(20000));
    EXPECT_TRUE(crawling);
    EXPECT_TRUE(stopAutoShown) << "after a stop the downloads go on and can be ended";
    EXPECT_EQ(server.RequestsFor("/").size(), 1u);
    EXPECT_EQ(server.RequestsFor("/a.jpg").size(), 1u);

    EXPECT_TRUE(start->isEnabled() && url->isEnabled());
    EXPECT_FALSE(stopAuto->isHidden());
    QTest::mouseClick(stopAuto, Qt::LeftButton);
    EXPECT_TRUE(stopAuto->isHidden());
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
}

// Driven by keys and clicks: the [Transfer] size limit of the settings file
// applies to the window's downloads; once the crawl is over, the Stop button
// ends the downloads that still run; the list says why in words.
TEST_F(MainFormTest, TransferLimitAppliesAndStopEndsTheDownloadsAfterTheCrawl)
{
    store->WriteString(u"Transfer"_s, u"MaxFileSize"_s, u"1000"_s);
    ASSERT_TRUE(store->Flush());
    TTestHttpServer server;
    ASSERT_TRUE(server.Listen());
    server.Route("/", TTestHttpServer::Html("<title>t</title><img src=\"/big.jpg\"><img src=\"/slow.jpg\">"));
    server.Route("/big.jpg", TTestHttpServer::Text(QByteArray(5000, 'x')));
    auto slow = TTestHttpServer::Text(QByteArray(500, 'x'));
    slow.DelayMs = 20000;
    server.Route("/slow.jpg", slow);

    TMainForm &main = Make(prompter);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    auto *url = Child<QComboBox>("CBURL");
    auto *stop = Child<QPushButton>("BtnStop");
    auto *stopAuto = Child<QPushButton>("BtnStopAuto");
    auto *list = Child<QAbstractItemView>("VTList");
    QAbstractItemModel *model = list->model();
    const auto reason = [&](int row) { return model->index(row, TDownloadListModel::ColReason).data().toString(); };

    url->lineEdit()->clear();
    url->setFocus();
    QTest::keyClicks(url, QString::fromLatin1(server.Url("/")));
    QTest::keyClick(url, Qt::Key_Return);
    ASSERT_TRUE(EventWait::Until(
        [&] { return !run->Run.RunActive() && model->rowCount() == 2 && !reason(0).isEmpty(); }, 10000));
    EXPECT_EQ(reason(0), u"größer als erlaubt"_s);
    EXPECT_TRUE(reason(1).isEmpty()) << "still loading";
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_FALSE(stopAuto->isHidden());

    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(reason(1), u"abgebrochen"_s);
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(stopAuto->isHidden());
    EXPECT_TRUE(Child<QPushButton>("BtnStart")->isEnabled());
}

// Without a usable download folder nothing starts and the user is told why.
TEST_F(MainFormTest, StartRefusesAMissingTarget)
{
    TAppSettings settings = ReadSettings(*store);
    settings.DownloadDir = dir.filePath(u"gone"_s);
    ASSERT_TRUE(SaveSettings(*store, settings));
    TTestHttpServer server;
    ASSERT_TRUE(server.Listen());
    server.Route("/", TTestHttpServer::Html("<title>t</title>"));
    prompter.PushAnswer(IPrompter::Answer::Ok);

    Make(prompter);
    Child<QComboBox>("CBURL")->setEditText(QString::fromLatin1(server.Url("/")));
    QTest::mouseClick(Child<QPushButton>("BtnStart"), Qt::LeftButton);
    ASSERT_EQ(prompter.Calls().size(), 1u);
    EXPECT_TRUE(prompter.Calls().at(0).text.contains(dir.filePath(u"gone"_s)));
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(Child<QPushButton>("BtnStart")->isEnabled());
}

// Tabs, the view menu and the side bar all switch the page, the checked view
// action, the side bar's function group and the help page F1 opens.
TEST_F(MainFormTest, ViewSwitchingKeepsEverythingInStep)
{
    TMainForm &main = Make(prompter);
    auto *pages = Child<QTabWidget>("PageControl");
    auto *scanView = Child<QAction>("AcScanView");
    auto *galleryView = Child<QAction>("AcGalleryView");
    auto *functions = Child<TNavBarGroup>("NavBarGroup3");
    auto *settingsGroup = Child<TNavBarGroup>("NavBarGroup2");

    const auto expectScan = [&](bool scan) {
        EXPECT_EQ(pages->currentWidget()->objectName(), scan ? u"TabScan"_s : u"TabGallery"_s);
        EXPECT_EQ(scanView->isChecked(), scan);
        EXPECT_EQ(galleryView->isChecked(), !scan);
        EXPECT_EQ(functions->isHidden(), scan);
        EXPECT_EQ(settingsGroup->isHidden(), !scan);
        EXPECT_EQ(main.HelpContext(), scan ? TMainForm::kHelpScan : TMainForm::kHelpGallery);
    };
    expectScan(true);
    galleryView->trigger();
    expectScan(false);
    pages->setCurrentIndex(pages->indexOf(main.findChild<QWidget *>(u"TabScan"_s)));
    expectScan(true);
    pages->setCurrentIndex(pages->indexOf(main.findChild<QWidget *>(u"TabGallery"_s)));
    expectScan(false);
    scanView->trigger();
    expectScan(true);
}

// What a dialog changes reaches the core, and the close writes it out.
TEST_F(MainFormTest, DialogChangesReachTheCoreAndAreSaved)
{
    TMainForm &main = Make(prompter);
    TModalDriver driver;
    prompter.Push({true, IPrompter::Answer::Ok, u"xcf"_s, {}});
    driver.OnNextModal([](QWidget &modal) {
        EXPECT_EQ(modal.objectName(), u"FileTypesForm"_s);
        QTest::mouseClick(modal.findChild<QPushButton *>(u"BtnAdd"_s), Qt::LeftButton);
        static_cast<QDialog &>(modal).accept();
    });
    ClickSideBar("NavItemFileTypes");
    EXPECT_TRUE(run->Scan.AcceptFileExts().contains(";xcf;"));

    prompter.Push({true, IPrompter::Answer::Ok, u"ads.example"_s, {}});
    driver.OnNextModal([](QWidget &modal) {
        EXPECT_EQ(modal.objectName(), u"ExclLinksForm"_s);
        QTest::mouseClick(modal.findChild<QPushButton *>(u"BtnAdd"_s), Qt::LeftButton);
        static_cast<QDialog &>(modal).accept();
    });
    ClickSideBar("NavItemExcludedLinks");
    EXPECT_TRUE(run->Run.ExcludedList().contains(u"ads.example"_s));

    QSignalSpy finished(&main, &TMainForm::Finished);
    main.close();
    EXPECT_EQ(finished.size(), 1);
    EXPECT_TRUE(ReadSettings(*store).AcceptFileExts.contains(u";xcf;"_s));
    EXPECT_TRUE(TExcludedLinksFile(dir.path() + u'/', dir.path() + u"/cfg/"_s, true).Load().contains(u"ads.example"_s));
}

// Closing while a slow page is being fetched: the window goes at once, asks
// nothing, and the program may quit once the run has returned.
TEST_F(MainFormTest, CloseDuringASlowCrawl)
{
    TTestHttpServer server;
    ASSERT_TRUE(server.Listen());
    server.Route("/", TTestHttpServer::Html("<a href=\"/slow.html\">s</a><a href=\"/b.html\">b</a>"));
    constexpr int kSlowMs = 3000;

    TMainForm &main = Make(prompter);
    main.show();
    QSignalSpy finished(&main, &TMainForm::Finished);
    qint64 closeMs = -1;
    // Closed while the slow page is on its way.
    server.Route("/slow.html", [&](const TTestHttpServer::TRequest &) {
        QTimer::singleShot(0, &main, [&] {
            QElapsedTimer clock;
            clock.start();
            main.close();
            closeMs = clock.elapsed();
            EXPECT_TRUE(main.isHidden());
            EXPECT_EQ(finished.size(), 0) << "a run is still on the stack";
        });
        auto slow = TTestHttpServer::Html("<title>slow</title><a href=\"/next.html\">n</a>");
        slow.DelayMs = kSlowMs;
        return slow;
    });
    Child<QComboBox>("CBURL")->setEditText(QString::fromLatin1(server.Url("/")));
    QElapsedTimer runTime;
    runTime.start();
    QTest::mouseClick(Child<QPushButton>("BtnStart"), Qt::LeftButton);
    EXPECT_TRUE(finished.wait(3 * kSlowMs) || finished.size() == 1);
    EXPECT_LT(runTime.elapsed(), 3 * kSlowMs);
    EXPECT_GE(closeMs, 0);
    EXPECT_LT(closeMs, kSlowMs / 2) << "the close must not wait for the crawl";
    EXPECT_TRUE(finished.wait(5000) || finished.size() == 1);
    EXPECT_TRUE(prompter.Calls().empty());
    EXPECT_TRUE(server.RequestsFor("/next.html").empty());
    EXPECT_TRUE(server.RequestsFor("/b.html").empty());
    EXPECT_TRUE(ReadSettings(*store).MRUList.contains(QString::fromLatin1(server.Url("/"))));
}

// Cut, copy and paste follow the text box that has the focus.
TEST_F(MainFormTest, EditActionsWorkOnTheFocusedTextBox)
{
    TMainForm &main = Make(prompter);
    main.show();
    QApplication::setActiveWindow(&main);
    auto *cut = Child<QAction>("AcEditCut");
    auto *copy = Child<QAction>("AcEditCopy");
    auto *paste = Child<QAction>("AcEditPaste");
    auto *url = Child<QComboBox>("CBURL");
    QLineEdit *edit = url->lineEdit();
    url->setFocus();
    ASSERT_TRUE(EventWait::Until([&] { return QApplication::focusWidget() == url; }, 2000));
    QGuiApplication::clipboard()->clear();
    edit->setText(u"http://example.org/"_s);
    EXPECT_FALSE(cut->isEnabled() || copy->isEnabled() || paste->isEnabled());

    edit->setSelection(7, 7);
    EXPECT_TRUE(cut->isEnabled() && copy->isEnabled());
    cut->trigger();
    EXPECT_EQ(edit->text(), u"http://.org/"_s);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"example"_s);
    EXPECT_TRUE(paste->isEnabled());
    edit->setCursorPosition(0);
    paste->trigger();
    EXPECT_EQ(edit->text(), u"examplehttp://.org/"_s);

    // The side bar's items leave the focus where it is: the commands act on it.
    TNavBarItem *scanItem = nullptr;
    for (TNavBarItem *item : main.findChildren<TNavBarItem *>())
        if (item->defaultAction() == Child<QAction>("AcScanView"))
            scanItem = item;
    ASSERT_NE(scanItem, nullptr);
    QTest::mouseClick(scanItem, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), url);

    Child<QPushButton>("BtnStart")->setFocus();
    ASSERT_TRUE(EventWait::Until([&] { return QApplication::focusWidget() != url; }, 2000));
    EXPECT_FALSE(cut->isEnabled() || copy->isEnabled() || paste->isEnabled());
}

// Enter in the address box starts a run also after the focus went into a
// dialog and came back.
TEST_F(MainFormTest, EnterStartsAfterTheFocusWentThroughADialog)
{
    TAppSettings settings = ReadSettings(*store);
    settings.DownloadDir = dir.filePath(u"gone"_s); // refused before any transfer
    ASSERT_TRUE(SaveSettings(*store, settings));
    TMainForm &main = Make(prompter);
    main.show();
    QApplication::setActiveWindow(&main);
    auto *url = Child<QComboBox>("CBURL");
    url->setFocus();
    ASSERT_TRUE(EventWait::Until([&] { return QApplication::focusWidget() == url; }, 2000));

    TModalDriver driver;
    bool shown = false;
    driver.OnNextModal([&](QWidget &modal) {
        shown = modal.objectName() == u"OptionsForm"_s;
        static_cast<QDialog &>(modal).reject();
    });
    ClickSideBar("NavItemScanOptions");
    ASSERT_TRUE(shown);
    QApplication::setActiveWindow(&main);
    url->setFocus();
    ASSERT_TRUE(EventWait::Until([&] { return QApplication::focusWidget() == url; }, 2000));
    prompter.PushAnswer(IPrompter::Answer::Ok);
    // The keys go to the focused box, which hands them to its text field.
    QTest::keyClicks(url, u"http://127.0.0.1:9/"_s);
    QTest::keyClick(url, Qt::Key_Return);
    ASSERT_EQ(prompter.Calls().size(), 1u) << "Enter did not start, or started twice: " << prompter.Calls().back().text.toStdString();
    EXPECT_TRUE(prompter.Calls().at(0).text.contains(dir.filePath(u"gone"_s)));
}

// Ctrl+1 and Ctrl+2 switch to the Scan and the Gallery page.
TEST_F(MainFormTest, ControlWithANumberSwitchesThePage)
{
    TMainForm &main = Make(prompter);
    main.show();
    QApplication::setActiveWindow(&main);
    auto *pages = Child<QTabWidget>("PageControl");
    QTest::keyClick(&main, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(pages->currentWidget()->objectName(), u"TabGallery"_s);
    EXPECT_EQ(main.HelpContext(), TMainForm::kHelpGallery);
    QTest::keyClick(&main, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(pages->currentWidget()->objectName(), u"TabScan"_s);
}

// The Scan page says where the files go, and its button changes it.
TEST_F(MainFormTest, ScanPageShowsTheDownloadTarget)
{
    Make(prompter);
    auto *button = Child<QPushButton>("BtnTarget");
    const auto shown = [&] {
        QStringList texts;
        for (const QLabel *label : button->parentWidget()->findChildren<QLabel *>())
            texts << label->accessibleName() + u"|"_s + label->text();
        return texts.join(u'|');
    };
    EXPECT_TRUE(shown().contains(dir.filePath(u"down"_s))) << shown().toStdString();

    TModalDriver driver;
    driver.OnNextModal([](QWidget &modal) {
        EXPECT_EQ(modal.objectName(), u"SelDownForm"_s);
        static_cast<QDialog &>(modal).reject();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(shown().contains(dir.filePath(u"down"_s)));

    // None set: the gallery's folder, said so.
    TAppSettings settings = ReadSettings(*store);
    settings.DownloadDir.clear();
    ASSERT_TRUE(SaveSettings(*store, settings));
    Make(prompter);
    button = Child<QPushButton>("BtnTarget");
    EXPECT_TRUE(shown().contains(u"der Ordner der Galerie"_s)) << shown().toStdString();
    EXPECT_TRUE(shown().contains(dir.path())) << shown().toStdString();
}

// A user types the start address first: the box has the focus when the window opens.
TEST_F(MainFormTest, AddressBoxHasTheFocusAtStart)
{
    TMainForm &main = Make(prompter);
    main.show();
    QApplication::setActiveWindow(&main);
    EXPECT_TRUE(EventWait::Until([&] { return QApplication::focusWidget() == Child<QComboBox>("CBURL"); }, 2000));
}
// A first start gives the side bar room for its texts, and the window stays
// within the screen.
TEST_F(MainFormTest, SideBarShowsItsTextsWholeWithinTheScreen)
{
    TMainForm &main = Make(prompter);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QRect screen = main.screen()->availableGeometry();
    EXPECT_LE(main.frameGeometry().width(), screen.width());
    for (const QString &page : {u"AcScanView"_s, u"AcGalleryView"_s}) {
        Child<QAction>(page.toLatin1().constData())->trigger();
        QApplication::sendPostedEvents();
        for (TNavBarItem *item : main.findChildren<TNavBarItem *>()) {
            if (item->isVisibleTo(&main)) {
                EXPECT_GE(item->width(), item->sizeHint().width()) << item->text().toStdString();
            }
        }
    }
}
