// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/ThumbGridLayout.h"

#include <algorithm>

namespace {

// Right and bottom edges as exclusive coordinates, the way the cell
// arithmetic counts them.
int RightOf(const QRect &r)
{
    return r.x() + r.width();
}

int BottomOf(const QRect &r)
{
    return r.y() + r.height();
}

} // namespace

QList<TDisplayInfo> TextLines(TDisplayOptions options)
{
    QList<TDisplayInfo> lines;
    for (TDisplayInfo info : {doFileName, doFileSize, doFileDate, doImageSize})
        if (options.testFlag(info))
            lines.append(info);
    return lines;
}

QSize ThumbCellSize(TDisplayOptions options, bool hasList, int lineHeight, QSize borderImage, int box)
{
    // Larger thumbnails widen the picture's part of the cell; the panel
    // beside it keeps its width.
    const int extra = ClampThumbBox(box) - kThumbBox;
    int width = 2 * kCellMargin + kPlainWidth + extra;
    int height = 2 * kCellMargin + kPlainWidth + extra;
    if (hasList) {
        height += lineHeight * int(TextLines(options).size());
        if (options.testFlag(doDescr))
            width = 2 * kCellMargin + kDescrWidth + extra;
    }
    if (borderImage.isValid())
        return {width + borderImage.width(), height + borderImage.height()};
    return {width, height};
}

int ClampThumbBox(int box)
{
    return std::clamp(box, kThumbBox, kMaxThumbBox);
}

TThumbGridLayout::TThumbGridLayout(QSize cell, int count, QSize client, bool hasList)
    : FCell(cell), FClient(client), FCount(std::max(0, count))
{
    if (!hasList || cell.width() <= 0 || cell.height() <= 0)
        return;
    FColumns = std::max(1, client.width() / cell.width());
    FRows = std::max(1, (FCount + FColumns - 1) / FColumns);
}

int TThumbGridLayout::FullyVisibleRows() const
{
    return FCell.height() > 0 ? std::max(0, FClient.height() / FCell.height()) : 0;
}

int TThumbGridLayout::MaxTopRow() const
{
    return std::max(0, FRows - std::max(1, FullyVisibleRows()));
}

QRect TThumbGridLayout::CellRect(int index, int topRow) const
{
    if (FColumns <= 0 || index < 0)
        return {};
    const int column = index % FColumns;
    const int row = index / FColumns - topRow;
    return {column * FCell.width(), row * FCell.height(), FCell.width(), FCell.height()};
}

int TThumbGridLayout::IndexAt(QPoint point, int topRow) const
{
    if (FColumns <= 0 || point.x() < 0 || point.y() < 0)
        return -1;
    const int column = point.x() / FCell.width();
    const int row = point.y() / FCell.height() + topRow;
    if (column >= FColumns || row >= FRows)
        return -1;
    const int index = row * FColumns + column;
    return index <= FCount ? index : -1;
}

int TThumbGridLayout::DropIndexAt(QPoint point, int topRow) const
{
    if (FColumns <= 0)
        return -1;
    const int row = std::max(0, point.y()) / FCell.height() + topRow;
    if (row >= FRows)
        return FCount;
    const int column = std::max(0, point.x()) / FCell.width();
    const int index = column >= FColumns ? (row + 1) * FColumns : row * FColumns + column;
    return std::min(index, FCount);
}

TIndexRange TThumbGridLayout::VisibleRange(int topRow) const
{
    if (FColumns <= 0 || FCount == 0)
        return {};
    const int rows = (FClient.height() + FCell.height() - 1) / FCell.height();
    const int first = std::max(0, topRow) * FColumns;
    const int last = std::min(FCount, (std::max(0, topRow) + rows) * FColumns) - 1;
    return {first, last};
}

bool TThumbGridLayout::IsVisible(int index, int topRow) const
{
    if (index < 0 || FColumns <= 0)
        return false;
    const int row = index / FColumns;
    return row >= topRow && row <= topRow + FullyVisibleRows();
}

int TThumbGridLayout::TopRowShowing(int index, int topRow) const
{
    if (index < 0 || FColumns <= 0 || IsVisible(index, topRow))
        return topRow;
    const int row = index / FColumns;
    return std::clamp(row - std::max(1, FullyVisibleRows()) + 1, 0, MaxTopRow());
}

TCellFrame CellFrame(const QRect &cell, TThumbStyle style, QSize borderImage)
{
    const int l = cell.x();
    const int t = cell.y();
    const int r = RightOf(cell);
    const int b = BottomOf(cell);
    if (borderImage.isValid() && !borderImage.isEmpty()) {
        const int edge = std::max(borderImage.width() / 2, borderImage.height() / 2);
        const QRect frame = cell.adjusted(kCellMargin, kCellMargin, -kCellMargin, -kCellMargin);
        return {frame, cell.adjusted(kCellMargin + edge, kCellMargin + edge, -kCellMargin - edge, -kCellMargin - edge)};
    }
    switch (style) {
    case tsNone:
        return {QRect(), cell};
    case tsSingle: {
        const int m = kCellMargin + 1;
        return {QRect(QPoint(l + m, t + m), QPoint(r - m - 1, b - m - 1)),
                QRect(QPoint(l + m + 1, t + m + 1), QPoint(r - m - 2, b - m - 2))};
    }
    case tsLowered:
    case tsRaised: {
        // The light and dark lines meet one pixel further out at the right
        // and bottom, and the inside reaches up to them.
        const int m = kCellMargin + 1;
        return {QRect(QPoint(l + m, t + m), QPoint(r - m, b - m)),
                QRect(QPoint(l + m + 1, t + m + 1), QPoint(r - m - 1, b - m - 1))};
    }
    }
    return {QRect(), cell};
}

int TextAreaWidth(QSize cell, TDisplayOptions options, QSize borderImage)
{
    const int reserved = options.testFlag(doDescr) ? 160 : 6;
    return cell.width() - 2 * kCellMargin - reserved - (borderImage.isValid() ? borderImage.width() : 0);
}

QRect ThumbRect(const QRect &inner, int areaWidth, QSize picture, int box)
{
    // Integer division truncates toward zero, so a picture wider than the
    // area shifts by the same amount to the left.
    return {inner.x() + 1 + (areaWidth - picture.width()) / 2, inner.y() + 2 + (box - picture.height()) / 2,
            picture.width(), picture.height()};
}

int TextLineTop(const QRect &inner, int line, int lineHeight, int box)
{
    return inner.y() + box + 4 + lineHeight * line;
}

TDescrPanel DescrPanel(const QRect &inner, int lineHeight, bool checkBoxes, int checkBoxWidth, int box)
{
    const int left = inner.x() + box + 10;
    const int top = inner.y() + 12;
    const int right = RightOf(inner) - 4;
    const int headlineRight = checkBoxes ? right - checkBoxWidth - 10 : right;
    TDescrPanel panel;
    panel.Headline = QRect(left, top, std::max(0, headlineRight - left), lineHeight);
    const int boxTop = top + lineHeight;
    panel.Box = QRect(left, boxTop, std::max(0, right - left), std::max(0, BottomOf(inner) - 4 - boxTop));
    return panel;
}

QRect CheckBoxRect(const QRect &inner, QSize box)
{
    return {RightOf(inner) - box.width() - 6, inner.y() + 12, box.width(), box.height()};
}

QPoint OrderNumberPos(const QRect &inner)
{
    return {inner.x() + 20, inner.y() + 5};
}

QList<QLine> DropMarkLines(const QRect &before, const QRect &after)
{
    QList<QLine> lines;
    if (!before.isNull()) {
        const int l = before.left();
        const int t = before.top() + 2;
        const int b = before.bottom();
        lines << QLine(l + 3, t, l + 3, b) << QLine(l + 4, t, l + 4, b);
        for (int y : {b, b - 1, t, t + 1})
            lines << QLine(l + 3, y, l + 10, y);
    }
    if (!after.isNull()) {
        const int r = after.right();
        const int t = after.top() + 2;
        const int b = after.bottom();
        lines << QLine(r, t, r, b) << QLine(r - 1, t, r - 1, b);
        for (int y : {b, b - 1, t, t + 1})
            lines << QLine(r, y, r - 7, y);
    }
    return lines;
}
