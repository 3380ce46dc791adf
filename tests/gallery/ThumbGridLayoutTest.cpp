// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "gallery/ThumbGridLayout.h"

namespace {

// These are the four text lines the main window shows under each picture: name, size, date and
// image size.
const TDisplayOptions kMainWindow = doFileName | doFileSize | doFileDate | doImageSize;

// With a list, a cell is 102 wide and 102 high plus one 13-pixel line per text item, so four lines
// give 154. The description widens the cell to 256, the order number adds no line, and without a
// list the cell stays 102 square. An extra 12 x 8 adds to both sides, giving 114 x 162.
TEST(ThumbCellSize, GrowsWithTextLinesPanelAndBorder)
{
    EXPECT_EQ(ThumbCellSize(kMainWindow, true, 13), QSize(102, 102 + 4 * 13));
    EXPECT_EQ(ThumbCellSize(kMainWindow | doDescr, true, 13), QSize(256, 102 + 4 * 13));
    EXPECT_EQ(ThumbCellSize(doFileName | doOrder, true, 13), QSize(102, 115)) << "the order number needs no line";
    EXPECT_EQ(ThumbCellSize(kMainWindow | doDescr, false, 13), QSize(102, 102)) << "no list: the bare cell";
    EXPECT_EQ(ThumbCellSize(kMainWindow, true, 13, QSize(12, 8)), QSize(114, 162));
    // The lines come in a fixed order, whatever order the flags were combined in, and the
    // description is not one of them.
    EXPECT_EQ(TextLines(doImageSize | doFileName | doDescr), (QList<TDisplayInfo>{doFileName, doImageSize}));
}

// Columns are the client width over the cell width, with at least one, and rows round the count
// up. For 10000 entries at 1920 pixels, 1920 / 102 gives 18 columns and 10000 / 18 is 555.6, so
// 556 rows.
TEST(ThumbGridLayout, ColumnsAndRows)
{
    struct Case {
        int count;
        int clientWidth;
        bool hasList;
        int columns;
        int rows;
    } cases[] = {
        {10, 400, true, 3, 4},  // 400 / 102
        {9, 400, true, 3, 3},   // no remainder, no extra row
        {10, 50, true, 1, 10},  // narrower than one cell: still one column
        {0, 400, true, 3, 1},   // an empty folder has one empty row
        {10, 400, false, 0, 0}, // no list: no cells
        {10000, 1920, true, 18, 556},
    };
    for (const Case &c : cases) {
        // Only the cell width and the client width set the columns; neither height plays a part.
        const TThumbGridLayout layout(QSize(102, 154), c.count, QSize(c.clientWidth, 300), c.hasList);
        EXPECT_EQ(layout.Columns(), c.columns) << c.count << " in " << c.clientWidth;
        EXPECT_EQ(layout.Rows(), c.rows) << c.count << " in " << c.clientWidth;
    }
}

// IndexAt turns x / 100 into a column and y / 100 plus the top row into a row. Outside the
// columns, at negative coordinates or below the last row it gives -1, but the first empty cell
// after the last entry gives the count, 7, as an append place.
TEST(ThumbGridLayout, IndexAtHitsOnlyCells)
{
    // 3 columns of 100 x 100 in a 350-pixel-wide view, 7 entries: rows 0..2,
    // the last row holds entry 6 and two empty cells.
    const TThumbGridLayout layout(QSize(100, 100), 7, QSize(350, 250), true);
    struct Case {
        QPoint point;
        int topRow;
        int index;
    } cases[] = {
        {{0, 0}, 0, 0},      {{99, 99}, 0, 0},   {{100, 0}, 0, 1},
        {{250, 150}, 0, 5},  {{50, 249}, 0, 6},  {{160, 249}, 0, 7}, // the first empty cell after the last entry
        {{260, 249}, 0, -1},                                         // the second one
        {{320, 50}, 0, -1},                                          // the strip right of the last column
        {{320, 150}, 0, -1}, {{50, 320}, 0, -1},                     // below the last row
        {{-1, 10}, 0, -1},   {{10, -1}, 0, -1},  {{50, 50}, 1, 3},   // scrolled one row down
        {{150, 150}, 1, 7},
    };
    for (const Case &c : cases)
        EXPECT_EQ(layout.IndexAt(c.point, c.topRow), c.index)
            << c.point.x() << "," << c.point.y() << " top " << c.topRow;
    // Six entries fill two rows exactly, so no empty cell follows them and the point at y 250
    // finds nothing.
    EXPECT_EQ(TThumbGridLayout(QSize(100, 100), 6, QSize(350, 250), true).IndexAt({50, 250}, 0), -1)
        << "a full last row: the next row is below the last one";
    // An empty folder's one row starts with that append cell, index 0.
    EXPECT_EQ(TThumbGridLayout(QSize(100, 100), 0, QSize(350, 250), true).IndexAt({50, 50}, 0), 0);
    EXPECT_EQ(TThumbGridLayout(QSize(100, 100), 7, QSize(350, 250), false).IndexAt({50, 50}, 0), -1);
}

// Halfway across cell 1 the gap in front of cell 1 is chosen. Right of row 0 the gap in front of
// 3, the next row's first cell, is chosen, and past the entries or below the rows the end, 7, is
// chosen.
TEST(ThumbGridLayout, DropIndexFindsTheNearestGap)
{
    const TThumbGridLayout layout(QSize(100, 100), 7, QSize(350, 250), true);
    EXPECT_EQ(layout.DropIndexAt({150, 50}, 0), 1);
    EXPECT_EQ(layout.DropIndexAt({320, 50}, 0), 3) << "right of a row: in front of the next row";
    EXPECT_EQ(layout.DropIndexAt({320, 250}, 0), 7) << "right of the last row: the end";
    EXPECT_EQ(layout.DropIndexAt({260, 250}, 0), 7) << "past the entries: the end";
    EXPECT_EQ(layout.DropIndexAt({50, 400}, 0), 7) << "below all rows: the end";
}

// 25 entries at 3 per row make 9 rows, and 250 pixels show 2 whole rows, so the top row can reach
// 9 - 2 = 7. The partly shown row 2 puts index 8 in range, and at top row 7 the range stops at 24.
// CellRect subtracts the top row, so index 4 in row 1 sits at y 100, or at y 0 with top row 1.
TEST(ThumbGridLayout, ScrollingVisibilityAndCellRects)
{
    // 25 entries in 3 columns: 9 rows of 100; 2 whole rows and a part fit.
    const TThumbGridLayout layout(QSize(100, 100), 25, QSize(300, 250), true);
    EXPECT_EQ(layout.FullyVisibleRows(), 2);
    EXPECT_EQ(layout.MaxTopRow(), 7);
    EXPECT_EQ(layout.VisibleRange(0), (TIndexRange{0, 8})) << "the partly visible row counts";
    EXPECT_EQ(layout.VisibleRange(7), (TIndexRange{21, 24}));
    EXPECT_EQ(layout.CellRect(4, 0), QRect(100, 100, 100, 100));
    EXPECT_EQ(layout.CellRect(4, 1), QRect(100, 0, 100, 100));

    struct Case {
        int index;
        int topRow;
        bool visible;
        int topRowShowing;
    } cases[] = {
        {0, 0, true, 0},   {8, 0, true, 0},  // row 2 is partly visible: still visible
        {9, 0, false, 2},                    // row 3 becomes the lowest whole row
        {24, 0, false, 7}, {0, 5, false, 0}, // above the view: row 0 at the bottom, clipped to 0
        {9, 5, false, 2},  {-1, 3, false, 3},
    };
    // For an index off screen, TopRowShowing makes its row the lowest whole row. Row 3 gives 3 - 2
    // + 1 = 2 and row 8 gives 7; row 0 above the view gives -1, clipped to 0. Index -1 keeps the
    // top row.
    for (const Case &c : cases) {
        EXPECT_EQ(layout.IsVisible(c.index, c.topRow), c.visible) << c.index << " top " << c.topRow;
        EXPECT_EQ(layout.TopRowShowing(c.index, c.topRow), c.topRowShowing) << c.index << " top " << c.topRow;
    }

    // A 60-pixel view shows no whole row, yet TopRowShowing still counts one, so row 3 gives top
    // row 3.
    const TThumbGridLayout small(QSize(100, 100), 25, QSize(300, 60), true);
    EXPECT_EQ(small.FullyVisibleRows(), 0);
    EXPECT_EQ(small.TopRowShowing(9, 0), 3) << "a view lower than a cell still reaches the row";
    // Four entries make 2 rows, fewer than the 9 that 900 pixels hold, so the top row stays at 0
    // instead of going negative.
    EXPECT_EQ(TThumbGridLayout(QSize(100, 100), 4, QSize(300, 900), true).MaxTopRow(), 0);
    // With no entries the layout still has its one row, but the visible range is empty.
    EXPECT_TRUE(TThumbGridLayout(QSize(100, 100), 0, QSize(300, 250), true).VisibleRange(0).IsEmpty());
}

// For the cell spanning 102..203 x 154..307, the single frame is 6 in on each side and its inside
// 7 in. Raised and lowered frames end 5 in at the right and bottom, and their insides end 6 in.
TEST(CellGeometry, FrameThumbnailTextsAndControls)
{
    const QRect cell(102, 154, 102, 154);
    struct Case {
        TThumbStyle style;
        QRect frame;
        QRect inner;
    } cases[] = {
        {tsNone, QRect(), cell},
        // The single frame sits 6 inside; the inside starts 7 in on all sides.
        {tsSingle, QRect(QPoint(108, 160), QPoint(197, 301)), QRect(QPoint(109, 161), QPoint(196, 300))},
        // Raised and lowered reach one pixel further at the right and bottom.
        {tsRaised, QRect(QPoint(108, 160), QPoint(198, 302)), QRect(QPoint(109, 161), QPoint(197, 301))},
        {tsLowered, QRect(QPoint(108, 160), QPoint(198, 302)), QRect(QPoint(109, 161), QPoint(197, 301))},
    };
    for (const Case &c : cases) {
        const TCellFrame frame = CellFrame(cell, c.style);
        EXPECT_EQ(frame.Frame, c.frame) << c.style;
        EXPECT_EQ(frame.Inner, c.inner) << c.style;
    }
    // With an extra 16 x 12 the inside is 13 in on all four sides.
    const TCellFrame bordered = CellFrame(cell, tsRaised, QSize(16, 12));
    EXPECT_EQ(bordered.Inner, cell.adjusted(13, 13, -13, -13));

    // For a cell at the origin the raised inside spans 7..95 across and 7..147 down.
    const QRect inner = CellFrame(QRect(0, 0, 102, 154), tsRaised).Inner;
    // The picture area is 86 wide for the 102 cell and stays 86 when the description widens the
    // cell to 256.
    const int area = TextAreaWidth(QSize(102, 154), kMainWindow);
    EXPECT_EQ(area, 86);
    EXPECT_EQ(TextAreaWidth(QSize(256, 154), kMainWindow | doDescr), 86);
    // The leftover space is halved and rounded down. For 80 x 60, 86 leaves 6 and 26, halves 3 and
    // 13, giving 11 and 19. For 45 x 80 it leaves 41 and 6, halves 20 and 3, giving 28 and 9. A
    // width of 89 leaves -3, whose half truncates to -1, giving 7.
    EXPECT_EQ(ThumbRect(inner, area, QSize(80, 60)), QRect(11, 19, 80, 60));
    EXPECT_EQ(ThumbRect(inner, area, QSize(45, 80)), QRect(28, 9, 45, 80)) << "odd remainders round down";
    EXPECT_EQ(ThumbRect(inner, area, QSize(89, 80)).left(), 7) << "wider than the area: shifted left";
    EXPECT_EQ(TextLineTop(inner, 0, 13), 91);
    EXPECT_EQ(TextLineTop(inner, 3, 13), 130);
    EXPECT_EQ(CheckBoxRect(inner, QSize(13, 13)), QRect(77, 19, 13, 13));
    EXPECT_EQ(OrderNumberPos(inner), QPoint(27, 12));

    // In the 256 cell the headline and the box both start at x 97. The 13-high headline at y 19
    // ends 23 short of the box's right edge at 246, and the box starts under it at 32 and reaches
    // 144.
    const QRect wide = CellFrame(QRect(0, 0, 256, 154), tsRaised).Inner; // 7..249 x 7..147
    const TDescrPanel panel = DescrPanel(wide, 13, true, 13);
    EXPECT_EQ(panel.Headline, QRect(97, 19, 246 - 97 - 23, 13));
    EXPECT_EQ(panel.Box, QRect(97, 32, 246 - 97, 144 - 32));
}

// Six lines mark each cell. In the first cell a line at x 103 runs from y 2 to 99 with a foot out
// to 110; in the second the line is at 299, its last column, with the foot turned in to 292. With
// neither cell there is nothing to draw.
TEST(CellGeometry, DropMarkBracketsTheGap)
{
    const QList<QLine> left = DropMarkLines(QRect(100, 0, 100, 100), QRect());
    ASSERT_EQ(left.size(), 6);
    EXPECT_EQ(left[0], QLine(103, 2, 103, 99));
    EXPECT_EQ(left[2], QLine(103, 99, 110, 99));
    const QList<QLine> both = DropMarkLines(QRect(0, 100, 100, 100), QRect(200, 0, 100, 100));
    ASSERT_EQ(both.size(), 12);
    EXPECT_EQ(both[6], QLine(299, 2, 299, 99));
    EXPECT_EQ(both[8], QLine(299, 99, 292, 99));
    EXPECT_TRUE(DropMarkLines(QRect(), QRect()).isEmpty());
}

} // namespace
