// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/FocusFrame.h"

#include <QItemSelectionModel>
#include <QPainter>
#include <QPalette>
#include <QTreeView>

void PaintFocusFrame(QPainter &painter, const QRect &rect, const QPalette &palette, bool selected)
{
    constexpr int kWidth = 2;
    if (rect.width() <= 2 * kWidth || rect.height() <= 2 * kWidth)
        return;
    const QColor colour = palette.color(selected ? QPalette::HighlightedText : QPalette::Highlight);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), kWidth), colour);
    painter.fillRect(QRect(rect.left(), rect.bottom() - kWidth + 1, rect.width(), kWidth), colour);
    painter.fillRect(QRect(rect.left(), rect.top(), kWidth, rect.height()), colour);
    painter.fillRect(QRect(rect.right() - kWidth + 1, rect.top(), kWidth, rect.height()), colour);
    painter.restore();
}

void PaintRowFocus(const QTreeView &tree, QPainter &painter, const QRect &rect, const QModelIndex &index)
{
    const QModelIndex current = tree.currentIndex();
    if (!tree.hasFocus() || !current.isValid() || current.row() != index.row() || current.parent() != index.parent())
        return;
    const bool selected = tree.selectionModel() && tree.selectionModel()->isRowSelected(index.row(), index.parent());
    PaintFocusFrame(painter, rect, tree.palette(), selected);
}
