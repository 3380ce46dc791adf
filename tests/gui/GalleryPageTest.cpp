// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include <memory>

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QImage>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QStackedWidget>
#include <QUrl>

#include "GalleryFixture.h"
#include "widgets/NavBar.h"
#include "gui/GalleryFolders.h"

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(GalleryFolders, StartFolderIsNeverTheRoot)
{
    QTemporaryDir dir;
    const QString kept = dir.filePath(u"kept"_s);
    const QString pictures = dir.filePath(u"Pictures"_s);
    const QString home = dir.path();
    ASSERT_TRUE(QDir().mkpath(kept));
    ASSERT_TRUE(QDir().mkpath(pictures));
    const QString gone = dir.filePath(u"gone"_s);
    const struct {
        QString lastDir, pictures, home, expected;
    } cases[] = {
        {kept, pictures, home, kept},       {gone, pictures, home, pictures}, {QString(), pictures, home, pictures},
        {u"/"_s, pictures, home, pictures}, {u"//"_s, gone, home, home},      {gone, gone, u"/"_s, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StartFolder(c.lastDir, c.pictures, c.home), c.expected) << c.lastDir.toStdString();

    EXPECT_TRUE(SamePathText(u"/a/b"_s, u"/a/b/"_s));
    EXPECT_TRUE(SamePathText(u"/a//b/"_s, u"/a/b"_s));
    EXPECT_FALSE(SamePathText(u"/a/B"_s, u"/a/b"_s));
    EXPECT_FALSE(SamePathText(QString(), u"/"_s));
}

TEST_F(GalleryPage, StartsInTheRememberedFolderElseThePicturesFolder)
{
    const struct {
        QString lastDir;
        QString expected;
    } cases[] = {
        {Photos(), Photos()}, // kept without the trailing "/", as the window stores it
        {Photos() + u'/', Photos()},
        {FRoot.filePath(u"gone"_s), Home() + u"/Pictures"_s},
        {QString(), Home() + u"/Pictures"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lastDir.toStdString());
        Start(c.lastDir);
        EXPECT_EQ(Tree().CurrentPath(), c.expected);
        EXPECT_EQ(Grid().Folder(), c.expected + u'/') << "the start-up folder loads";
        // From then on every selection loads.
        ASSERT_TRUE(Tree().SetPath(Other()));
        EXPECT_EQ(Grid().Folder(), Other() + u'/');
        FForm.reset();
    }

    ASSERT_TRUE(QDir(Home() + u"/Pictures"_s).removeRecursively());
    Start(FRoot.filePath(u"gone"_s));
    EXPECT_EQ(Grid().Folder(), Home() + u'/') << "no pictures folder: the home folder";
}

TEST_F(GalleryPage, SortItemsFlipTheirCheckMark)
{
    Start(Photos());
    ASSERT_EQ(Names(), (QStringList{u"a.jpg"_s, u"b.jpg"_s, u"c.png"_s, u"d.mp3"_s}));
    EXPECT_TRUE(Item(u"MenPopSortName"_s).isChecked());
    const struct {
        const char16_t *click;
        TSortOrder order;
        bool checked;
    } steps[] = {
        {u"MenPopSortFileSize", soFileSize, true},
        {u"MenPopSortFileSize", soFileSize, false}, // unchecked; the order stays
        {u"MenPopSortDate", soFileDate, true},
        {u"MenPopSortTaken", soDateTaken, true},
        {u"MenPopSortType", soFileType, true},
        {u"MenPopSortName", soFileName, true},
        {u"MenPopSortName", soFileName, false},
    };
    for (const auto &s : steps) {
        QAction &item = Item(QString::fromUtf16(s.click));
        item.trigger();
        EXPECT_EQ(item.isChecked(), s.checked) << item.objectName().toStdString();
        EXPECT_EQ(Grid().SortOrder(), s.order) << item.objectName().toStdString();
        int checkedItems = 0;
        for (const char16_t *name :
             {u"MenPopSortName", u"MenPopSortDate", u"MenPopSortFileSize", u"MenPopSortTaken", u"MenPopSortType"})
            checkedItems += Item(QString::fromUtf16(name)).isChecked();
        EXPECT_EQ(checkedItems, s.checked ? 1 : 0);
    }
}

TEST_F(GalleryPage, OriginItemAndMessage)
{
    Start(Photos());
    QAction &source = Item(u"MenPopSource"_s);
    Grid().ClearSelection();
    OpenPopup();
    EXPECT_FALSE(source.isEnabled()) << "no current entry";
    EXPECT_FALSE(Item(u"MenPopFullscreen"_s).isEnabled());

    Q_EMIT FRun->Queue.OnLoadFile(Picture(u"new.jpg"_s, 20, 20), u"Seite <b>1</b> & %s"_s);
    Q_EMIT FRun->Queue.OnLoadFile(Picture(u"blank.jpg"_s, 20, 20), u"   "_s);
    ASSERT_TRUE(EventWait::Until([this] { return Grid().List()->PendingFiles() == 0; }, kGalleryWaitMs));
    Grid().SelectOnly(Grid().IndexOfFile(u"blank.jpg"_s));
    OpenPopup();
    EXPECT_TRUE(Item(u"MenPopFullscreen"_s).isEnabled());
    EXPECT_FALSE(source.isEnabled()) << "a blank origin";

    Grid().SelectOnly(Grid().IndexOfFile(u"new.jpg"_s));
    OpenPopup();
    ASSERT_TRUE(source.isEnabled());
    FPrompter.ClearCalls();
    source.trigger();
    ASSERT_EQ(FPrompter.Calls().size(), 1u);
    const TScriptedPrompter::Call &call = FPrompter.Calls().front();
    EXPECT_EQ(call.kind, TScriptedPrompter::Call::Kind::Message);
    EXPECT_EQ(call.caption, u"Herkunft"_s);
    EXPECT_EQ(call.text, u"Quelle der Datei:\nSeite <b>1</b> & %s"_s);
    EXPECT_EQ(call.icon, IPrompter::Icon::Information);
}

TEST_F(GalleryPage, DownloadsAppearWhenTheGridShowsTheDownloadFolder)
{
    const QString link = FRoot.filePath(u"link"_s);
    ASSERT_TRUE(QFile::link(Photos(), link));
    Start(Photos());
    const struct {
        QString downloadDir;
        bool added;
    } cases[] = {
        {link, true},      // another spelling of the same folder
        {QString(), true}, // none set: the gallery's folder is the target
        {Other(), false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.downloadDir.toStdString());
        FStore->WriteString(u"General"_s, u"DownloadDir"_s, c.downloadDir);
        FForm.reset();
        Start(Photos());
        const QString name = u"dl%1.jpg"_s.arg(n++);
        const QString target = c.downloadDir.isEmpty() ? Photos() : c.downloadDir;
        ASSERT_TRUE(QImage(30, 30, QImage::Format_RGB32).save(target + u'/' + name));
        Q_EMIT FRun->Queue.OnLoadFile(target + u'/' + name, u"Title"_s);
        ASSERT_TRUE(EventWait::Until([this] { return Grid().List()->PendingFiles() == 0; }, kGalleryWaitMs));
        const int index = Grid().IndexOfFile(name);
        EXPECT_EQ(index >= 0, c.added);
        if (index >= 0) {
            EXPECT_EQ(Grid().ThumbAt(index)->Origin, u"Title"_s);
        }
    }
}

TEST_F(GalleryPage, ViewerFollowsTheGridAndTheGridTheViewer)
{
    FStore->WriteBool(u"Gallery"_s, u"ViewerInPane"_s, true);
    Start(Photos());
    EXPECT_EQ(Viewer().FileName(), Photos() + u"/a.jpg"_s) << "a new folder shows its first entry once scanned";
    // A click on the selected folder loads it again, now from its cache, and
    // shows its first entry.
    Grid().SelectOnly(2);
    ClickCurrentFolder();
    EXPECT_EQ(Grid().CurrentIndex(), 0);
    EXPECT_EQ(Viewer().ItemIndex(), 0);
    EXPECT_EQ(Viewer().FileName(), Photos() + u"/a.jpg"_s);

    Grid().SelectOnly(2);
    EXPECT_EQ(Viewer().ItemIndex(), 2);
    EXPECT_EQ(Viewer().FileName(), Photos() + u"/c.png"_s);

    Viewer().SetItemIndex(1);
    EXPECT_EQ(Grid().CurrentIndex(), 1);
    EXPECT_EQ(Grid().SelectedCount(), 1);
    EXPECT_TRUE(Grid().IsSelected(1));
    EXPECT_EQ(Viewer().FileName(), Photos() + u"/b.jpg"_s);

    Viewer().SetItemIndex(4); // past the last entry: nothing changes
    EXPECT_EQ(Viewer().ItemIndex(), 1);
    EXPECT_EQ(Grid().CurrentIndex(), 1);
}

// One click on another folder of the tree loads it.
TEST_F(GalleryPage, ASingleClickOnAFolderLoadsIt)
{
    FStore->WriteBool(u"Gallery"_s, u"ViewerInPane"_s, true);
    Start(Photos());
    Item(u"AcGalleryView"_s).trigger();
    FForm->show();
    const QModelIndex other = Tree().Model().index(Other());
    ASSERT_TRUE(other.isValid());
    Tree().scrollTo(other);
    ASSERT_TRUE(Viewer().FileName().startsWith(Photos())) << "the first folder's picture is shown";
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, Tree().visualRect(other).center());
    EXPECT_EQ(Tree().CurrentPath(), Other());
    EXPECT_EQ(Grid().Folder(), Other() + u'/');
    EXPECT_FALSE(Viewer().FileName().startsWith(Photos())) << "the viewer follows the folder";
}

// F2 renames the grid's entry.
TEST_F(GalleryPage, F2RenamesTheCurrentEntry)
{
    Start(Photos());
    Focus(Grid());
    Grid().SelectOnly(Grid().IndexOfFile(u"c.png"_s));
    FPrompter.ClearCalls();
    FPrompter.Push({true, IPrompter::Answer::Ok, u"e"_s, {}});
    QTest::keyClick(&Grid(), Qt::Key_F2);
    ASSERT_EQ(FPrompter.Calls().size(), 1u);
    EXPECT_EQ(FPrompter.Calls().front().kind, TScriptedPrompter::Call::Kind::InputQuery);
    EXPECT_TRUE(QFile::exists(Photos() + u"/e.png"_s));
}

// Shift+F10 opens the grid's popup menu at the current entry, as the Menu key
// does (which the platform turns into a context menu event of its own).
TEST_F(GalleryPage, ShiftF10OpensTheContextMenu)
{
    Start(Photos());
    Focus(Grid());
    Grid().SelectOnly(Grid().IndexOfFile(u"c.png"_s));
    auto *menu = FForm->findChild<QMenu *>(u"PopupThumbs"_s);
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
}

TEST_F(GalleryPage, EnterOpensTheViewerInTheGridsPlaceAndEscapeReturnsToTheSamePlace)
{
    for (int i = 0; i < 40; ++i)
        Picture(u"p%1.png"_s.arg(i, 2, 10, QChar(u'0')), 16, 12);
    Start(Photos());
    auto &stack = *FForm->findChild<QStackedWidget *>(u"GalleryStack"_s);
    EXPECT_FALSE(Viewer().isVisible()) << "the grid has the page to itself";
    EXPECT_TRUE(Viewer().FileName().isEmpty()) << "nothing decoded out of sight";
    Focus(Grid());
    FPrompter.ClearCalls();
    Grid().ClearSelection();
    QTest::keyClick(&Grid(), Qt::Key_Return);
    EXPECT_FALSE(Viewer().isVisible()) << "no current entry";

    Grid().SelectOnly(Grid().IndexOfFile(u"d.mp3"_s));
    QTest::keyClick(&Grid(), Qt::Key_Return);
    EXPECT_FALSE(Viewer().isVisible());
    ASSERT_EQ(FPrompter.Calls().size(), 1u) << "other files open in their program";
    EXPECT_EQ(FPrompter.Calls().front().kind, TScriptedPrompter::Call::Kind::OpenUrl);
    EXPECT_EQ(QUrl(FPrompter.Calls().front().text).toLocalFile(), Photos() + u"/d.mp3"_s);

    // Scrolled halfway, an entry in view opened with a double-click.
    Grid().verticalScrollBar()->setValue(Grid().verticalScrollBar()->maximum() / 2);
    const int scroll = Grid().verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    const int first = Grid().IndexAt(Grid().viewport()->width() / 2, 5);
    ASSERT_GE(first, 0);
    const QRect cell = Grid().CellRect(first);
    QTest::mouseDClick(Grid().viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(Viewer().isVisible());
    EXPECT_FALSE(Grid().isVisible());
    EXPECT_EQ(Viewer().ItemIndex(), first);
    EXPECT_TRUE(Viewer().isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(Viewer().ItemIndex(), first + 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(stack.currentWidget()->objectName(), u"Splitter4"_s);
    EXPECT_TRUE(Grid().isVisible());
    EXPECT_EQ(Grid().CurrentIndex(), first + 1) << "at the entry the viewer showed last";
    EXPECT_EQ(Grid().verticalScrollBar()->value(), scroll) << "the grid as it was";
    EXPECT_EQ(QApplication::focusWidget(), &Grid());

    // The popup's full-screen item opens the full-screen window directly.
    Item(u"MenPopFullscreen"_s).trigger();
    ASSERT_NE(Viewer().FullScreenWindow(), nullptr);
    Viewer().FullScreenWindow()->close();
}

TEST_F(GalleryPage, ATurnInTheViewerRenewsTheThumbnailAndItsRecord)
{
    Start(Photos());
    const int index = Grid().IndexOfFile(u"b.jpg"_s); // 60 x 40
    Grid().SelectOnly(index);
    Focus(Grid());
    QTest::keyClick(&Grid(), Qt::Key_Return);
    ASSERT_TRUE(EventWait::Until([&] { return !Viewer().Loading() && Viewer().PictureSize() == QSize(60, 40); },
                                 kGalleryWaitMs));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
    const auto turned = [&] {
        const TThumb *thumb = Grid().ThumbAt(Grid().IndexOfFile(u"b.jpg"_s));
        return thumb && thumb->PicWidth == 40 && thumb->PicHeight == 60;
    };
    ASSERT_TRUE(EventWait::Until(turned, kGalleryWaitMs)) << "the entry shows the turned picture";
    EXPECT_EQ(Viewer().PictureSize(), QSize(40, 60));
    // Read back from the folder's cache.
    Grid().CloseFolder();
    Grid().OpenFolder(Photos());
    Finish();
    EXPECT_TRUE(turned());
}

TEST_F(GalleryPage, ViewerPaneArrangementIsRemembered)
{
    Start(Photos());
    QAction &pane = Item(u"AcViewerInPane"_s);
    EXPECT_FALSE(pane.isChecked());
    auto *view = FForm->findChild<QMenu *>(u"MenView"_s);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->actions().contains(&pane)) << "a toggle in the View menu";
    Focus(Grid());
    pane.trigger();
    EXPECT_TRUE(Viewer().isVisible()) << "below the grid";
    EXPECT_TRUE(Grid().isVisible());
    EXPECT_EQ(Viewer().ItemIndex(), Grid().CurrentIndex() >= 0 ? Grid().CurrentIndex() : 0);
    Grid().SelectOnly(2);
    QTest::keyClick(&Grid(), Qt::Key_Return);
    EXPECT_TRUE(Grid().isVisible()) << "Enter moves to the pane";
    EXPECT_EQ(Viewer().ItemIndex(), 2);
    EXPECT_TRUE(Viewer().isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), &Grid());

    FForm.reset();
    Start(Photos());
    EXPECT_TRUE(Item(u"AcViewerInPane"_s).isChecked());
    Item(u"AcViewerInPane"_s).trigger();
    FForm.reset();
    Start(Photos());
    EXPECT_FALSE(Item(u"AcViewerInPane"_s).isChecked());
}

TEST_F(GalleryPage, CopyAndCutPutTheFilesOnTheClipboardForFileManagers)
{
    Start(Photos());
    Focus(Grid());
    Grid().SelectOnly(Grid().IndexOfFile(u"a.jpg"_s));
    Grid().SetSelected(Grid().IndexOfFile(u"c.png"_s), true);
    const QList<QUrl> urls = {QUrl::fromLocalFile(Photos() + u"/a.jpg"_s), QUrl::fromLocalFile(Photos() + u"/c.png"_s)};
    const struct {
        Qt::Key key;
        QByteArray mark;
    } keys[] = {{Qt::Key_C, "copy"}, {Qt::Key_X, "cut"}};
    for (const auto &k : keys) {
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(&Grid(), k.key, Qt::ControlModifier);
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->urls(), urls);
        EXPECT_TRUE(data->data(u"x-special/gnome-copied-files"_s).startsWith(QByteArray(k.mark + '\n')))
            << k.mark.constData();
    }
    EXPECT_TRUE(QFile::exists(Photos() + u"/a.jpg"_s)) << "cutting moves nothing until a file manager pastes";

    // The Edit menu's Copy, reached by keyboard, acts on the grid too.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&Grid(), Qt::Key_B, Qt::AltModifier);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction &copy = Item(u"AcEditCopy"_s);
    for (int i = 0; i < 10 && menu->activeAction() != &copy; ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_EQ(menu->activeAction(), &copy) << "enabled for the grid's files";
    QTest::keyClick(menu, Qt::Key_Return);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->urls(), urls);
}

TEST_F(GalleryPage, OpenWithListsTheDesktopsProgramsAndShiftEnterStartsTheDefault)
{
    // A desktop of our own: one program that copies the file it is given.
    const QString apps = FRoot.filePath(u"xdg/applications"_s);
    const QString copy = FRoot.filePath(u"opened.jpg"_s);
    ASSERT_TRUE(QDir().mkpath(apps));
    QFile entry(apps + u"/copier.desktop"_s);
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Kopierer\nMimeType=image/jpeg;\nExec=cp %f " +
                QFile::encodeName(copy) + "\n");
    entry.close();
    // The default is ours, whatever the machine has installed.
    ASSERT_TRUE(QDir().mkpath(FRoot.filePath(u"config"_s)));
    QFile list(FRoot.filePath(u"config/mimeapps.list"_s));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("[Default Applications]\nimage/jpeg=copier.desktop\n");
    list.close();
    const char *const vars[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"};
    std::vector<QByteArray> saved;
    for (const char *var : vars)
        saved.push_back(qgetenv(var));
    qputenv("XDG_DATA_HOME", FRoot.filePath(u"none"_s).toLocal8Bit());
    // The system's folders stay: the MIME database lives there.
    qputenv("XDG_DATA_DIRS", FRoot.filePath(u"xdg"_s).toLocal8Bit() + ':' +
                                 (saved[1].isEmpty() ? QByteArray("/usr/local/share:/usr/share") : saved[1]));
    qputenv("XDG_CONFIG_HOME", FRoot.filePath(u"config"_s).toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", FRoot.filePath(u"none"_s).toLocal8Bit());

    Start(Photos());
    Focus(Grid());
    Grid().SelectOnly(Grid().IndexOfFile(u"b.jpg"_s));
    auto *openWith = FForm->findChild<QMenu *>(u"MenPopOpenWith"_s);
    ASSERT_NE(openWith, nullptr);
    openWith->popup(QPoint(0, 0));
    QAction *copier = openWith->findChild<QAction *>(u"OpenWith:copier.desktop"_s);
    ASSERT_NE(copier, nullptr);
    EXPECT_EQ(copier->text(), u"Kopierer"_s);
    openWith->hide();

    QTest::keyClick(&Grid(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_FALSE(Viewer().isVisible()) << "Shift+Enter is not Enter";
    const bool copied = EventWait::Until(
        [&] { return QFileInfo(copy).size() == QFileInfo(Photos() + u"/b.jpg"_s).size(); }, kGalleryWaitMs);
    for (size_t i = 0; i < std::size(vars); ++i)
        qputenv(vars[i], saved[i]);
    EXPECT_TRUE(copied) << "the default program got the file as its argument";

    // Without a file manager on the bus the folder opens the usual way.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        FPrompter.ClearCalls();
        Item(u"MenPopShowInFolder"_s).trigger();
        ASSERT_EQ(FPrompter.Calls().size(), 1u);
        EXPECT_EQ(QUrl(FPrompter.Calls().front().text).toLocalFile(), Photos());
    }
}

// Delete and Rename act on the grid or the tree that had the focus also when
// the keyboard took it on to the Edit menu (Alt+B, arrows, Enter) or to the
// side bar (Tab, Space); a click there never moved it.
TEST_F(GalleryPage, FileCommandsFollowTheViewReachedByKeyboard)
{
    Start(Photos());
    const auto byMenu = [](QAction &action) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::AltModifier);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->objectName(), u"MenEdit"_s);
        for (int i = 0; i < 10 && menu->activeAction() != &action; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        ASSERT_EQ(menu->activeAction(), &action) << "disabled items are passed over";
        QTest::keyClick(menu, Qt::Key_Return);
    };
    const auto bySideBar = [](QAction &action) {
        const auto onItem = [&] {
            auto *item = qobject_cast<TNavBarItem *>(QApplication::focusWidget());
            return item && item->defaultAction() == &action;
        };
        for (int i = 0; i < 60 && !onItem(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(onItem()) << "Tab passes over disabled items";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    };
    using TKind = TScriptedPrompter::Call::Kind;
    struct Case {
        const char *route;
        std::function<void(QAction &)> reach;
        bool tree;
        const char16_t *action;
        TKind asks;
    };
    const Case cases[] = {
        {"menu", byMenu, false, u"AcDelete", TKind::Message},
        {"menu", byMenu, false, u"AcRename", TKind::InputQuery},
        {"menu", byMenu, true, u"AcDelete", TKind::Message},
        {"side bar", bySideBar, false, u"AcDelete", TKind::Message},
        {"side bar", bySideBar, false, u"AcRename", TKind::InputQuery},
    };
    for (const Case &c : cases) {
        const QString action = QString::fromUtf16(c.action);
        SCOPED_TRACE(std::string(c.route) + " " + action.toStdString() + (c.tree ? " tree" : " grid"));
        Grid().SelectOnly(Grid().IndexOfFile(u"c.png"_s));
        Focus(c.tree ? static_cast<QWidget &>(Tree()) : Grid());
        FPrompter.ClearCalls(); // every question is cancelled
        c.reach(Item(action));
        ASSERT_EQ(FPrompter.Calls().size(), 1u);
        EXPECT_EQ(FPrompter.Calls().front().kind, c.asks);
        if (c.tree) {
            EXPECT_TRUE(FPrompter.Calls().front().text.contains(Photos()));
        }
    }
    EXPECT_EQ(Names().size(), 4) << "nothing was deleted or renamed";
}

// The grid frames its current cell while it has the focus, however it got it.
TEST_F(GalleryPage, GridFramesTheFocusedCell)
{
    Start(Photos());
    QPalette palette = FForm->palette();
    palette.setColor(QPalette::HighlightedText, Qt::magenta); // found nowhere else
    FForm->setPalette(palette);
    Focus(Grid());
    const int index = Grid().IndexOfFile(u"c.png"_s);
    QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, Grid().CellRect(index).center());
    ASSERT_EQ(Grid().CurrentIndex(), index);
    const auto frameTop = [&] {
        const QRect cell = Grid().CellRect(index);
        return Grid().viewport()->grab().toImage().pixelColor(cell.center().x(), cell.top() + 1);
    };
    EXPECT_EQ(frameTop(), QColor(Qt::magenta)) << "inside the selected cell";
    Tree().setFocus();
    EXPECT_NE(frameTop(), QColor(Qt::magenta));
}

// A folder read for the first time and F5 over several entries show their
// progress in the status bar, and the bar goes when they end.
TEST_F(GalleryPage, FolderReadAndF5ShowTheirProgress)
{
    for (const QString &name : {u"x.jpg"_s, u"y.jpg"_s, u"z.jpg"_s})
        QFile::copy(Photos() + u"/a.jpg"_s, Other() + u'/' + name);
    Start(Photos());
    Item(u"AcGalleryView"_s).trigger();
    FForm->show();
    auto *bar = FForm->findChild<QProgressBar *>(u"ProgressBar"_s);
    ASSERT_NE(bar, nullptr);
    QSignalSpy progress(&Page(), &TGalleryPage::Progress);
    const auto percents = [&] {
        QList<int> values;
        for (const QList<QVariant> &signal : progress)
            values << signal.at(0).toInt();
        progress.clear();
        return values;
    };

    const QModelIndex other = Tree().Model().index(Other());
    Tree().scrollTo(other);
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, Tree().visualRect(other).center());
    Finish();
    QList<int> read = percents();
    ASSERT_FALSE(read.isEmpty());
    EXPECT_EQ(read.back(), -1);
    EXPECT_TRUE(std::any_of(read.cbegin(), read.cend(), [](int p) { return p >= 0 && p < 100; }));
    EXPECT_TRUE(bar->isHidden());

    Focus(Grid());
    QTest::keyClick(&Grid(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(Grid().SelectedCount(), 3);
    QTest::keyClick(&Grid(), Qt::Key_F5);
    ASSERT_TRUE(EventWait::Until([&] { return !Grid().Rebuilding(); }, kGalleryWaitMs));
    const QList<int> rebuild = percents();
    ASSERT_FALSE(rebuild.isEmpty());
    EXPECT_EQ(rebuild.back(), -1);
    EXPECT_TRUE(rebuild.contains(100) || rebuild.size() > 1);
    EXPECT_TRUE(bar->isHidden());
}

} // namespace

TEST_F(GalleryPage, TheSizeSliderSizesTheGridAndIsRemembered)
{
    Start(Photos());
    auto *slider = FForm->findChild<QSlider *>(u"SlThumbSize"_s);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->value(), kThumbBox);
    const QSize smallest = Grid().CellSize();
    Focus(*slider);
    QTest::keyClick(slider, Qt::Key_PageUp);
    EXPECT_EQ(Grid().ThumbBox(), kThumbBox + 64);
    EXPECT_EQ(Grid().CellSize(), smallest + QSize(64, 64));
    // The grid's own keys move the slider along.
    Focus(Grid());
    QTest::keyClick(&Grid(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(slider->value(), kThumbBox + 48);

    Start(Photos());
    EXPECT_EQ(Grid().ThumbBox(), kThumbBox + 48);
    EXPECT_EQ(FForm->findChild<QSlider *>(u"SlThumbSize"_s)->value(), kThumbBox + 48);
}
