// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// "Image", the picture area of the viewer. It shows a picture of a given own
// size at 100 % when it fits and fitted otherwise, drawing the best rendering
// it has been handed: an exact one pixel for device pixel, any other one
// stretched smoothly until the exact one arrives. Instead of a picture it can
// say why there is none, and it draws a slim progress line when asked.
class TViewerImage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TViewerImage)

public:
    explicit TViewerImage(QWidget *parent = nullptr);

    void SetPicture(QSize fullSize, const QImage &rendering);
    void SetRendering(const QImage &rendering);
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

Q_SIGNALS:
    // The size in device pixels changed (resized, or moved to a screen of
    // another density).
    void DeviceSizeChanged();
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void CheckDeviceSize();

    QSize FFullSize;
    QImage FRendering;
    QString FMessage;
    QString FDetail;
    int FProgress = -1;
    QSize FLastDeviceSize;
};
