// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/ThumbCellPainter.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include "gallery/ThumbCellText.h"
#include "thumbs/Thumb.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Adds `by` to each channel, capped at 255, and returns an opaque colour; for example (230, 100,
// 20) lightened by 40 gives (255, 140, 60).
QColor Lighter(const QColor &c, int by)
{
    return QColor(std::min(255, c.red() + by), std::min(255, c.green() + by), std::min(255, c.blue() + by));
}

// Only spaces count as blank, not tabs; an empty text is blank too, because all_of holds on an
// empty range.
bool IsBlank(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' '; });
}

} // namespace

// Palette, fonts, metrics and locale are read from the widget once, so Paint does not ask it again
// for every cell; FBold is the widget's font set to bold.
TThumbCellPainter::TThumbCellPainter(const TCellLook &look, const QWidget &widget)
    : FLook(look), FWidget(widget), FPalette(widget.palette()), FFont(widget.font()), FBold(widget.font()),
      FMetrics(widget.font()), FLocale(widget.locale())
{
    FBold.setBold(true);
    const QStyle *style = widget.style();
    FCheckBox = QSize(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &widget),
                      style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, &widget));
    // The border picture's size only narrows the text area when a border picture is set.
    FAreaWidth = TextAreaWidth(look.Cell, look.Options, look.BorderImage.isNull() ? QSize() : look.BorderImage.size());
}

// Steps run in drawing order, each over the last: frame or border, inner fill, picture, text
// lines, description, check box, order number.
void TThumbCellPainter::Paint(QPainter &painter, const QRect &cell, const TThumb &thumb, const QImage &picture,
                              bool selected, TCellTextCache &texts) const
{
    const bool bordered = !FLook.BorderImage.isNull();
    const TCellFrame frame = CellFrame(cell, FLook.Style, bordered ? FLook.BorderImage.size() : QSize());
    QColor fill = FLook.Background.isValid() ? FLook.Background : FPalette.color(QPalette::Button);
    if (bordered) {
        PaintBorderImage(painter, frame.Frame);
        // With a border picture, the inside takes the picture's centre pixel so that it meets the
        // stretched edges; a selection overrides it below.
        fill = FLook.BorderImage.pixelColor(FLook.BorderImage.width() / 2, FLook.BorderImage.height() / 2);
    } else {
        PaintFrame(painter, frame);
    }
    if (selected)
        fill = FPalette.color(QPalette::Highlight);
    painter.fillRect(frame.Inner, fill);

    if (!picture.isNull()) {
        // Drawn at its own size; a picture made for a dense screen starts on
        // a whole device pixel, so it is copied rather than resampled.
        const QPoint at =
            ThumbRect(frame.Inner, FAreaWidth, picture.deviceIndependentSize().toSize(), FLook.Box).topLeft();
        // Example at ratio 1.5: x = 13 becomes round(19.5) = 20 device pixels, 13.33 logical, so
        // copying starts on a whole device pixel.
        const qreal ratio = picture.devicePixelRatio();
        if (ratio == 1.0)
            painter.drawImage(at, picture);
        else
            painter.drawImage(QPointF(std::round(at.x() * ratio) / ratio, std::round(at.y() * ratio) / ratio), picture);
    }

    // WindowText goes with a custom Background, ButtonText with the default button-coloured fill.
    QColor text = FPalette.color(FLook.Background.isValid() ? QPalette::WindowText : QPalette::ButtonText);
    if (selected)
        text = FPalette.color(QPalette::HighlightedText);
    painter.setPen(text);
    painter.setFont(FFont);
    PaintTextLines(painter, frame.Inner, thumb, texts);
    if (FLook.Options.testFlag(doDescr))
        PaintDescription(painter, frame.Inner, thumb, fill);

    if (FLook.CheckBoxes) {
        QStyleOptionButton box;
        box.initFrom(&FWidget);
        box.rect = CheckBoxRect(frame.Inner, FCheckBox);
        box.state = QStyle::State_Enabled | (thumb.Checked ? QStyle::State_On : QStyle::State_Off);
        FWidget.style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, &FWidget);
        // The text pen is set again after the style draws the check box, so the order number keeps
        // the text colour.
        painter.setPen(text);
    }
    if (FLook.Options.testFlag(doOrder)) {
        const QRect at(OrderNumberPos(frame.Inner), QSize(FAreaWidth, FLook.LineHeight));
        // OrderIndex counts from 0, so the number shown starts at 1.
        painter.drawText(at, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::number(thumb.OrderIndex + 1));
    }
}

// tsSingle shrinks the rectangle by one pixel because a one-pixel pen also covers the right and
// bottom edge pixel.
void TThumbCellPainter::PaintFrame(QPainter &painter, const TCellFrame &frame) const
{
    const QRect &f = frame.Frame;
    switch (FLook.Style) {
    case tsNone:
        return;
    case tsSingle:
        painter.setPen(FPalette.color(QPalette::WindowText));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(f.adjusted(0, 0, -1, -1));
        return;
    case tsLowered:
    case tsRaised: {
        const QColor light = FPalette.color(QPalette::Light);
        const QColor dark = FPalette.color(QPalette::Shadow);
        const bool raised = FLook.Style == tsRaised;
        painter.setPen(raised ? light : dark);
        // The left and top lines stop one pixel short, so the second colour owns the bottom-left
        // and top-right corners.
        painter.drawLine(f.left(), f.bottom() - 1, f.left(), f.top());
        painter.drawLine(f.left(), f.top(), f.right() - 1, f.top());
        painter.setPen(raised ? dark : light);
        painter.drawLine(f.right(), f.top(), f.right(), f.bottom());
        painter.drawLine(f.right(), f.bottom(), f.left(), f.bottom());
        return;
    }
    }
}

// Example with a 9×9 picture: w = h = 4 and rw = rh = 5, so the bottom-right corner is 5×5; in a
// 100×80 frame the top edge strip is 91 wide, stretched from the single column at x = 4.
void TThumbCellPainter::PaintBorderImage(QPainter &painter, const QRect &frame) const
{
    // The picture's quarters make the corners, its middle row and column
    // are stretched along the edges, its centre colour fills the inside.
    const QImage &image = FLook.BorderImage;
    const int w = image.width() / 2;
    const int h = image.height() / 2;
    const int rw = image.width() - w;
    const int rh = image.height() - h;
    // The whole frame gets the centre colour first, so the middle is covered before corners and
    // edges are drawn over it.
    painter.fillRect(frame, image.pixelColor(w, h));
    const QRect f = frame;
    painter.drawImage(QPoint(f.left(), f.top()), image, QRect(0, 0, w, h));
    painter.drawImage(QPoint(f.right() + 1 - rw, f.top()), image, QRect(w, 0, rw, h));
    painter.drawImage(QPoint(f.left(), f.bottom() + 1 - rh), image, QRect(0, h, w, rh));
    painter.drawImage(QPoint(f.right() + 1 - rw, f.bottom() + 1 - rh), image, QRect(w, h, rw, rh));
    const int innerWidth = f.width() - w - rw;
    const int innerHeight = f.height() - h - rh;
    // When the frame is no wider than the picture, the corners meet or overlap and no edge strip
    // is drawn; the same holds for the height below.
    if (innerWidth > 0) {
        painter.drawImage(QRect(f.left() + w, f.top(), innerWidth, h), image, QRect(w, 0, 1, h));
        painter.drawImage(QRect(f.left() + w, f.bottom() + 1 - rh, innerWidth, rh), image, QRect(w, h, 1, rh));
    }
    if (innerHeight > 0) {
        painter.drawImage(QRect(f.left(), f.top() + h, w, innerHeight), image, QRect(0, h, w, 1));
        painter.drawImage(QRect(f.right() + 1 - rw, f.top() + h, rw, innerHeight), image, QRect(w, h, rw, 1));
    }
}

// The cache is keyed by the entry's address, and an unseen entry gets a default slot; the lines
// are laid out again only when one of the five compared facts differs.
void TThumbCellPainter::PaintTextLines(QPainter &painter, const QRect &inner, const TThumb &thumb,
                                       TCellTextCache &texts) const
{
    // Fitting and shaping cost most of a cell; they are done again only
    // when the entry's facts change.
    TCellTexts &lines = texts[&thumb];
    if (lines.FileName != thumb.FileName || lines.FileSize != thumb.FileSize || lines.FileDate != thumb.FileDate ||
        lines.PicWidth != thumb.PicWidth || lines.PicHeight != thumb.PicHeight)
        lines = LayOutTexts(thumb);
    for (int n = 0; n < lines.Lines.size(); ++n) {
        // Lines whose fitted text is empty are skipped.
        if (!lines.Lines[n].text().isEmpty())
            painter.drawStaticText(inner.left() + lines.Lefts[n], TextLineTop(inner, n, FLook.LineHeight, FLook.Box),
                                   lines.Lines[n]);
    }
}

// The facts are copied into the result, so that PaintTextLines can later tell whether this layout
// is still current.
TCellTexts TThumbCellPainter::LayOutTexts(const TThumb &thumb) const
{
    TCellTexts texts;
    texts.FileName = thumb.FileName;
    texts.FileSize = thumb.FileSize;
    texts.FileDate = thumb.FileDate;
    texts.PicWidth = thumb.PicWidth;
    texts.PicHeight = thumb.PicHeight;
    // Measuring shapes the text; a line that fits whole is measured once
    // for fitting and once for centring, so the last result is kept.
    QString measured;
    int measuredWidth = 0;
    // The isNull test forces a measurement for a null string, which would otherwise equal the
    // initially null `measured` and get the starting width of 0.
    const auto width = [this, &measured, &measuredWidth](const QString &s) {
        if (s.isNull() || s != measured) {
            measured = s;
            measuredWidth = FMetrics.horizontalAdvance(s);
        }
        return measuredWidth;
    };
    for (TDisplayInfo info : TextLines(FLook.Options)) {
        // The date line goes through FitDateText with the widget's locale; the other lines fit the
        // text from LineText into the same width.
        const QString fitted = info == doFileDate ? FitDateText(thumb.FileDate, FLocale, FAreaWidth, width)
                                                  : FitText(LineText(info, thumb), FAreaWidth, width);
        QStaticText line(fitted);
        line.setTextFormat(Qt::PlainText); // names come from the web
        line.setPerformanceHint(QStaticText::AggressiveCaching);
        line.prepare(QTransform(), FFont);
        texts.Lines.append(line);
        // Example: with a 120-pixel area and a 80-pixel line the left offset is 20; width(fitted)
        // usually reuses the width just measured in fitting.
        texts.Lefts.append((FAreaWidth - width(fitted)) / 2);
    }
    return texts;
}

void TThumbCellPainter::PaintDescription(QPainter &painter, const QRect &inner, const TThumb &thumb,
                                         const QColor &fill) const
{
    // The headline is drawn in bold, or as "[ --- ]" when it holds only spaces.
    const TDescrPanel panel = DescrPanel(inner, FLook.LineHeight, FLook.CheckBoxes, FCheckBox.width(), FLook.Box);
    const QPen pen = painter.pen();
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    if (IsBlank(thumb.Headline)) {
        painter.drawText(panel.Headline, flags, u"[ --- ]"_s);
    } else {
        painter.setFont(FBold);
        painter.drawText(panel.Headline, flags, thumb.Headline);
        painter.setFont(FFont);
    }
    // With no room for the box only the headline is shown.
    if (panel.Box.isEmpty())
        return;
    // The box is the cell's fill lightened by 40 and outlined in the shadow colour; the saved pen
    // is put back for the caption.
    painter.fillRect(panel.Box, Lighter(fill, 40));
    painter.setPen(FPalette.color(QPalette::Shadow));
    painter.drawRect(panel.Box.adjusted(0, 0, -1, -1));
    painter.setPen(pen);
    const QString caption = thumb.Caption ? thumb.Caption->join(u'\n') : thumb.Copyright;
    painter.drawText(panel.Box.adjusted(3, 3, -3, -3), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, caption);
}

// Only the name, size and picture-size lines get text here; the date goes through FitDateText, and
// any other kind yields an empty text that PaintTextLines skips.
QString TThumbCellPainter::LineText(TDisplayInfo info, const TThumb &thumb) const
{
    switch (info) {
    case doFileName:
        return thumb.FileName;
    case doFileSize:
        return FileSizeText(thumb.FileSize);
    case doImageSize:
        return ImageSizeText(thumb.PicWidth, thumb.PicHeight);
    default:
        return {};
    }
}
