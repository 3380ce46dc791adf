// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/ViewerImage.h"

#include <algorithm>
#include <utility>

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "gallery/ViewerLoad.h"
#include "gallery/ViewerZoom.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Logical pixels.
constexpr int kProgressHeight = 3;
constexpr int kFocusWidth = 2;
constexpr int kMessagePadding = 12;
constexpr int kMessageMaxWidth = 420;

} // namespace

// The Dark background role with auto fill paints the empty area around the picture, so changing
// the Dark colour of the palette changes that area. Strong focus lets Tab and a click give the
// view focus, which the focus frame drawn in paintEvent depends on.
TViewerImage::TViewerImage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"Image"_s);
    setAccessibleName(u"Bild"_s);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Dark);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMinimumSize(32, 32);
}

// Any earlier zoom, pan and message are dropped. The picture starts fitted and is drawn from
// `rendering` until SetRendering or SetSource hands a better image.
void TViewerImage::SetPicture(QSize fullSize, const QImage &rendering)
{
    const bool wasFitted = FFitted;
    FFullSize = fullSize;
    FRendering = rendering;
    // The rendering also serves as the zoom source until SetSource supplies the decoded picture,
    // so a zoom made right after loading still has something to draw.
    FSource = rendering;
    FFitted = true;
    FPanning = false;
    UpdateCursor();
    // ZoomChanged fires only when a zoomed view returns to fitted. A picture that replaces another
    // fitted one emits nothing, so listeners must not rely on this signal to notice a new picture.
    if (!wasFitted)
        Q_EMIT ZoomChanged();
    FMessage.clear();
    FDetail.clear();
    setAccessibleDescription({});
    update();
}

// Used both for a better fitted rendering and for each animation frame. It always repaints because
// fitted views draw FRendering.
void TViewerImage::SetRendering(const QImage &rendering)
{
    FRendering = rendering;
    update();
}

void TViewerImage::SetSource(const QImage &source)
{
    FSource = source;
    // A fitted view paints FRendering, not FSource, so a new source only needs a repaint while
    // zoomed.
    if (!FFitted)
        update();
}

void TViewerImage::SetMessage(const QString &text, const QString &detail)
{
    FFullSize = {};
    FRendering = {};
    FSource = {};
    // std::exchange sets the view to fitted and yields the old state, so ZoomChanged fires only
    // when a zoom was actually dropped.
    if (!std::exchange(FFitted, true))
        Q_EMIT ZoomChanged();
    UpdateCursor();
    FMessage = text;
    FDetail = detail;
    setAccessibleDescription(detail.isEmpty() ? text : text + u' ' + detail);
    update();
}

void TViewerImage::Clear()
{
    // With empty text and no rendering, paintEvent draws only the background, the progress line
    // and the focus frame.
    SetMessage({});
}

void TViewerImage::SetProgress(int percent)
{
    if (percent == FProgress)
        return;
    FProgress = percent;
    // Only the bottom strip is repainted. A change to -1 also repaints it, which wipes the old
    // line.
    update(0, height() - kProgressHeight, width(), kProgressHeight);
}

QSize TViewerImage::DeviceSize() const
{
    const qreal ratio = devicePixelRatioF();
    // Truncates toward zero. For example, 801 logical pixels at ratio 1.25 give 1001.25, which
    // becomes 1001.
    return {int(width() * ratio), int(height() * ratio)};
}

QRectF TViewerImage::PictureRect() const
{
    if (FRendering.isNull())
        return {};
    const qreal ratio = devicePixelRatioF();
    // Zoomed: FOffset and ShownSize are in device pixels, so both are divided back into logical
    // pixels.
    if (!FFitted)
        return {FOffset / ratio, ShownSize() / ratio};
    // Fitted: the same geometry paintEvent uses, taken from the full size rather than from the
    // rendering's own size. An interim rendering of another size therefore reports the final
    // place.
    const QRect shown = CentreInView(FitForView(FFullSize, DeviceSize()).Size, DeviceSize());
    return {shown.x() / ratio, shown.y() / ratio, shown.width() / ratio, shown.height() / ratio};
}

double TViewerImage::Scale() const
{
    // Fitted views report the scale the fit implies for the current view size, so it changes on
    // resize. FScale holds only the zoomed scale.
    return FFitted ? FitScale(FFullSize, DeviceSize()) : FScale;
}

QSizeF TViewerImage::ShownSize() const
{
    // Valid only while zoomed. When fitted, FScale may be stale from an earlier zoom.
    return QSizeF(FFullSize) * FScale;
}

void TViewerImage::ZoomFit()
{
    if (FFitted)
        return;
    FFitted = true;
    FPanning = false;
    UpdateCursor();
    update();
    Q_EMIT ZoomChanged();
}

void TViewerImage::ZoomTo(double scale, std::optional<QPointF> anchor)
{
    // No-op without a picture. A message view therefore never leaves the fitted state.
    if (FFullSize.isEmpty() || FRendering.isNull())
        return;
    scale = std::clamp(scale, kMinZoom, kMaxZoom);
    const QSize view = DeviceSize();
    // FScale and FOffset are stale while fitted. Seeding them with the fitted geometry makes the
    // zoom grow from the picture exactly where it is drawn, so the anchor point stays put.
    if (FFitted) {
        // Start from where the fitted picture lies.
        FScale = FitScale(FFullSize, view);
        FOffset = CentreInView(FitForView(FFullSize, view).Size, view).topLeft();
    }
    // The anchor arrives in logical pixels and is converted to device pixels, the unit of FOffset.
    // Without an anchor the zoom centres on the middle of the view.
    const QPointF point = anchor ? *anchor * devicePixelRatioF() : QPointF(view.width() / 2.0, view.height() / 2.0);
    // The new offset is bounded against the size at the new scale, before FScale is overwritten.
    FOffset = BoundPan(ZoomAround(FOffset, FScale, scale, point), QSizeF(FFullSize) * scale, view);
    FScale = scale;
    FFitted = false;
    UpdateCursor();
    update();
    Q_EMIT ZoomChanged();
}

void TViewerImage::ZoomStepBy(int direction, std::optional<QPointF> anchor)
{
    // Scale() rather than FScale, so the first step from a fitted view starts at the fitted scale.
    ZoomTo(ZoomStep(Scale(), direction), anchor);
}

bool TViewerImage::NeedsFullSource() const
{
    if (FFitted || FSource.isNull() || FFullSize.isEmpty())
        return false;
    // True only when the source is narrower than the full picture and the zoomed width exceeds it.
    // For example, a 6000-pixel-wide photo decoded at 1500 and zoomed to 0.5 is shown 3000 wide,
    // so more pixels are wanted.
    return FSource.width() < FFullSize.width() && FScale * FFullSize.width() > FSource.width();
}

void TViewerImage::SetPointerHidden(bool hidden)
{
    FPointerHidden = hidden;
    UpdateCursor();
}

void TViewerImage::UpdateCursor()
{
    const QSizeF shown = ShownSize();
    // A drag is offered only while zoomed and larger than the view in at least one direction. A
    // hidden pointer takes priority over both hand cursors.
    const bool pannable = !FFitted && (shown.width() > DeviceSize().width() || shown.height() > DeviceSize().height());
    if (FPointerHidden)
        setCursor(Qt::BlankCursor);
    else if (pannable)
        setCursor(FPanning ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    else
        unsetCursor();
}

void TViewerImage::mousePressEvent(QMouseEvent *event)
{
    // Fitted views and other buttons pass the press on, so the owner still sees them.
    if (event->button() != Qt::LeftButton || FFitted) {
        QWidget::mousePressEvent(event);
        return;
    }
    FPanning = true;
    // Positions stay logical here; mouseMoveEvent converts each difference to device pixels.
    FPanFrom = event->position();
    UpdateCursor();
}

void TViewerImage::mouseMoveEvent(QMouseEvent *event)
{
    // Emitted on every move, panning or not. The full-screen frame uses it to show the pointer
    // again.
    Q_EMIT PointerMoved();
    if (!FPanning)
        return;
    // FPanFrom advances each move, so every delta covers only the last step and bounding cannot
    // accumulate error.
    const QPointF delta = (event->position() - FPanFrom) * devicePixelRatioF();
    FPanFrom = event->position();
    FOffset = BoundPan(FOffset + delta, ShownSize(), DeviceSize());
    update();
}

void TViewerImage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && FPanning) {
        FPanning = false;
        UpdateCursor();
    }
}

void TViewerImage::wheelEvent(QWheelEvent *event)
{
    // Ignored without a picture, so the parent may handle the wheel.
    if (FRendering.isNull()) {
        event->ignore();
        return;
    }
    // 120 eighths of a degree make a notch; touchpads send less at a time.
    FWheelRest += event->angleDelta().y();
    // Remainders carry over between events. For example, three touchpad events of 40 make one
    // step, and a single event of 240 makes two. Each step is anchored at the pointer.
    while (std::abs(FWheelRest) >= 120) {
        const int direction = FWheelRest > 0 ? 1 : -1;
        FWheelRest -= direction * 120;
        ZoomStepBy(direction, event->position());
    }
    event->accept();
}

void TViewerImage::CheckDeviceSize()
{
    const QSize size = DeviceSize();
    // Emits only on a real change. It is called from both resize and paint, and a repeated call is
    // silent.
    if (size != FLastDeviceSize) {
        FLastDeviceSize = size;
        Q_EMIT DeviceSizeChanged();
    }
}

void TViewerImage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A smaller view may leave the picture's edge inside it, so the pan is bounded again.
    if (!FFitted)
        FOffset = BoundPan(FOffset, ShownSize(), DeviceSize());
    UpdateCursor();
    CheckDeviceSize();
}

void TViewerImage::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Only a left double click is reported.
    if (event->button() == Qt::LeftButton)
        Q_EMIT DoubleClicked();
}

void TViewerImage::paintEvent(QPaintEvent *)
{
    // A move to a screen of another density arrives here first.
    CheckDeviceSize();
    QPainter painter(this);
    // Zoomed: the source is stretched to ShownSize at FOffset. Coordinates are device pixels after
    // scaling the painter by 1/ratio.
    if (!FFitted && !FSource.isNull()) {
        const qreal ratio = devicePixelRatioF();
        painter.save();
        painter.scale(1 / ratio, 1 / ratio);
        // Enlarged pixels stay sharp squares; reductions are smoothed.
        const double sourceScale = FScale * FFullSize.width() / FSource.width();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, sourceScale < 2);
        painter.drawImage(QRectF(FOffset, ShownSize()), FSource, QRectF(FSource.rect()));
        painter.restore();
    } else if (!FRendering.isNull()) {
        // Drawn in device pixels: an exact rendering is copied one to one.
        const qreal ratio = devicePixelRatioF();
        const TViewerFit fit = FitForView(FFullSize, DeviceSize());
        const QRect shown = CentreInView(fit.Size, DeviceSize());
        painter.save();
        painter.scale(1 / ratio, 1 / ratio);
        // Smoothed stretching is used only when the rendering is not exactly the fitted size, such
        // as an interim rendering before the exact one arrives.
        if (FRendering.size() == shown.size()) {
            painter.drawImage(shown.topLeft(), FRendering);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(shown, FRendering);
        }
        painter.restore();
    } else if (!FMessage.isEmpty()) {
        const QFontMetrics metrics(font());
        // The text column is at most 420 pixels wide and leaves four paddings of room beside it in
        // narrow views.
        const int textWidth = std::min(kMessageMaxWidth, width() - 4 * kMessagePadding);
        const QString detail = metrics.elidedText(FDetail, Qt::ElideMiddle, textWidth);
        // The tall bounding box only gives word wrap room to measure the message's height.
        const QRect textRect = metrics.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, FMessage);
        // The detail is elided to a single line, so it adds exactly one line height.
        const int lines = detail.isEmpty() ? 0 : metrics.height();
        QRect box(0, 0, std::max(textRect.width(), metrics.horizontalAdvance(detail)) + 2 * kMessagePadding,
                  textRect.height() + lines + 2 * kMessagePadding);
        box.moveCenter(rect().center());
        painter.setPen(palette().color(QPalette::Mid));
        painter.setBrush(palette().color(QPalette::Window));
        // Shrunk by one pixel so the one-pixel pen stays inside the box.
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect inner = box.adjusted(kMessagePadding, kMessagePadding, -kMessagePadding, -kMessagePadding);
        painter.drawText(inner, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, FMessage);
        if (!detail.isEmpty())
            painter.drawText(inner, Qt::AlignHCenter | Qt::AlignBottom, detail);
    }
    if (FProgress >= 0) {
        const QRect track(0, height() - kProgressHeight, width(), kProgressHeight);
        painter.fillRect(track, palette().color(QPalette::Mid));
        // The highlight loses the unfinished share from its right end. For example, width 800 at
        // 25 % drops 600 pixels and leaves 200.
        painter.fillRect(track.adjusted(0, 0, -(width() * (100 - FProgress) / 100), 0),
                         palette().color(QPalette::Highlight));
    }
    // A frame, not the style's focus rectangle: some styles fill that,
    // which would tint the picture. Shown as styles do, after a Tab.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), kFocusWidth));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the pen width so the whole 2-pixel line falls inside the widget.
        painter.drawRect(
            QRectF(rect()).adjusted(kFocusWidth / 2.0, kFocusWidth / 2.0, -kFocusWidth / 2.0, -kFocusWidth / 2.0));
    }
}
