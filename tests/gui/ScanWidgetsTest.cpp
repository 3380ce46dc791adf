// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QPalette>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTreeView>

#include "download/DownloadListModel.h"
#include "widgets/DialogFilter.h"
#include "gui/DownloadListView.h"
#include "gui/LastImageView.h"
#include "gui/SingleInstance.h"
#include "gui/UrlScanFrame.h"
#include "scan/UrlScan.h"
#include "util/EventWait.h"

using namespace Qt::Literals::StringLiterals;

TEST(DialogFilter, PairsBecomeNameFilters)
{
    EXPECT_EQ(DialogFilter(u"Textdateien|*.txt|Alle Dateien|*.*"_s), u"Textdateien (*.txt);;Alle Dateien (*)"_s);
    EXPECT_EQ(DialogFilter(u"Bilder|*.jpg;*.png"_s), u"Bilder (*.jpg *.png)"_s);
    EXPECT_EQ(DialogFilter(u"Text|*.txt|Kaputt"_s), u"Text (*.txt)"_s) << "a description without pattern is dropped";
    EXPECT_EQ(DialogFilter(QString()), u"*"_s);
}

TEST(PictureGeometry, FitAndProgressBar)
{
    EXPECT_EQ(FitPicture(QSize(300, 100), QRect(0, 0, 147, 101)), QRect(0, 26, 147, 49));
    EXPECT_EQ(FitPicture(QSize(10, 10), QRect(0, 0, 147, 101)), QRect(23, 0, 101, 101)) << "small pictures grow";
    EXPECT_TRUE(FitPicture(QSize(), QRect(0, 0, 10, 10)).isNull());

    const QRect cell(10, 20, 100, 20);
    const TProgressBarRects half = ProgressBarRects(cell, 50);
    EXPECT_EQ(half.Frame, QRect(12, 22, 96, 16));
    EXPECT_EQ(half.Fill, QRect(13, 23, 47, 14));
    EXPECT_TRUE(ProgressBarRects(cell, 0).Fill.isEmpty());
    EXPECT_TRUE(ProgressBarRects(cell, -1).Fill.isEmpty()) << "unknown length: empty bar";
    EXPECT_EQ(ProgressBarRects(cell, 100).Fill.width(), 94);
}

TEST(SingleInstance, ASecondStartHandsOverToTheFirst)
{
    QTemporaryDir dir;
    TSingleInstance first(dir.path());
    ASSERT_TRUE(first.Acquire());
    QSignalSpy shown(&first, &TSingleInstance::ShowRequested);

    TSingleInstance second(dir.path());
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(second.AskRunningToShow());
    EXPECT_TRUE(shown.wait(3000));

    // Nobody listening: the hand-over fails, so the caller can say why.
    QTemporaryDir empty;
    EXPECT_FALSE(TSingleInstance(empty.path()).AskRunningToShow());
}

TEST(UrlScanFrame, PopupDoubleClickAndErrorText)
{
    TFrUrlScan scan;
    TUrlScanFrame frame(scan);
    frame.resize(400, 300);
    frame.show();
    TLinkList links;
    TLinkRec *a = AddUniqueLink(&links, "http://host/a.html", 0);
    TLinkRec *b = AddUniqueLink(&links, "http://host/b.html", 0);
    scan.PageTree().AddRow(TPageTreeModel::kNoNode, *a);
    scan.PageTree().AddRow(a->Node, *b);
    scan.PageTree().Expand(a->Node);
    scan.PageTree().Select(b->Node);
    EXPECT_TRUE(frame.Tree()->isExpanded(scan.PageTree().IndexOf(a->Node)));
    EXPECT_EQ(frame.Tree()->currentIndex(), scan.PageTree().IndexOf(b->Node));

    QSignalSpy open(&frame, &TUrlScanFrame::OpenRequested);
    QSignalSpy exclude(&frame, &TUrlScanFrame::ExcludeRequested);
    QTest::keyClick(frame.Tree(), Qt::Key_Return);
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open.at(0).at(0).toInt(), b->Node);
    frame.ExcludeAction()->trigger();
    ASSERT_EQ(exclude.size(), 1);
    EXPECT_EQ(exclude.at(0).at(0).toInt(), b->Node);

    scan.PageTree().ShowTransientText(u"Error 500"_s);
    EXPECT_EQ(frame.TransientText(), u"Error 500"_s);
    scan.PageTree().Clear();
    EXPECT_TRUE(frame.TransientText().isEmpty());
}

TEST(DownloadListView, DoubleClickActsOnTheFirstSelectedRow)
{
    TDownloadQueue queue;
    queue.SetFastExts(";jpg;");
    TDownloadListView view(queue);
    view.resize(600, 200);
    view.show();
    for (const char *url : {"http://127.0.0.1:1/a.mp3", "http://127.0.0.1:1/b.mp3", "http://127.0.0.1:1/c.jpg"})
        queue.FrUrlScanNewImageLink(url, "http://127.0.0.1:1/", "Seite");
    ASSERT_EQ(view.model()->rowCount(), 3);

    view.selectionModel()->select(view.model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.selectionModel()->select(view.model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.VTListDblClick();
    EXPECT_EQ(queue.Record(1).State, dsImmediate);
    EXPECT_EQ(queue.Record(2).State, dsWaiting);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(queue.Record(1).State, dsWaiting) << "Enter toggles it back";
    queue.ClearFileList();
    EXPECT_EQ(view.model()->rowCount(), 0);
}

TEST(LastImageView, FadesWithoutBlockingAndKeepsOnlyTheLatest)
{
    TLastImageView view;
    view.resize(147, 101);
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage green = red, blue = red;
    green.fill(Qt::green);
    blue.fill(Qt::blue);
    view.SetPicture(red);
    view.FadeTo(green);
    EXPECT_TRUE(view.Fading());
    view.FadeTo(blue); // waits for the fade
    view.FadeTo(red);  // replaces the waiting one
    // Green ends, then red (not blue) fades in.
    EXPECT_TRUE(EventWait::Until([&] { return !view.Fading(); }, 3000));
    EXPECT_TRUE(EventWait::Until([&] { return !view.Fading(); }, 3000));
    EXPECT_EQ(view.grab().toImage().pixelColor(73, 50), QColor(Qt::red));
}

namespace {

// The colour of the top edge of `row`'s frame in what `view` shows now.
QColor RowFrameTop(QTreeView &view, int row)
{
    const QRect rect = view.visualRect(view.model()->index(row, 0));
    return view.viewport()->grab().toImage().pixelColor(rect.left() + 8, rect.top());
}

QPalette DarkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    return dark;
}

} // namespace

// Reached by a click or a shortcut as much as by Tab: the current row of the
// download list and of the page tree is framed while the list has the focus,
// in the highlight colour, or inside a selected row in its text colour.
TEST(FocusFrame, CurrentRowIsFramedWhileTheListHasTheFocus)
{
    TDownloadQueue queue;
    TDownloadListView downloads(queue);
    for (const char *url : {"http://127.0.0.1:1/a.mp3", "http://127.0.0.1:1/b.mp3", "http://127.0.0.1:1/c.mp3"})
        queue.FrUrlScanNewImageLink(url, "http://127.0.0.1:1/", "Seite");

    TFrUrlScan scan;
    TUrlScanFrame pages(scan);
    TLinkList links;
    for (const char *url : {"http://host/a.html", "http://host/b.html", "http://host/c.html"})
        scan.PageTree().AddRow(TPageTreeModel::kNoNode, *AddUniqueLink(&links, url, 0));

    const std::pair<const char *, QPalette> palettes[] = {{"light", QApplication::palette()}, {"dark", DarkPalette()}};
    for (QTreeView *view : {static_cast<QTreeView *>(&downloads), pages.Tree()}) {
        QWidget &window = *view->window();
        window.resize(600, 200);
        window.show();
        for (const auto &[name, palette] : palettes) {
            SCOPED_TRACE(name);
            window.setPalette(palette);
            view->selectionModel()->clearSelection();
            view->selectionModel()->setCurrentIndex(view->model()->index(1, 0), QItemSelectionModel::NoUpdate);
            QApplication::setActiveWindow(&window);
            view->setFocus();
            ASSERT_TRUE(EventWait::Until([&] { return QApplication::focusWidget() == view; }, 2000));
            QTest::keyClick(view, Qt::Key_Down); // the current row by keyboard, not selected by it here
            view->selectionModel()->clearSelection();
            EXPECT_EQ(RowFrameTop(*view, 2), palette.color(QPalette::Highlight));
            EXPECT_NE(RowFrameTop(*view, 1), palette.color(QPalette::Highlight));

            view->selectionModel()->select(view->model()->index(2, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
            EXPECT_EQ(RowFrameTop(*view, 2), palette.color(QPalette::HighlightedText));

            view->clearFocus();
            EXPECT_NE(RowFrameTop(*view, 2), palette.color(QPalette::HighlightedText)) << "no focus, no frame";
        }
        window.hide();
    }
}

// Downloaded files are decoded beside the window: LoadFile returns at once,
// and of loads that overlap only the latest picture shows.
TEST(LastImageView, DecodesOffTheWindowThreadAndShowsTheLatest)
{
    QTemporaryDir dir;
    const auto file = [&](const QString &name, Qt::GlobalColor colour) {
        QImage image(3000, 2000, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "JPEG"));
        return path;
    };
    const QString green = file(u"green.jpg"_s, Qt::green), blue = file(u"blue.jpg"_s, Qt::blue);
    TLastImageView view;
    view.resize(147, 101);
    view.LoadFile(dir.filePath(u"missing.jpg"_s));
    view.LoadFile(green);
    view.LoadFile(blue);
    EXPECT_FALSE(view.Fading()) << "nothing decoded yet on this thread";
    ASSERT_TRUE(EventWait::Until([&] { return view.Fading(); }, 10000));
    EXPECT_TRUE(EventWait::Until([&] { return !view.Fading(); }, 3000));
    // A late green would start fading now.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(view.Fading());
    const QColor shown = view.grab().toImage().pixelColor(73, 50);
    EXPECT_LT(shown.red() + shown.green(), 40);
    EXPECT_GT(shown.blue(), 220);
}
