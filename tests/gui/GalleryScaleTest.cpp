// SPDX-License-Identifier: GPL-3.0-or-later
// The Gallery page on a screen of twice the pixel density (this executable
// runs with QT_SCALE_FACTOR=2).
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include "GalleryFixture.h"

using namespace Qt::Literals::StringLiterals;

namespace {

TEST_F(GalleryPage, AtScaleTwoSliderFilterBoxAndCellsStayWholeAndUsable)
{
    for (int i = 0; i < 12; ++i)
        Picture(u"p%1.png"_s.arg(i, 2, 10, QChar(u'0')), 64, 48);
    Start(Photos());
    FForm->resize(800, 600);
    Focus(Grid());
    ASSERT_EQ(Grid().devicePixelRatio(), 2.0) << "QT_SCALE_FACTOR=2 is set by this executable's main";

    auto *slider = FForm->findChild<QSlider *>(u"SlThumbSize"_s);
    auto *box = FForm->findChild<QLineEdit *>(u"EdFilter"_s);
    ASSERT_TRUE(slider && box);
    QWidget &page = Page();
    const auto inPage = [&page](const QWidget &w) { return QRect(w.mapTo(&page, QPoint()), w.size()); };
    for (const QString &name : {u"SlThumbSize"_s, u"LThumbSize"_s, u"EdFilter"_s, u"LFilter"_s, u"ThumbView"_s}) {
        SCOPED_TRACE(name.toStdString());
        const auto *w = FForm->findChild<QWidget *>(name);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(page.rect().contains(inPage(*w))) << "not cut off by the page";
        EXPECT_GE(w->width(), w->minimumSizeHint().width());
        EXPECT_GE(w->height(), w->minimumSizeHint().height());
    }
    EXPECT_FALSE(inPage(*box).intersects(inPage(*slider)));
    EXPECT_FALSE(inPage(*box).intersects(inPage(Grid())));

    // Whole cells, and a click on one selects it.
    ASSERT_GE(Grid().Columns(), 2);
    const QRect second = Grid().CellRect(1);
    EXPECT_TRUE(Grid().viewport()->rect().contains(second));
    QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(Grid().CurrentIndex(), 1);
    EXPECT_EQ(Grid().SelectedCount(), 1);

    // The slider takes keys; the larger cells still fit the grid's width.
    Focus(*slider);
    QTest::keyClick(slider, Qt::Key_PageUp);
    EXPECT_EQ(Grid().ThumbBox(), kThumbBox + 64);
    EXPECT_TRUE(Grid().viewport()->rect().contains(Grid().CellRect(0)));
    const QImage painted = Grid().viewport()->grab().toImage();
    EXPECT_EQ(painted.width(), Grid().viewport()->width() * 2) << "painted in device pixels";

    // In a small window the row under the grid keeps a slider that can be
    // dragged along, not a bare handle: a click near its end moves it.
    FForm->resize(560, 420);
    ASSERT_TRUE(EventWait::Until([&] { return FForm->width() <= 600; }, 2000));
    const int before = slider->value();
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() - 3, slider->height() / 2));
    EXPECT_GT(slider->value(), before);
    EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(u"holiday"_s)) << "room for a word";
    EXPECT_FALSE(inPage(*box).intersects(inPage(*slider)));

    // The filter box takes typing, and the cells that remain take clicks.
    Focus(*box);
    QTest::keyClicks(box, u"p1"_s);
    ASSERT_TRUE(EventWait::Until([&] { return Grid().Count() == 2; }, 2000));
    QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, Grid().CellRect(1).center());
    EXPECT_EQ(Grid().SelectedPaths(), QStringList{Photos() + u"/p11.png"_s});
}

} // namespace
