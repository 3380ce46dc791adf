// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <memory>

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QImage>
#include <QMenu>
#include <QSlider>
#include <QTemporaryDir>
#include <QUrl>

#include "GalleryFixture.h"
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
        {u"MenPopSortName", soFileName, true},
        {u"MenPopSortName", soFileName, false},
    };
    for (const auto &s : steps) {
        QAction &item = Item(QString::fromUtf16(s.click));
        item.trigger();
        EXPECT_EQ(item.isChecked(), s.checked) << item.objectName().toStdString();
        EXPECT_EQ(Grid().SortOrder(), s.order) << item.objectName().toStdString();
        const int checkedItems = Item(u"MenPopSortName"_s).isChecked() + Item(u"MenPopSortDate"_s).isChecked() +
                                 Item(u"MenPopSortFileSize"_s).isChecked();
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

TEST_F(GalleryPage, DoubleClickShowsPicturesFullScreenAndOpensOtherFiles)
{
    Start(Photos());
    FPrompter.ClearCalls();
    Grid().ClearSelection();
    QTest::keyClick(&Grid(), Qt::Key_Return);
    EXPECT_EQ(Viewer().FullScreenWindow(), nullptr) << "no current entry";

    Grid().SelectOnly(Grid().IndexOfFile(u"d.mp3"_s));
    QTest::keyClick(&Grid(), Qt::Key_Return);
    EXPECT_EQ(Viewer().FullScreenWindow(), nullptr);
    ASSERT_EQ(FPrompter.Calls().size(), 1u);
    EXPECT_EQ(FPrompter.Calls().front().kind, TScriptedPrompter::Call::Kind::OpenUrl);
    EXPECT_EQ(QUrl(FPrompter.Calls().front().text).toLocalFile(), Photos() + u"/d.mp3"_s);

    Grid().SelectOnly(Grid().IndexOfFile(u"b.jpg"_s));
    QTest::keyClick(&Grid(), Qt::Key_Return);
    ASSERT_NE(Viewer().FullScreenWindow(), nullptr);
    EXPECT_EQ(FPrompter.Calls().size(), 1u);
    auto *full = Viewer().FullScreenWindow()->findChild<TFrViewer *>();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->ItemIndex(), Grid().IndexOfFile(u"b.jpg"_s));
    Viewer().FullScreenWindow()->close();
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
