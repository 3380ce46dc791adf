// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QPalette>
#include <QSize>
#include <QStaticText>

#include "gallery/ThumbGridLayout.h"

class QPainter;
class QRect;
class QWidget;
class TThumb;

// How every cell of a view is drawn; taken from the view before painting.
struct TCellLook {
    TDisplayOptions Options;
    TThumbStyle Style = tsRaised;
    QColor Background; // invalid: the palette's button colour
    QImage BorderImage;
    bool CheckBoxes = false;
    QSize Cell;
    int LineHeight = 0;
    int Box = kThumbBox; // the longer side of a thumbnail
};

// The text lines of one cell, fitted and laid out once, with the entry's
// facts they were made from.
struct TCellTexts {
    QString FileName;
    qint64 FileSize = -1; // -1: not laid out yet
    double FileDate = 0;
    int PicWidth = -1;
    int PicHeight = -1;
    QList<QStaticText> Lines; // empty ones keep their place
    QList<int> Lefts;         // from the inner rectangle's left edge
};
// By entry; an entry whose facts differ from the ones kept is laid out anew.
using TCellTextCache = QHash<const TThumb *, TCellTexts>;

// Paints cells of the thumbnail grid: frame, thumbnail, text lines,
// description panel, check box and order number. Colours come from the
// palette, so dark themes work; texts are drawn as plain text.
class TThumbCellPainter
{
public:
    // `widget` gives palette, font and style (the check box is the style's).
    TThumbCellPainter(const TCellLook &look, const QWidget &widget);

    // `picture` is the entry's thumbnail as it should be drawn (already at
    // the screen's pixel density); null draws none.
    // `texts` keeps the laid-out lines between paints (for one look).
    void Paint(QPainter &painter, const QRect &cell, const TThumb &thumb, const QImage &picture, bool selected,
               TCellTextCache &texts) const;

    QSize CheckBoxSize() const { return FCheckBox; }

private:
    void PaintFrame(QPainter &painter, const TCellFrame &frame) const;
    void PaintBorderImage(QPainter &painter, const QRect &frame) const;
    void PaintTextLines(QPainter &painter, const QRect &inner, const TThumb &thumb, TCellTextCache &texts) const;
    TCellTexts LayOutTexts(const TThumb &thumb) const;
    void PaintDescription(QPainter &painter, const QRect &inner, const TThumb &thumb, const QColor &fill) const;
    QString LineText(TDisplayInfo info, const TThumb &thumb) const;

    TCellLook FLook;
    const QWidget &FWidget;
    QPalette FPalette;
    QFont FFont;
    QFont FBold;
    QFontMetrics FMetrics;
    QLocale FLocale;
    QSize FCheckBox;
    int FAreaWidth = 0;
};
