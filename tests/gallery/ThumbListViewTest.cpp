// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include "gallery/ThumbListView.h"
#include "thumbs/HeifCodec.h"
#include "thumbs/DesktopThumbs.h"
#include "util/EventWait.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A folder of pictures made by the test.
class TSandbox
{
public:
    // The temporary folder and its pictures go when the sandbox leaves scope; an invalid folder
    // fails the test without stopping it.
    TSandbox() { EXPECT_TRUE(FDir.isValid()); }

    QString Path() const { return FDir.path(); }
    QString FilePath(const QString &name) const { return FDir.filePath(name); }
    // Writes a solid picture of the given size. QImage::save picks the format from the suffix, so
    // ".jpg" and ".png" give files of those types.
    QString Picture(const QString &name, int width, int height, QRgb colour = qRgb(200, 60, 20)) const
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = FilePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Names run p000.jpg, p001.jpg and on, zero-padded so name order equals creation order, and
    // each picture is one pixel wider than the one before.
    void Pictures(int count) const
    {
        for (int i = 0; i < count; ++i)
            Picture(u"p%1.jpg"_s.arg(i, 3, 10, QChar(u'0')), 40 + i, 30);
    }

private:
    QTemporaryDir FDir;
};

// A grid as the main window sets it up, shown, with the folder loaded and
// its scan finished.
struct TGrid {
    // The four text lines make cells 102 wide, so the default 400-pixel width holds three columns.
    explicit TGrid(QSize size = QSize(400, 300))
    {
        Grid.SetDisplayOptions(doFileName | doFileSize | doFileDate | doImageSize);
        Grid.resize(size);
        Grid.show();
    }
    void Open(const QString &folder)
    {
        Grid.OpenFolder(folder);
        // Waits up to 20 seconds for the scan; a failed ASSERT here ends only this helper, not the
        // calling test.
        ASSERT_TRUE(EventWait::Until([this] { return !Grid.List()->Scanning(); }, 20000));
    }
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < Grid.Count(); ++i)
            names << Grid.FileNameAt(i);
        return names;
    }
    // Gives the centre of a cell in viewport coordinates, where the mouse events are sent.
    QPoint Centre(int index) const { return Grid.CellRect(index).center(); }

    TThumbListView Grid;
};

TEST(ThumbListView, ShowsTheFolderAndAddsDownloads)
{
    TSandbox box;
    box.Picture(u"c.jpg"_s, 300, 200);
    box.Picture(u"a.jpg"_s, 100, 100);
    box.Picture(u"b.png"_s, 50, 80);
    // A text file in the folder must not be listed.
    QFile notes(box.FilePath(u"notes.txt"_s));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
    notes.close();

    TGrid g;
    g.Grid.SetSortOrder(soFileName);
    g.Open(box.Path());
    // The folder comes back with a trailing separator.
    EXPECT_EQ(g.Grid.Folder(), box.Path() + u'/');
    EXPECT_EQ(g.Names(), (QStringList{u"a.jpg"_s, u"b.png"_s, u"c.jpg"_s}));
    // The width matches the layout rule for these four lines.
    EXPECT_EQ(g.Grid.CellSize().width(), 102);
    EXPECT_EQ(g.Grid.ThumbAt(2)->PicWidth, 300);
    // Past the last entry the name is empty.
    EXPECT_EQ(g.Grid.FileNameAt(3), QString());
    // Names match without regard to case.
    EXPECT_EQ(g.Grid.IndexOfFile(u"B.PNG"_s), 1);
    EXPECT_EQ(g.Grid.IndexOfFile(u"x.jpg"_s), -1);
    // Opening a folder leaves no entry current.
    EXPECT_EQ(g.Grid.CurrentIndex(), -1);

    // A download arriving in the shown folder appears in its sorted place.
    QSignalSpy changes(&g.Grid, &TThumbListView::OnListChange);
    const QString ab = box.Picture(u"ab.jpg"_s, 120, 90);
    // "ab.jpg" sorts between a.jpg and b.png, so it lands at display index 1 and carries the
    // origin text passed with it.
    EXPECT_EQ(g.Grid.AddFile(ab, u"Page title"_s, 0, 0), 1);
    EXPECT_EQ(g.Grid.Count(), 4);
    EXPECT_EQ(g.Grid.ThumbAt(1)->Origin, u"Page title"_s);
    ASSERT_EQ(changes.size(), 1);
    // One notice of type tnNewFile arrives, with the new display index as its second argument.
    EXPECT_EQ(changes[0][0].value<TThumbNotifyType>(), tnNewFile);
    EXPECT_EQ(changes[0][1].toInt(), 1);
    // The 20 x 20 picture is refused against the 50 x 50 passed; the text file is refused too, and
    // neither changes the count.
    EXPECT_EQ(g.Grid.AddFile(box.Picture(u"tiny.jpg"_s, 20, 20), QString(), 50, 50), -1) << "below the minimum";
    EXPECT_EQ(g.Grid.AddFile(box.FilePath(u"notes.txt"_s), QString(), 0, 0), -1);
    EXPECT_EQ(g.Grid.Count(), 4);

    // Another order: the marks follow their entries, the current index keeps its number.
    g.Grid.SelectOnly(0); // a.jpg, 100 x 100
    // The current index stays 0 though b.png now sits there, while the mark moves with a.jpg from
    // 0 to 1.
    g.Grid.SetSortOrder(soPicSize);
    EXPECT_EQ(g.Names(), (QStringList{u"b.png"_s, u"a.jpg"_s, u"ab.jpg"_s, u"c.jpg"_s}));
    EXPECT_EQ(g.Grid.CurrentIndex(), 0);
    EXPECT_FALSE(g.Grid.IsSelected(0));
    EXPECT_TRUE(g.Grid.IsSelected(1));
    EXPECT_EQ(g.Grid.SelectedCount(), 1);
}

TEST(ThumbListView, WithoutShowAllFilesOnlyAddedFilesAreShown)
{
    TSandbox box;
    box.Picture(u"a.jpg"_s, 60, 40);
    box.Picture(u"b.jpg"_s, 60, 40);
    TGrid g;
    // With show-all off, scanned files stay listed but none is shown until added.
    g.Grid.SetShowAllFiles(false);
    g.Open(box.Path());
    EXPECT_EQ(g.Grid.Count(), 0);
    // Adding a file that is already listed shows it instead of listing it twice.
    EXPECT_EQ(g.Grid.AddFile(box.FilePath(u"b.jpg"_s), QString(), 0, 0), 0) << "a listed file gets the mark";
    EXPECT_EQ(g.Grid.AddFile(box.Picture(u"c.jpg"_s, 60, 40), QString(), 0, 0), 1);
    EXPECT_EQ(g.Names(), (QStringList{u"b.jpg"_s, u"c.jpg"_s}));
    g.Grid.SelectAll();
    // With both shown entries selected, deleting index 0 removes b.jpg and leaves c.jpg selected.
    // The list drops b.jpg's record but keeps a.jpg, so it holds 2.
    g.Grid.DeleteThumb(0);
    EXPECT_EQ(g.Names(), QStringList{u"c.jpg"_s});
    EXPECT_EQ(g.Grid.SelectedCount(), 1);
    EXPECT_EQ(g.Grid.List()->Count(), 2) << "a.jpg is still listed, only not shown";
}

TEST(ThumbListView, NameFilterNarrowsTheIndexesEveryCallerUses)
{
    TSandbox box;
    for (const QString &name : {u"cat1.jpg"_s, u"dog1.jpg"_s, u"cat2.jpg"_s, u"dog2.jpg"_s})
        box.Picture(name, 60, 40);
    TGrid g;
    g.Grid.SetSortOrder(soFileName);
    g.Open(box.Path());
    QSignalSpy counts(&g.Grid, &TThumbListView::OnCountChanged);
    // "DOG" matches "dog", and the count notice carries the shown and total counts, 2 of 4.
    g.Grid.SetNameFilter(u"DOG"_s);
    EXPECT_EQ(g.Names(), (QStringList{u"dog1.jpg"_s, u"dog2.jpg"_s}));
    ASSERT_EQ(counts.size(), 1);
    EXPECT_EQ(counts.front(), (QVariantList{2, 4}));
    // Lookups by name and by point both use the filtered indexes.
    EXPECT_EQ(g.Grid.IndexOfFile(u"dog2.jpg"_s), 1);
    EXPECT_EQ(g.Grid.IndexOfFile(u"cat2.jpg"_s), -1);
    EXPECT_EQ(g.Grid.IndexAt(g.Centre(1).x(), g.Centre(1).y()), 1);

    // A download joins at its shown place, or not at all when the filter hides it.
    EXPECT_EQ(g.Grid.AddFile(box.Picture(u"dog0.jpg"_s, 60, 40), QString(), 0, 0), 0);
    // dog0.jpg sorts first among the shown entries. cat0.jpg is listed and counted in the total
    // but hidden, so the call gives -1.
    EXPECT_EQ(g.Grid.AddFile(box.Picture(u"cat0.jpg"_s, 60, 40), QString(), 0, 0), -1);
    EXPECT_EQ(g.Grid.TotalCount(), 6);
    // Deleting by display index deletes the entry shown there.
    g.Grid.DeleteThumb(1);
    // In the filtered view index 1 is dog1.jpg, so that file goes and the list falls from 6 to 5.
    EXPECT_EQ(g.Names(), (QStringList{u"dog0.jpg"_s, u"dog2.jpg"_s}));
    EXPECT_EQ(g.Grid.List()->Count(), 5);

    // With only the added entries shown the filter narrows those.
    g.Grid.SetNameFilter(QString());
    g.Grid.SetShowAllFiles(false);
    // Only the two downloads were added, so only they remain with show-all off.
    ASSERT_EQ(g.Grid.Count(), 2) << "the two downloads";
    g.Grid.SetNameFilter(u"cat"_s);
    EXPECT_EQ(g.Names(), QStringList{u"cat0.jpg"_s});
    // Here the total counts the added entries, not the whole list.
    EXPECT_EQ(g.Grid.TotalCount(), 2);
    g.Grid.SetShowAllFiles(true);
    // Showing all again applies the filter to the full list.
    EXPECT_EQ(g.Names(), (QStringList{u"cat0.jpg"_s, u"cat1.jpg"_s, u"cat2.jpg"_s}));
}

TEST(ThumbListView, FileNamesArePlainText)
{
    TSandbox box;
    box.Picture(u"<i>x&amp;.jpg"_s, 60, 40);
    TGrid g;
    g.Open(box.Path());
    ASSERT_EQ(g.Grid.Count(), 1);
    // A tooltip event at the cell centre asks the grid for the entry's details.
    QHelpEvent help(QEvent::ToolTip, g.Centre(0), g.Grid.viewport()->mapToGlobal(g.Centre(0)));
    QApplication::sendEvent(g.Grid.viewport(), &help);
    // The angle brackets and ampersand appear escaped, so the name shows as written and not as
    // markup.
    EXPECT_TRUE(QToolTip::text().contains(u"&lt;i&gt;x&amp;amp;.jpg"_s)) << QToolTip::text().toStdString();
    QToolTip::hideText();
}

TEST(ThumbListView, ABrokenPictureSaysWhyInTheWindowsLanguage)
{
    TSandbox box;
    // An AVIF that declares 9000 x 9000 pixels, above the bound (the 32-bit
    // big-endian sides follow the "ispe" tag, its version and flags).
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray avif = EncodeHeif(small, true);
    // at points at the tag, so at + 8 skips the tag and its version and flags. Bytes 0..3 after
    // that are the width and 4..7 the height, each written as 00 00 23 28.
    const qsizetype at = avif.indexOf("ispe");
    ASSERT_GT(at, 0);
    for (int k = 0; k < 8; ++k)
        avif[at + 8 + k] = char(k % 4 == 2 ? 0x23 : k % 4 == 3 ? 0x28 : 0); // 0x2328 = 9000
    QFile file(box.FilePath(u"giant.avif"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(avif);
    file.close();

    TGrid g;
    g.Open(box.Path());
    ASSERT_EQ(g.Grid.Count(), 1);
    // The entry is kept but marked broken because of the declared size, though only 16 x 16 pixels
    // are encoded.
    ASSERT_TRUE(g.Grid.ThumbAt(0)->IsBroken());
    QHelpEvent help(QEvent::ToolTip, g.Centre(0), g.Grid.viewport()->mapToGlobal(g.Centre(0)));
    QApplication::sendEvent(g.Grid.viewport(), &help);
    // The reason is checked in German, so the test relies on the window running in that language.
    EXPECT_TRUE(QToolTip::text().contains(u"Bild zu groß"_s)) << QToolTip::text().toStdString();
    QToolTip::hideText();
}

TEST(ThumbListView, StaleCurrentIndexAfterDelete)
{
    TSandbox box;
    box.Pictures(4);
    TGrid g;
    g.Grid.SetSortOrder(soFileName);
    g.Open(box.Path());
    // SelectOnly makes 3 current, and SetSelected adds 1 without moving the current index.
    g.Grid.SelectOnly(3);
    g.Grid.SetSelected(1, true);
    ASSERT_EQ(g.Grid.SelectedCount(), 2);

    g.Grid.DeleteThumb(3);
    EXPECT_EQ(g.Grid.Count(), 3);
    // With 3 entries left, current index 3 is past the end.
    EXPECT_EQ(g.Grid.CurrentIndex(), 3) << "the current index keeps its number";
    EXPECT_EQ(g.Grid.SelectedCount(), 1);
    EXPECT_FALSE(g.Grid.IsSelected(3));
    ASSERT_NE(g.Grid.CurrentThumb(), nullptr);
    // CurrentThumb then falls back to the one entry still selected.
    EXPECT_EQ(g.Grid.CurrentThumb()->FileName, u"p001.jpg"_s) << "past the end: the one selected entry";
    EXPECT_FALSE(g.Grid.grab().isNull()) << "painting with a current index past the end";

    QSignalSpy changed(&g.Grid, &TThumbListView::OnThumbChange);
    // Left from 3 moves to 2, sends one notice and selects only the new current entry.
    QTest::keyClick(&g.Grid, Qt::Key_Left);
    EXPECT_EQ(g.Grid.CurrentIndex(), 2);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(g.Grid.SelectedCount(), 1);
    EXPECT_TRUE(g.Grid.IsSelected(2));

    // The record went with the entry; the file is still there, so the next
    // visit's scan lists it anew.
    g.Grid.DeleteThumb(0);
    // Closing empties the grid and clears the current index.
    g.Grid.CloseFolder();
    EXPECT_EQ(g.Grid.Count(), 0);
    EXPECT_EQ(g.Grid.CurrentIndex(), -1);
    g.Open(box.Path());
    // p000.jpg left the list but not the disk, so the fresh scan finds all four.
    EXPECT_EQ(g.Grid.Count(), 4);
}

TEST(ThumbListView, AListenerMayCloseTheFolderFromANotice)
{
    TSandbox box;
    box.Pictures(3);
    TGrid g;
    g.Open(box.Path());
    // The listener closes the folder inside the notice for a new or updated entry, while the grid
    // is still handling that entry.
    QObject::connect(&g.Grid, &TThumbListView::OnListChange, &g.Grid, [&g](TThumbNotifyType type, int) {
        if (type == tnNewFile || type == tnUpdateFile)
            g.Grid.CloseFolder();
    });
    // AddFile then gives -1, and the grid is left empty with no folder.
    EXPECT_EQ(g.Grid.AddFile(box.Picture(u"new.jpg"_s, 50, 50), QString(), 0, 0), -1);
    EXPECT_EQ(g.Grid.Count(), 0);
    EXPECT_TRUE(g.Grid.Folder().isEmpty());
    // The closed list is released through pending events, so they run before the folder opens
    // again.
    EventWait::ProcessPending(); // the closed list goes now

    g.Open(box.Path());
    g.Grid.SelectAll();
    g.Grid.setFocus();
    // With all entries selected F5 rebuilds them all; the wait ends once the grid is empty and no
    // rebuild runs.
    QTest::keyClick(&g.Grid, Qt::Key_F5); // the first rebuilt entry's notice closes the folder
    EXPECT_TRUE(EventWait::Until([&] { return g.Grid.Count() == 0 && !g.Grid.Rebuilding(); }, 20000));
    EventWait::ProcessPending();
}

TEST(ThumbListView, F5MakesThumbnailsAgainFromTheFiles)
{
    TSandbox box;
    box.Picture(u"a.jpg"_s, 200, 100, qRgb(250, 0, 0));
    box.Picture(u"b.jpg"_s, 200, 100, qRgb(250, 0, 0));
    box.Picture(u"c.jpg"_s, 200, 100, qRgb(250, 0, 0));
    TGrid g;
    g.Grid.SetSortOrder(soFileName);
    g.Open(box.Path());
    // After the grid has read the red pictures, the files on disk are replaced with blue portrait
    // ones.
    for (const QString &name : {u"a.jpg"_s, u"b.jpg"_s, u"c.jpg"_s})
        box.Picture(name, 100, 160, qRgb(0, 0, 250));
    // Checks the centre pixel of the entry's loaded picture for strong blue.
    auto blue = [&g](int index) {
        const QImage picture = g.Grid.LoadedThumbAt(index)->Image;
        return qBlue(picture.pixel(picture.width() / 2, picture.height() / 2)) > 200;
    };

    QSignalSpy finished(&g.Grid, &TThumbListView::OnRebuildFinished);
    QSignalSpy progress(&g.Grid, &TThumbListView::OnRebuildProgress);
    // F5 with one entry selected rebuilds only that one.
    g.Grid.SelectOnly(1);
    g.Grid.setFocus();
    QTest::keyClick(&g.Grid, Qt::Key_F5);
    // Right after the key the rebuild is still running, so its end is awaited through the signal.
    EXPECT_TRUE(g.Grid.Rebuilding()) << "made off this thread";
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(finished.at(0).at(0).toBool(), false);
    EXPECT_EQ(g.Grid.ThumbAt(1)->PicWidth, 100);
    EXPECT_TRUE(blue(1));
    EXPECT_EQ(g.Grid.ThumbAt(0)->PicWidth, 200) << "only the current entry";

    g.Grid.SelectAll();
    progress.clear();
    QTest::keyClick(&g.Grid, Qt::Key_F5);
    ASSERT_TRUE(finished.wait(20000));
    // With all three selected there is one progress notice per entry, the last carrying 3 of 3.
    ASSERT_EQ(progress.size(), 3);
    EXPECT_EQ(progress.last().at(0).toInt(), 3);
    EXPECT_EQ(progress.last().at(1).toInt(), 3);
    EXPECT_EQ(g.Grid.ThumbAt(0)->PicHeight, 160);
    EXPECT_EQ(g.Grid.ThumbAt(2)->PicHeight, 160);
    EXPECT_TRUE(blue(0));
    EXPECT_TRUE(blue(2));
}

TEST(ThumbListView, PicturesScrolledOutOfViewAreReleased)
{
    TSandbox box;
    box.Pictures(60);
    // Runs with SetVirtualAdd off and on; only with it off are pictures of scrolled-away cells
    // released.
    for (const bool keep : {false, true}) {
        TGrid g(QSize(340, 400));
        g.Grid.SetVirtualAdd(keep);
        g.Grid.SetSortOrder(soFileName);
        g.Open(box.Path());
        // Again, from the cache: no fresh pictures of the first read.
        g.Grid.CloseFolder();
        g.Open(box.Path());
        g.Grid.verticalScrollBar()->setValue(0);
        g.Grid.viewport()->repaint();
        // Painting the top rows makes their cells read their pictures.
        EXPECT_TRUE(EventWait::Until([&] { return !g.Grid.ThumbAt(0)->Image.isNull(); }, 5000))
            << "painted cells read their pictures";
        if (!keep) {
            EXPECT_TRUE(g.Grid.ThumbAt(59)->Image.isNull());
        }

        g.Grid.verticalScrollBar()->setValue(g.Grid.verticalScrollBar()->maximum());
        g.Grid.viewport()->repaint();
        EXPECT_TRUE(EventWait::Until([&] { return !g.Grid.ThumbAt(59)->Image.isNull(); }, 5000));
        // After scrolling to the bottom, entry 0's picture is gone with the flag off and kept with
        // it on.
        EXPECT_EQ(g.Grid.ThumbAt(0)->Image.isNull(), !keep) << "VirtualAdd " << keep;
        int loaded = 0;
        for (int i = 0; i < g.Grid.Count(); ++i)
            loaded += g.Grid.ThumbAt(i)->Image.isNull() ? 0 : 1;
        if (!keep) {
            // 340 pixels hold 3 columns of 102, and 400 pixels hold under three rows of 154, so
            // twelve allows four rows of three.
            EXPECT_LE(loaded, 3 * 4) << "about one screen of pictures in memory";
        }
    }
}

// The view keeps its top row while entries arrive: from the first read, from
// outside the program and from downloads, with or without the focus.
TEST(ThumbListView, TopRowStaysWhileEntriesArrive)
{
    TSandbox box;
    box.Pictures(30);
    // Keeps names unique over both rounds, since the second round opens a folder that already
    // holds the first round's files; hence the count is at least 30, not exactly 30.
    int extra = 0;
    for (const bool focused : {false, true}) {
        SCOPED_TRACE(focused);
        QWidget window;
        // Both widgets are children of the window, so they go with it at the end of each round.
        auto *edit = new QLineEdit(&window);
        auto *grid = new TThumbListView(&window);
        grid->setGeometry(0, 30, 340, 200);
        window.resize(340, 230);
        window.show();
        // In one round the grid has the focus and in the other the line edit.
        if (focused)
            grid->setFocus();
        else
            edit->setFocus();
        grid->OpenFolder(box.Path());
        ASSERT_TRUE(EventWait::Until([grid] { return !grid->List()->Scanning(); }, 20000));
        const int count = grid->Count();
        ASSERT_GE(count, 30);
        EXPECT_EQ(grid->TopRow(), 0) << "the first read does not scroll";

        // Page Down moves the top row off 0, so any scroll caused by the arrivals would show.
        QTest::keyClick(grid, Qt::Key_PageDown);
        const int top = grid->TopRow();
        ASSERT_GT(top, 0);
        // Six files appear from outside and one is queued as a download, and all seven must arrive
        // with the top row unchanged.
        for (int i = 0; i < 6; ++i)
            box.Picture(u"new%1.jpg"_s.arg(extra++), 50, 50);
        const QString download = box.Picture(u"dl%1.jpg"_s.arg(extra++), 50, 50);
        grid->QueueFile(download, u"page"_s);
        ASSERT_TRUE(EventWait::Until([&] { return grid->Count() == count + 7; }, 20000));
        EXPECT_EQ(grid->TopRow(), top);
    }
}

// Painting reads nothing from the cache: the missing pictures of the visible
// cells are read after the paint (a blank cell meanwhile), and a fresh
// thumbnail is painted from what the list handed over, never read back.
TEST(ThumbListView, PaintingReadsNoCacheAndFreshPicturesAreNotReadBack)
{
    // Counts a cell's pixels whose channels differ from the colour by less than 60 in sum; the
    // colour counts as shown when more than 400 do.
    const auto shows = [](const QImage &shot, const QRect &cell, QColor colour) {
        int n = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                n += qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue()) <
                     60;
            }
        return n > 400;
    };
    TSandbox box;
    box.Picture(u"a.jpg"_s, 100, 100, qRgb(220, 20, 20));
    TGrid g;
    g.Open(box.Path());
    ASSERT_EQ(g.Grid.Count(), 1);
    // Again, from the cache: the picture is not in memory.
    g.Grid.CloseFolder();
    g.Grid.OpenFolder(box.Path());
    // Reopening from the cache leaves the picture out of memory.
    ASSERT_TRUE(g.Grid.ThumbAt(0)->Image.isNull());
    // grab paints the viewport; afterwards the picture is still not in memory and the cell shows
    // no red, so the paint read nothing.
    const QImage blank = g.Grid.viewport()->grab().toImage();
    EXPECT_TRUE(g.Grid.ThumbAt(0)->Image.isNull()) << "read inside the paint";
    EXPECT_FALSE(shows(blank, g.Grid.CellRect(0), QColor(220, 20, 20)));
    // The read comes after the paint, and once it lands a second shot shows red.
    ASSERT_TRUE(EventWait::Until([&] { return !g.Grid.ThumbAt(0)->Image.isNull(); }, 5000));
    EXPECT_TRUE(shows(g.Grid.viewport()->grab().toImage(), g.Grid.CellRect(0), QColor(220, 20, 20)));

    g.Grid.QueueFile(box.Picture(u"b.jpg"_s, 100, 100, qRgb(20, 20, 220)), QString());
    ASSERT_TRUE(EventWait::Until([&] { return g.Grid.Count() == 2; }, 20000));
    // The condition is never true, so this only runs events for 50 ms.
    EventWait::Until([] { return false; }, 50);
    const int b = g.Grid.IndexOfFile(u"b.jpg"_s);
    // The new cell shows blue while the entry's Image stays null, which holds only if the picture
    // was not read back from the cache.
    EXPECT_TRUE(shows(g.Grid.viewport()->grab().toImage(), g.Grid.CellRect(b), QColor(20, 20, 220)));
    EXPECT_TRUE(g.Grid.ThumbAt(b)->Image.isNull()) << "the fresh picture was read back from the cache";
}

// Files that vanish from outside leave the grid.
TEST(ThumbListView, FilesDeletedFromOutsideLeave)
{
    TSandbox box;
    box.Pictures(3);
    TGrid g;
    g.Open(box.Path());
    ASSERT_EQ(g.Grid.Count(), 3);
    // Removing a file from outside must take its entry away within 20 seconds.
    ASSERT_TRUE(QFile::remove(box.FilePath(u"p001.jpg"_s)));
    ASSERT_TRUE(EventWait::Until([&] { return g.Grid.Count() == 2; }, 20000));
    QStringList names = g.Names();
    // The names are sorted because this test sets no sort order.
    names.sort();
    EXPECT_EQ(names, (QStringList{u"p000.jpg"_s, u"p002.jpg"_s}));
}

// Screen readers see the grid as a list with one item per cell.
TEST(ThumbListView, AccessibleCellsWithNamesAndStates)
{
    TSandbox box;
    box.Pictures(3);
    TGrid g;
    g.Open(box.Path());
    ASSERT_EQ(g.Grid.Count(), 3);
    // The grid needs the focus for a cell to report the focused state.
    g.Grid.activateWindow();
    g.Grid.setFocus();
    ASSERT_TRUE(EventWait::Until([&] { return g.Grid.hasFocus(); }, 2000));

    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&g.Grid);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface *cell = list->child(i);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->role(), QAccessible::ListItem);
        EXPECT_EQ(cell->text(QAccessible::Name), g.Grid.FileNameAt(i));
        EXPECT_EQ(cell->parent(), list);
        EXPECT_EQ(list->indexOfChild(cell), i);
        const QRect rect = cell->rect();
        // The cell's screen rectangle leads back to the same cell.
        EXPECT_EQ(list->childAt(rect.center().x(), rect.center().y()), cell);
    }

    // A click on 1 and a Ctrl-click on 2 select both and make 2 current, and only 2 reports the
    // focus.
    QTest::mouseClick(g.Grid.viewport(), Qt::LeftButton, {}, g.Centre(1));
    QTest::mouseClick(g.Grid.viewport(), Qt::LeftButton, Qt::ControlModifier, g.Centre(2));
    const struct {
        int index;
        bool selected;
        bool focused;
    } states[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    for (const auto &s : states) {
        SCOPED_TRACE(s.index);
        const QAccessible::State state = list->child(s.index)->state();
        EXPECT_TRUE(state.selectable);
        EXPECT_EQ(bool(state.selected), s.selected);
        EXPECT_EQ(bool(state.focused), s.focused);
    }
    EXPECT_EQ(list->focusChild(), list->child(2));

    // Cells stand for places: after a delete they name what is there now.
    const QString second = g.Grid.FileNameAt(1);
    // After entry 0 goes there are two cells, index 2 gives nothing, and cell 0 names the file
    // that was second.
    g.Grid.DeleteThumb(0);
    EXPECT_EQ(list->childCount(), 2);
    EXPECT_EQ(list->child(2), nullptr);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), second);
}

TEST(ThumbListView, CustomOrderMoveIsKept)
{
    TSandbox box;
    box.Pictures(5);
    TGrid g;
    g.Grid.SetAllowCustomSort(true);
    g.Open(box.Path());
    const QStringList before = g.Names();
    ASSERT_EQ(before.size(), 5);
    // Dropping 0 and 2 at gap 4 moves them as a block, in order, in front of old entry 4, giving
    // 1, 3, 0, 2, 4, and the marks follow to 2 and 3.
    g.Grid.SetSelected(0, true);
    g.Grid.SetSelected(2, true);
    g.Grid.MoveSelected(4);
    const QStringList after{before[1], before[3], before[0], before[2], before[4]};
    EXPECT_EQ(g.Names(), after);
    EXPECT_TRUE(g.Grid.IsSelected(2));
    EXPECT_TRUE(g.Grid.IsSelected(3));

    g.Grid.CloseFolder();
    g.Open(box.Path());
    // Reopening keeps that order.
    EXPECT_EQ(g.Names(), after) << "the custom order was written to the cache";

    g.Grid.SetSortOrder(soFileName);
    g.Grid.SelectOnly(0);
    // Under file-name order the move does nothing.
    g.Grid.MoveSelected(5);
    EXPECT_EQ(g.Grid.FileNameAt(0), u"p000.jpg"_s) << "only the custom order can be rearranged";
}

// The widget as a user drives it: clicks, modifier clicks, keys.
TEST(ThumbListView, MouseAndKeyboard)
{
    TSandbox box;
    box.Pictures(7);
    // 400 pixels hold 3 columns of 102, so 7 entries make 3 rows, and the last row holds only
    // entry 6.
    TGrid g(QSize(400, 600));
    g.Grid.SetSortOrder(soFileName);
    g.Open(box.Path());
    ASSERT_EQ(g.Grid.Columns(), 3);
    QWidget *view = g.Grid.viewport();
    QSignalSpy changed(&g.Grid, &TThumbListView::OnThumbChange);
    QSignalSpy doubleClicked(&g.Grid, &TThumbListView::OnDblClick);
    QSignalSpy deleteKey(&g.Grid, &TThumbListView::OnDelKeyPressed);
    auto selection = [&g] {
        QString s;
        for (int i = 0; i < g.Grid.Count(); ++i)
            s += g.Grid.IsSelected(i) ? u'x' : u'.';
        return s;
    };

    // A click makes 2 current, selects only it, sends one change notice and gives the grid the
    // focus.
    QTest::mouseClick(view, Qt::LeftButton, {}, g.Centre(2));
    EXPECT_EQ(g.Grid.CurrentIndex(), 2);
    EXPECT_EQ(selection(), u"..x...."_s);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(g.Grid.hasFocus());
    // Ctrl-click adds 4, and Shift-click then selects the run from the anchor at 2 to 5.
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, g.Centre(4));
    EXPECT_EQ(selection(), u"..x.x.."_s);
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, g.Centre(5));
    EXPECT_EQ(selection(), u"..xxxx."_s) << "from the anchor 2";

    // Pressing on one of several keeps them for a drag; a small wobble
    // counts as one, so the release leaves them.
    QTest::mousePress(view, Qt::LeftButton, {}, g.Centre(3));
    // A press on 3, a 2-pixel move and a release leave all four selected.
    QTest::mouseMove(view, g.Centre(3) + QPoint(2, 0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, g.Centre(3) + QPoint(2, 0));
    EXPECT_EQ(selection(), u"..xxxx."_s);
    // A click without movement on a selected entry keeps only that one.
    QTest::mouseClick(view, Qt::LeftButton, {}, g.Centre(3));
    EXPECT_EQ(selection(), u"...x..."_s) << "a plain click reduces them on release";

    // The blank strip right of the last column hits no cell.
    const QPoint strip(3 * g.Grid.CellSize().width() + 3, g.Centre(0).y());
    ASSERT_LT(strip.x(), view->width());
    QTest::mouseClick(view, Qt::LeftButton, {}, strip);
    EXPECT_EQ(selection(), u"......."_s);
    EXPECT_EQ(g.Grid.CurrentIndex(), -1);

    // Down with no current entry goes to 0, then Right goes to 1 and Down to 4.
    QTest::keyClick(&g.Grid, Qt::Key_Down);
    EXPECT_EQ(g.Grid.CurrentIndex(), 0) << "no current entry: Down starts at the first";
    QTest::keyClick(&g.Grid, Qt::Key_Right);
    QTest::keyClick(&g.Grid, Qt::Key_Down);
    EXPECT_EQ(g.Grid.CurrentIndex(), 4);
    // Below 4 would be index 7, past the last entry 6, so the current entry stays.
    QTest::keyClick(&g.Grid, Qt::Key_Down);
    EXPECT_EQ(g.Grid.CurrentIndex(), 4) << "no cell below";
    // Shift+Left from 4 selects 3 and 4, and Shift+End then selects 4 to 6, so the anchor stayed
    // at 4.
    QTest::keyClick(&g.Grid, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(selection(), u"...xx.."_s);
    QTest::keyClick(&g.Grid, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(selection(), u"....xxx"_s);
    QTest::keyClick(&g.Grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(g.Grid.SelectedCount(), 7);
    // Return counts as a double click, and Delete sends its own notice.
    QTest::keyClick(&g.Grid, Qt::Key_Return);
    QTest::keyClick(&g.Grid, Qt::Key_Delete);
    EXPECT_EQ(doubleClicked.size(), 1);
    EXPECT_EQ(deleteKey.size(), 1);
    // A double click on 1 sends the second notice and makes 1 current.
    QTest::mouseDClick(view, Qt::LeftButton, {}, g.Centre(1));
    EXPECT_EQ(doubleClicked.size(), 2);
    EXPECT_EQ(g.Grid.CurrentIndex(), 1);

    // Check boxes toggle where the style draws them.
    g.Grid.SetShowCheckboxes(true);
    // The box place comes from the painting's geometry helpers and the style's indicator size, so
    // the click lands where the box is drawn.
    const QRect inner = CellFrame(g.Grid.CellRect(6), tsRaised).Inner;
    const QSize boxSize(g.Grid.style()->pixelMetric(QStyle::PM_IndicatorWidth),
                        g.Grid.style()->pixelMetric(QStyle::PM_IndicatorHeight));
    QTest::mouseClick(view, Qt::LeftButton, {}, CheckBoxRect(inner, boxSize).center());
    EXPECT_TRUE(g.Grid.ThumbAt(6)->Checked);
    EXPECT_EQ(g.Grid.CheckedCount(), 1);

    QSignalSpy popup(&g.Grid, &TThumbListView::OnPopup);
    // A keyboard menu has no mouse position, so the popup notice gets the global centre of cell 6,
    // the last one clicked.
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), view->mapToGlobal(QPoint()));
    QApplication::sendEvent(view, &menu);
    ASSERT_EQ(popup.size(), 1);
    EXPECT_EQ(popup[0][0].toPoint(), view->mapToGlobal(g.Centre(6)));
}

TEST(ThumbListView, CtrlWheelAndKeysSizeTheCellsFromTheDesktopCache)
{
    TSandbox box;
    box.Picture(u"a.jpg"_s, 800, 600, qRgb(20, 160, 60));
    box.Picture(u"b.jpg"_s, 600, 800, qRgb(20, 160, 60));
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    TGrid g(QSize(1200, 700));
    // The store points at a thumbnail tree inside a temporary folder, under the given name.
    g.Grid.SetDesktopThumbStore(TDesktopThumbStore(cache.filePath(u"thumbnails"_s), u"lumigrab-test"_s));
    g.Grid.SetSortOrder(soFileName);
    g.Open(box.Path());
    QWidget *view = g.Grid.viewport();
    QSignalSpy sizes(&g.Grid, &TThumbListView::OnThumbBoxChanged);
    const QSize smallest = g.Grid.CellSize();
    // Sends a vertical wheel turn of the given delta at viewport point 20, 20, where 120 is one
    // notch.
    const auto wheel = [view](int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(20, 20), view->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    };

    // One Ctrl notch grows the box by 16 and the cell by 16 both ways, and two half notches add up
    // to one.
    wheel(120, Qt::ControlModifier);
    EXPECT_EQ(g.Grid.ThumbBox(), kThumbBox + 16);
    EXPECT_EQ(g.Grid.CellSize(), smallest + QSize(16, 16));
    wheel(60, Qt::ControlModifier);
    EXPECT_EQ(g.Grid.ThumbBox(), kThumbBox + 16) << "half a notch waits for the other half";
    wheel(60, Qt::ControlModifier);
    EXPECT_EQ(g.Grid.ThumbBox(), kThumbBox + 32);
    wheel(-120, {});
    EXPECT_EQ(g.Grid.ThumbBox(), kThumbBox + 32) << "without Ctrl the wheel scrolls";
    QTest::keyClick(&g.Grid, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(g.Grid.ThumbBox(), kThumbBox + 16);
    QTest::keyClick(&g.Grid, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(g.Grid.ThumbBox(), kThumbBox + 32);
    // Forty notches run past the limit, so the box stops at kMaxThumbBox and the cell has grown by
    // the same amount.
    for (int i = 0; i < 40; ++i)
        wheel(120, Qt::ControlModifier);
    EXPECT_EQ(g.Grid.ThumbBox(), kMaxThumbBox);
    EXPECT_EQ(g.Grid.CellSize(), smallest + QSize(kMaxThumbBox - kThumbBox, kMaxThumbBox - kThumbBox));
    EXPECT_EQ(sizes.last().at(0).toInt(), kMaxThumbBox);

    // The cells in view get their pictures at the new size from the
    // desktop's cache, where they are made on the worker pool.
    const QDir large(cache.filePath(u"thumbnails/x-large"_s));
    // At the largest size the two pictures are written into the store's x-large folder before they
    // are painted.
    ASSERT_TRUE(EventWait::Until([&] { return large.entryList(QDir::Files).size() == 2; }, 20000));
    ASSERT_TRUE(EventWait::Until(
        [&] {
            const QImage shot = view->grab().toImage();
            const QRect cell = g.Grid.CellRect(0);
            // Near the bottom of the 512-pixel box: only the large picture
            // (512 x 384) reaches there.
            const QColor c = shot.pixelColor(cell.center().x(), cell.top() + kCellMargin + 380);
            return std::abs(c.red() - 20) < 30 && std::abs(c.green() - 160) < 30 && std::abs(c.blue() - 60) < 30;
        },
        20000));

    // Forty Ctrl+Minus presses bring the box back to kThumbBox and the cell to its first size.
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(&g.Grid, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(g.Grid.ThumbBox(), kThumbBox);
    EXPECT_EQ(g.Grid.CellSize(), smallest);
}

} // namespace
