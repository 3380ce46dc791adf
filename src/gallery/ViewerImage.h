// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

// "Image", the picture area of the viewer. Fitted (the default) it shows a
// picture of a given own size at 100 % when it fits and fitted otherwise,
// drawing the best rendering it has been handed: an exact one pixel for
// device pixel, any other one stretched smoothly until the exact one
// arrives. Zoomed, it draws the decoded source at the chosen scale, the
// wheel zooming around the pointer and a drag panning. Instead of a picture
// it can say why there is none, and it draws a slim progress line when asked.
class TViewerImage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TViewerImage)

public:
    explicit TViewerImage(QWidget *parent = nullptr);

    // A new picture, shown fitted.
    void SetPicture(QSize fullSize, const QImage &rendering);
    void SetRendering(const QImage &rendering);
    // The decoded picture that zoomed views are drawn from (it may be
    // smaller than the full size; NeedsFullSource then asks for more).
    void SetSource(const QImage &source);
    // No picture; `text` and `detail` (plain text, may be empty) say why.
    void SetMessage(const QString &text, const QString &detail = {});
    void Clear();
    // 0..100, or -1 for no progress line.
    void SetProgress(int percent);

    QSize FullSize() const { return FFullSize; }
    const QImage &Rendering() const { return FRendering; }
    QString Message() const { return FMessage; }
    // The view's size in device pixels.
    QSize DeviceSize() const;
    // Where the picture is drawn, in logical pixels (empty without one).
    QRectF PictureRect() const;

    // Zoom: the scale maps the picture's own pixels to device pixels.
    bool Fitted() const { return FFitted; }
    double Scale() const;
    QPointF Offset() const { return FOffset; }
    void ZoomFit();
    // `anchor` is a point of the view in logical pixels; none: the centre.
    void ZoomTo(double scale, std::optional<QPointF> anchor = std::nullopt);
    void ZoomStepBy(int direction, std::optional<QPointF> anchor = std::nullopt);
    // The zoomed view wants more pixels than the source has.
    bool NeedsFullSource() const;
    // Hides the pointer (a full-screen view at rest).
    void SetPointerHidden(bool hidden);

Q_SIGNALS:
    // The size in device pixels changed (resized, or moved to a screen of
    // another density).
    void DeviceSizeChanged();
    void DoubleClicked();
    void ZoomChanged();
    void PointerMoved();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void CheckDeviceSize();
    QSizeF ShownSize() const;
    void UpdateCursor();

    QSize FFullSize;
    QImage FRendering;
    QString FMessage;
    QString FDetail;
    int FProgress = -1;
    QSize FLastDeviceSize;
    QImage FSource;
    bool FFitted = true;
    double FScale = 1;
    QPointF FOffset; // device pixels
    bool FPanning = false;
    QPointF FPanFrom;
    bool FPointerHidden = false;
    int FWheelRest = 0; // eighths of a degree not yet turned into a step
};
