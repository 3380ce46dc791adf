// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include <QImage>
#include <QMimeData>
#include <QProgressBar>
#include <QSignalSpy>
#include <QUrl>

#include "support/ScriptedPrompter.h"
#include "util/FileSandbox.h"
#include "app/SettingsStore.h"
#include "gallery/ThumbDrag.h"
#include "gallery/ThumbListView.h"
#include "widgets/FolderTree.h"
#include "gui/GalleryPage.h"
#include "gui/LgsMain.h"
#include "RunObjects.h"
#include "thumbs/ThumbCache.h"
#include "util/EventWait.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWaitMs = 20000;

// The main window showing a folder "photos" of three pictures and a sound
// file, with a folder "other" beside it as the usual target.
class GalleryMove : public TFileSandbox
{
protected:
    void SetUp() override
    {
        TFileSandbox::SetUp();
        FOldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(Path(u"home"_s)));
        ASSERT_TRUE(QDir().mkpath(Path(u"home/Pictures"_s)));
        ASSERT_TRUE(QDir().mkpath(Path(u"other"_s)));
    }

    void TearDown() override
    {
        FForm.reset();
        qputenv("HOME", FOldHome);
        TFileSandbox::TearDown();
    }

    void Pictures(const QString &folder)
    {
        ASSERT_TRUE(QDir().mkpath(Path(folder)));
        const std::pair<QString, int> pictures[] = {{u"a.jpg"_s, 40}, {u"b.jpg"_s, 60}, {u"c.png"_s, 30}};
        for (const auto &[name, width] : pictures) {
            QImage image(width, 40, QImage::Format_RGB32);
            image.fill(qRgb(40, 120, 200));
            ASSERT_TRUE(image.save(Path(folder + u'/' + name)));
        }
        Put(folder + u"/d.mp3"_s, "ID3");
    }

    // The window with the grid on `folder`, its scan done, and `selected` selected.
    void Start(const QString &folder, const QStringList &selected)
    {
        FStore = std::make_unique<TSettingsStore>(Path(u"settings.ini"_s));
        FStore->WriteString(u"General"_s, u"LastDir"_s, Path(folder));
        FForm.reset();
        FRun = std::make_unique<TRunObjects>(FPrompter);
        FForm = std::make_unique<TMainForm>(*FStore, FRun->Run, FRun->Scan, FRun->Queue, FPrompter);
        Grid().resize(400, 300);
        ASSERT_EQ(Grid().Folder(), Path(folder) + u'/');
        ASSERT_TRUE(EventWait::Until([this] { return !Grid().List()->Scanning(); }, kWaitMs));
        ASSERT_EQ(GridNames(), (QStringList{u"a.jpg"_s, u"b.jpg"_s, u"c.png"_s, u"d.mp3"_s}));
        for (const QString &name : selected)
            Grid().SetSelected(Grid().IndexOfFile(name), true);
    }

    // Moves the selection as a drop onto the tree's `folder` does, and waits for the move's end.
    void MoveTo(const QString &folder)
    {
        Page().MoveSelectionTo(folder);
        ASSERT_TRUE(EventWait::Until([this] { return !Page().Moving(); }, kWaitMs));
    }

    TThumbListView &Grid() const { return *FForm->findChild<TThumbListView *>(u"ThumbView"_s); }
    TGalleryPage &Page() const { return *FForm->findChild<TGalleryPage *>(u"TabGallery"_s); }
    QProgressBar &Progress() const { return *FForm->findChild<QProgressBar *>(u"ProgressBar"_s); }
    QStringList GridNames() const
    {
        QStringList names;
        for (int i = 0; i < Grid().Count(); ++i)
            names << Grid().FileNameAt(i);
        return names;
    }

    // The names in the folder's cache file, " -" after those that have no
    // thumbnail stored.
    static QStringList Cached(const QString &folder)
    {
        TThumbCache cache;
        TThumbCache::TFillResult fill = cache.Fill(folder + u'/', nullptr, [](const TThumb &) { return true; });
        QStringList names;
        for (const auto &thumb : fill.Entries)
            names << thumb->FileName + (cache.StoredImage(*thumb, thumb->RecordNo).isNull() ? u" -"_s : QString());
        cache.Close(false);
        names.sort();
        return names;
    }

    QStringList Messages() const
    {
        QStringList texts;
        for (const auto &call : FPrompter.Calls())
            texts << call.text;
        return texts;
    }

    QByteArray FOldHome;
    std::unique_ptr<TSettingsStore> FStore;
    TScriptedPrompter FPrompter;
    std::unique_ptr<TRunObjects> FRun;
    std::unique_ptr<TMainForm> FForm;
};

TEST_F(GalleryMove, DragOverTakesOnlyTheGridsOwnDragsOntoOtherFolders)
{
    Pictures(u"photos"_s);
    Start(u"photos"_s, {u"a.jpg"_s});
    const auto ours = ThumbDragData({Path(u"photos/a.jpg"_s)}, false);
    const auto ourUris = ThumbDragData({Path(u"photos/a.jpg"_s)}, true);
    QMimeData text;
    text.setText(Path(u"photos/a.jpg"_s));
    QMimeData uris;
    uris.setUrls({QUrl::fromLocalFile(Path(u"photos/a.jpg"_s))});
    ASSERT_TRUE(QFile::link(Path(u"photos"_s), Path(u"link"_s)));
    const QObject *grid = &Grid();
    const struct {
        const char *label;
        const QMimeData *data;
        const QObject *source;
        QString folder;
        bool accepted;
    } cases[] = {
        {"our drag onto another folder", ours.get(), grid, Path(u"other"_s), true},
        {"also offered to other programs", ourUris.get(), grid, Path(u"other"_s), true},
        {"anywhere in the tree", ours.get(), grid, QString(), true},
        {"onto the grid's folder", ours.get(), grid, Path(u"photos"_s), false},
        {"onto it by another path", ours.get(), grid, Path(u"link"_s), false},
        {"our type from elsewhere", ours.get(), nullptr, Path(u"other"_s), false},
        {"plain text", &text, grid, Path(u"other"_s), false},
        {"a uri list", &uris, grid, Path(u"other"_s), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Page().AcceptsDrop(*c.data, c.source, c.folder), c.accepted) << c.label;
}

TEST_F(GalleryMove, MovesOntoAnotherFolderWithTheirThumbnailsAndNeverReplaces)
{
    Pictures(u"photos"_s);
    Put(u"other/c.png"_s, "theirs");
    Start(u"photos"_s, {u"a.jpg"_s, u"c.png"_s, u"d.mp3"_s});
    const QByteArray a = Read(Path(u"photos/a.jpg"_s));

    MoveTo(Path(u"other"_s));

    EXPECT_EQ(GridNames(), (QStringList{u"b.jpg"_s, u"c.png"_s}));
    EXPECT_EQ(Names(u"photos"_s), (QStringList{u"Thumbs.Lib"_s, u"b.jpg"_s, u"c.png"_s}));
    EXPECT_EQ(Names(u"other"_s), (QStringList{u"Thumbs.Lib"_s, u"a.jpg"_s, u"c.png"_s, u"d.mp3"_s}));
    EXPECT_EQ(Read(Path(u"other/a.jpg"_s)), a);
    EXPECT_EQ(Read(Path(u"other/c.png"_s)), "theirs") << "a file of that name is never replaced";
    EXPECT_EQ(Cached(Path(u"other"_s)), (QStringList{u"a.jpg"_s, u"d.mp3 -"_s}));
    EXPECT_TRUE(FPrompter.Calls().empty()) << "a name taken in the target is skipped without a message";
    EXPECT_TRUE(Progress().isHidden());
    EXPECT_EQ(Progress().value(), 0);

    // What is left behind shows when the folder is opened again, and the
    // moved entries no longer do.
    Grid().OpenFolder(Path(u"photos"_s));
    ASSERT_TRUE(EventWait::Until([this] { return !Grid().List()->Scanning(); }, kWaitMs));
    EXPECT_EQ(GridNames(), (QStringList{u"b.jpg"_s, u"c.png"_s}));
}

TEST_F(GalleryMove, NothingHappensOntoTheGridsFolderOrWithoutSelection)
{
    Pictures(u"photos"_s);
    ASSERT_TRUE(QFile::link(Path(u"photos"_s), Path(u"link"_s)));
    Start(u"photos"_s, {u"a.jpg"_s});
    MoveTo(Path(u"photos"_s));
    MoveTo(Path(u"link"_s) + u'/');
    Grid().UnselectAll();
    MoveTo(Path(u"other"_s));
    EXPECT_EQ(GridNames(), (QStringList{u"a.jpg"_s, u"b.jpg"_s, u"c.png"_s, u"d.mp3"_s}));
    EXPECT_EQ(Names(u"photos"_s), (QStringList{u"Thumbs.Lib"_s, u"a.jpg"_s, u"b.jpg"_s, u"c.png"_s, u"d.mp3"_s}));
    EXPECT_TRUE(Names(u"other"_s).isEmpty());
    EXPECT_TRUE(FPrompter.Calls().empty());
}

TEST_F(GalleryMove, AFailedMoveKeepsEverythingAndSaysWhy)
{
    const bool root = ::geteuid() == 0;
    Put(u"notafolder"_s, "x");
    ASSERT_TRUE(QDir().mkpath(Path(u"ro"_s)));
    ASSERT_EQ(::chmod(QFile::encodeName(Path(u"ro"_s)).constData(), 0555), 0);
    const struct {
        QString target;
        bool run;
    } cases[] = {
        {u"notafolder"_s, true}, {u"ro"_s, !root}, // root writes into read-only folders
    };
    for (const auto &c : cases) {
        if (!c.run)
            continue;
        SCOPED_TRACE(c.target.toStdString());
        QDir(Path(u"photos"_s)).removeRecursively();
        Pictures(u"photos"_s);
        FPrompter.ClearCalls();
        Start(u"photos"_s, {u"a.jpg"_s, u"b.jpg"_s});
        MoveTo(Path(c.target));
        EXPECT_EQ(GridNames(), (QStringList{u"a.jpg"_s, u"b.jpg"_s, u"c.png"_s, u"d.mp3"_s}));
        EXPECT_TRUE(Grid().IsSelected(0) && Grid().IsSelected(1));
        EXPECT_EQ(Names(u"photos"_s), (QStringList{u"Thumbs.Lib"_s, u"a.jpg"_s, u"b.jpg"_s, u"c.png"_s, u"d.mp3"_s}));
        ASSERT_EQ(FPrompter.Calls().size(), 1u);
        const QString text = FPrompter.Calls().front().text;
        EXPECT_TRUE(text.startsWith(u"Nicht verschoben:"_s)) << text.toStdString();
        EXPECT_TRUE(text.contains(u"\nb.jpg: "_s) && text.contains(u"\na.jpg: "_s)) << text.toStdString();
        EXPECT_TRUE(Progress().isHidden());
        FForm.reset();
    }
    ::chmod(QFile::encodeName(Path(u"ro"_s)).constData(), 0755);
    EXPECT_EQ(Read(Path(u"notafolder"_s)), "x");
    EXPECT_TRUE(Names(u"ro"_s).isEmpty());
}

TEST_F(GalleryMove, MovesAcrossFileSystemsAndKeepsWhatCouldNotBeRemoved)
{
    if (!MountTmpfs(u"mnt"_s) || !MountTmpfs(u"ro"_s))
        GTEST_SKIP() << "needs root and tmpfs mounts";
    Pictures(u"photos"_s);
    Start(u"photos"_s, {u"a.jpg"_s, u"b.jpg"_s});
    MoveTo(Path(u"mnt"_s));
    EXPECT_EQ(GridNames(), (QStringList{u"c.png"_s, u"d.mp3"_s}));
    EXPECT_EQ(Names(u"mnt"_s), (QStringList{u"Thumbs.Lib"_s, u"a.jpg"_s, u"b.jpg"_s}));
    EXPECT_EQ(Cached(Path(u"mnt"_s)), (QStringList{u"a.jpg"_s, u"b.jpg"_s}));
    EXPECT_TRUE(FPrompter.Calls().empty());
    FForm.reset();

    // A source folder that cannot lose its files: copied, kept, and said so.
    Pictures(u"ro"_s);
    ASSERT_TRUE(RemountReadOnly(u"ro"_s));
    Start(u"ro"_s, {u"a.jpg"_s, u"c.png"_s});
    MoveTo(Path(u"other"_s));
    EXPECT_EQ(GridNames(), (QStringList{u"a.jpg"_s, u"b.jpg"_s, u"c.png"_s, u"d.mp3"_s}));
    EXPECT_EQ(Names(u"other"_s), (QStringList{u"Thumbs.Lib"_s, u"a.jpg"_s, u"c.png"_s}));
    EXPECT_EQ(Read(Path(u"other/a.jpg"_s)), Read(Path(u"ro/a.jpg"_s)));
    EXPECT_EQ(Cached(Path(u"other"_s)), (QStringList{u"a.jpg"_s, u"c.png"_s}));
    ASSERT_EQ(FPrompter.Calls().size(), 1u);
    EXPECT_EQ(FPrompter.Calls().front().text,
              u"Kopiert, aber nicht verschoben (hier ließ sich die Datei nicht entfernen):\nc.png\na.jpg"_s);
}

// The move runs on a thread of its own: the window goes on while it runs and
// shows its progress in the status bar; a second drop meanwhile is refused.
TEST_F(GalleryMove, RunsBesideTheWindowWithProgressInTheStatusBar)
{
    Pictures(u"photos"_s);
    Start(u"photos"_s, {u"a.jpg"_s, u"b.jpg"_s});
    QSignalSpy progress(&Page(), &TGalleryPage::Progress);
    Page().MoveSelectionTo(Path(u"other"_s));
    EXPECT_TRUE(Page().Moving()) << "the drop has returned before the files moved";
    EXPECT_FALSE(Progress().isHidden());
    Grid().SetSelected(Grid().IndexOfFile(u"c.png"_s), true);
    Page().MoveSelectionTo(Path(u"other2"_s));
    ASSERT_TRUE(EventWait::Until([this] { return !Page().Moving(); }, kWaitMs));

    EXPECT_EQ(GridNames(), (QStringList{u"c.png"_s, u"d.mp3"_s}));
    EXPECT_EQ(Names(u"other"_s), (QStringList{u"Thumbs.Lib"_s, u"a.jpg"_s, u"b.jpg"_s}));
    EXPECT_FALSE(QFileInfo::exists(Path(u"other2"_s)));
    QList<int> percents;
    for (const QList<QVariant> &signal : progress)
        percents << signal.at(0).toInt();
    ASSERT_GE(percents.size(), 3);
    EXPECT_EQ(percents.front(), 0);
    EXPECT_TRUE(percents.contains(100));
    EXPECT_EQ(percents.back(), -1);
    EXPECT_TRUE(Progress().isHidden());
}

} // namespace
