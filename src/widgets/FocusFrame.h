// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QModelIndex;
class QPainter;
class QPalette;
class QRect;
class QTreeView;

// The frame around the current cell or row of a list that has the keyboard
// focus. Drawn by the program, not the style: some styles show focus only
// after Tab was pressed, so a list reached by a click or a shortcut showed
// none. Highlight on an unselected cell, the highlighted text's colour inside
// a selected one (whose fill is the highlight); both stand out in light and
// dark palettes.
void PaintFocusFrame(QPainter &painter, const QRect &rect, const QPalette &palette, bool selected);

// For a tree's drawRow: the frame around `index`'s row (`rect`) when it is the
// current row and the tree has the focus.
void PaintRowFocus(const QTreeView &tree, QPainter &painter, const QRect &rect, const QModelIndex &index);
