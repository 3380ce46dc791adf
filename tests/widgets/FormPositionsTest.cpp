// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include "app/SettingsStore.h"
#include "widgets/FormPositions.h"

using namespace Qt::Literals::StringLiterals;

TEST(PlaceWindow, KeepsOnScreenPositionsAndCentresTheRest)
{
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const QRect centreArea(0, 0, 1920, 1080);
    struct Case {
        const char *what;
        std::optional<QPoint> position;
        QSize size;
        QRect expected;
    };
    const Case cases[] = {
        {"on the first screen", QPoint(100, 50), QSize(800, 600), QRect(100, 50, 800, 600)},
        {"on the second screen", QPoint(2000, 10), QSize(800, 600), QRect(2000, 10, 800, 600)},
        {"title bar partly off the right edge", QPoint(3000, 10), QSize(800, 600), QRect(3000, 10, 800, 600)},
        {"on a screen that is gone", QPoint(5000, 100), QSize(800, 600), QRect(560, 240, 800, 600)},
        {"title bar above every screen", QPoint(100, -500), QSize(800, 600), QRect(560, 240, 800, 600)},
        {"no position allowed", std::nullopt, QSize(800, 777), QRect(560, 151, 800, 777)},
        {"larger than any screen", std::nullopt, QSize(4000, 3000), QRect(0, 0, 1920, 1080)},
        {"degenerate size", QPoint(10, 10), QSize(0, -5), QRect(10, 10, 100, 100)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlaceWindow(c.position, c.size, screens, centreArea), c.expected) << c.what;
}

TEST(FormPositions, RoundTripOfWindowAndTaggedSplitterPane)
{
    QTemporaryDir dir;
    TSettingsStore store(dir.filePath(u"s.ini"_s));

    auto build = [](QWidget &window) {
        window.setObjectName(u"MainForm"_s);
        auto *layout = new QVBoxLayout(&window);
        // The pane lies on a page that is tagged itself.
        auto *page = new QWidget(&window);
        page->setObjectName(u"TabScan"_s);
        page->setProperty("tag", 1);
        layout->addWidget(page);
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        auto *splitter = new QSplitter(Qt::Vertical, page);
        pageLayout->addWidget(splitter);
        auto *top = new QWidget(splitter);
        top->setObjectName(u"Top"_s);
        auto *list = new QWidget(splitter);
        list->setObjectName(u"VTList"_s);
        list->setProperty("tag", 1);
        splitter->addWidget(top);
        splitter->addWidget(list);
        return std::pair{splitter, list};
    };

    {
        QWidget window;
        auto [splitter, list] = build(window);
        window.resize(640, 480);
        window.show();
        splitter->setSizes({300, 150});
        SaveFormPositions(window, store);
    }
    EXPECT_EQ(store.ReadInt(u"Positions"_s, u"MainForm_W"_s, 0), 640);
    EXPECT_EQ(store.ReadInt(u"Positions"_s, u"MainForm_H"_s, 0), 480);
    EXPECT_NEAR(store.ReadInt(u"Positions"_s, u"MainForm_VTList_H"_s, 0), 150, 3);
    EXPECT_TRUE(store.ValueExists(u"Positions"_s, u"MainForm_TabScan_W"_s));
    EXPECT_FALSE(store.ValueExists(u"Positions"_s, u"MainForm_Top_H"_s)) << "untagged controls are not stored";

    QWidget window;
    auto [splitter, list] = build(window);
    window.resize(300, 300);
    RestoreFormPositions(window, store);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(640, 480));
    EXPECT_NEAR(list->height(), 150, 3);
}

// A pane on a page the user never opened keeps what was stored (or its
// default): its splitter never shared out sizes. Once shown, it is stored.
TEST(FormPositions, PanesNeverShownAreNotStored)
{
    QTemporaryDir dir;
    TSettingsStore store(dir.filePath(u"s.ini"_s));
    store.WriteInt(u"Positions"_s, u"MainForm_Tree_W"_s, 220);

    QWidget window;
    window.setObjectName(u"MainForm"_s);
    auto *layout = new QVBoxLayout(&window);
    auto *tabs = new QTabWidget(&window);
    layout->addWidget(tabs);
    tabs->addTab(new QWidget, u"first"_s);
    auto *splitter = new QSplitter(Qt::Horizontal);
    auto *tree = new QWidget(splitter);
    tree->setObjectName(u"Tree"_s);
    tree->setProperty("tag", 1);
    splitter->addWidget(tree);
    splitter->addWidget(new QWidget(splitter));
    tabs->addTab(splitter, u"second"_s);
    window.resize(640, 480);
    RestoreFormPositions(window, store);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    SaveFormPositions(window, store);
    EXPECT_EQ(store.ReadInt(u"Positions"_s, u"MainForm_Tree_W"_s, 0), 220) << "never shown";

    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    ASSERT_TRUE(tree->isVisible());
    splitter->setSizes({150, 490});
    const int chosen = tree->width();
    ASSERT_NE(chosen, 220);
    tabs->setCurrentIndex(0); // left again before the close
    SaveFormPositions(window, store);
    EXPECT_EQ(store.ReadInt(u"Positions"_s, u"MainForm_Tree_W"_s, 0), chosen);
}

// A maximised window comes back maximised, over the normal bounds it had.
TEST(FormPositions, MaximisedStateIsKept)
{
    QTemporaryDir dir;
    TSettingsStore store(dir.filePath(u"s.ini"_s));
    {
        QWidget window;
        window.setObjectName(u"MainForm"_s);
        window.resize(500, 400);
        window.showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        SaveFormPositions(window, store);
    }
    EXPECT_TRUE(store.ReadBool(u"Positions"_s, u"MainForm_Max"_s, false));
    EXPECT_EQ(store.ReadInt(u"Positions"_s, u"MainForm_W"_s, 0), 500);

    QWidget window;
    window.setObjectName(u"MainForm"_s);
    RestoreFormPositions(window, store);
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
}

TEST(FormPositions, NothingStoredLeavesTheWindowAlone)
{
    QTemporaryDir dir;
    TSettingsStore store(dir.filePath(u"s.ini"_s));
    QWidget window;
    window.setObjectName(u"SelDownForm"_s);
    window.resize(333, 222);
    RestoreFormPositions(window, store);
    EXPECT_EQ(window.size(), QSize(333, 222));
}
