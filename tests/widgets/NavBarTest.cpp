// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QScrollBar>

#include "widgets/NavBar.h"

using namespace Qt::Literals::StringLiterals;

// A side bar narrower than its texts elides them instead of clipping the
// items at its edge, and asks for no more room than a few letters; given
// its full width, every text shows whole.
TEST(NavBar, NarrowBarElidesItsItemsAndTheFullWidthShowsThemWhole)
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    TNavBar bar;
    layout->addWidget(&bar);
    TNavBarGroup *group = bar.AddGroup(u"Group"_s, u"Einstellungen"_s);
    QList<TNavBarItem *> items;
    for (const QString &caption : {u"Ausgeschlossene Links"_s, u"URL-Liste verwenden"_s, u"Download-Ziel"_s})
        items << group->AddItem(caption, caption);
    window.show();

    const int full = bar.FullWidth();
    EXPECT_LT(bar.minimumSizeHint().width(), full / 2);
    for (const int width : {full / 2, full}) {
        SCOPED_TRACE(width);
        bar.setFixedWidth(width);
        QApplication::sendPostedEvents();
        bar.widget()->layout()->activate();
        const int room = bar.viewport()->width();
        for (TNavBarItem *item : items) {
            const QRect inBar(item->mapTo(bar.viewport(), QPoint(0, 0)), item->size());
            EXPECT_LE(inBar.right(), room) << item->text().toStdString() << " reaches past the bar's edge";
            EXPECT_EQ(item->width() >= item->sizeHint().width(), width == full) << item->text().toStdString();
        }
    }
}
