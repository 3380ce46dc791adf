// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFlags>
#include <QLine>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// Geometry of the thumbnail grid, without a window: the cell size, the
// cells of a view (columns, rows, rectangles, hit-testing, what is visible)
// and the places inside one cell. Logical pixels throughout; rows scroll
// whole, so a view position is its top row.

enum TDisplayInfo {
    doFileName = 0x01,
    doFileSize = 0x02,
    doFileDate = 0x04,
    doImageSize = 0x08,
    doDescr = 0x10,
    doOrder = 0x20,
};
Q_DECLARE_FLAGS(TDisplayOptions, TDisplayInfo)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDisplayOptions)

enum TThumbStyle { tsNone = 0, tsSingle, tsLowered, tsRaised };

inline constexpr int kCellMargin = 5;      // between a cell's edge and its frame
inline constexpr int kThumbBox = 80;       // the longer side of a thumbnail at the smallest size
inline constexpr int kMaxThumbBox = 512;   // ... and at the largest the user may choose
inline constexpr int kDescrWidth = 246;    // cell content width with the description panel
inline constexpr int kPlainWidth = 92;     // cell content width without it
inline constexpr int kAutoScrollZone = 25; // a drag this near the top or bottom edge scrolls

// The text lines that `options` asks for, in drawing order.
QList<TDisplayInfo> TextLines(TDisplayOptions options);

// The size of every cell for thumbnails of `box` pixels (the longer side).
// Without a list the text lines and the panel are not counted (the view
// shows no cells then anyway).
QSize ThumbCellSize(TDisplayOptions options, bool hasList, int lineHeight, QSize borderImage = {},
                    int box = kThumbBox);

// The thumbnail size the user chose, kept within kThumbBox..kMaxThumbBox.
int ClampThumbBox(int box);

// A run of display indexes.
struct TIndexRange {
    int First = 0;
    int Last = -1; // inclusive; Last < First: empty
    bool IsEmpty() const { return Last < First; }
    bool operator==(const TIndexRange &) const = default;
};

// The cells of one view: `count` entries in rows of as many cells as fit
// into the client width (at least one), at least one row. Without a list
// there are no cells at all.
class TThumbGridLayout
{
public:
    TThumbGridLayout() = default;
    TThumbGridLayout(QSize cell, int count, QSize client, bool hasList);

    QSize Cell() const { return FCell; }
    int Count() const { return FCount; }
    int Columns() const { return FColumns; }
    int Rows() const { return FRows; }
    QSize Client() const { return FClient; }
    // Rows that fit whole into the client height (0 when not one fits).
    int FullyVisibleRows() const;
    // The last top row: the last row then sits at the bottom. 0 while all rows fit.
    int MaxTopRow() const;

    // Rectangle of the cell at `index` in view coordinates for the view at `topRow`.
    QRect CellRect(int index, int topRow) const;
    // The index of the cell under `point`: 0..Count() (Count() for the first
    // empty cell after the last entry), else -1. A point right of the last
    // column or below the last row hits no cell.
    int IndexAt(QPoint point, int topRow) const;
    // Where a drop at `point` inserts: the cell under it; right of the last
    // column the next row's first cell; below all cells Count().
    int DropIndexAt(QPoint point, int topRow) const;
    // The entries whose cells are at least partly inside the client area.
    TIndexRange VisibleRange(int topRow) const;
    // The row lies from the top row to the last fully visible row + 1.
    bool IsVisible(int index, int topRow) const;
    // The top row that shows `index`: `topRow` when it is visible, else the
    // one that makes its row the lowest fully visible row.
    int TopRowShowing(int index, int topRow) const;

private:
    QSize FCell;
    QSize FClient;
    int FCount = 0;
    int FColumns = 0;
    int FRows = 0;
};

// The places inside one cell, from the cell rectangle.
struct TCellFrame {
    QRect Frame; // the rectangle the frame is drawn on (null for tsNone)
    QRect Inner; // inside the frame: background, thumbnail, texts
};
TCellFrame CellFrame(const QRect &cell, TThumbStyle style, QSize borderImage = {});

// The width the thumbnail and the text lines are centred in.
int TextAreaWidth(QSize cell, TDisplayOptions options, QSize borderImage = {});
// Where a thumbnail of `picture` pixels goes: centred in the text area
// width and a `box`-high box at the top of the inner rectangle.
QRect ThumbRect(const QRect &inner, int areaWidth, QSize picture, int box = kThumbBox);
// Top of text line `line` (from 0, counting only the lines shown).
int TextLineTop(const QRect &inner, int line, int lineHeight, int box = kThumbBox);
// The description panel: headline row and the framed caption box.
struct TDescrPanel {
    QRect Headline;
    QRect Box;
};
TDescrPanel DescrPanel(const QRect &inner, int lineHeight, bool checkBoxes, int checkBoxWidth, int box = kThumbBox);
QRect CheckBoxRect(const QRect &inner, QSize box);
QPoint OrderNumberPos(const QRect &inner);

// The insertion mark of a custom-order drag: a bracket at the left edge of
// the cell `before` (the entry the drop goes in front of) and its mirror at
// the right edge of the cell `after` (the entry it goes behind). Either may
// be null.
QList<QLine> DropMarkLines(const QRect &before, const QRect &after);
