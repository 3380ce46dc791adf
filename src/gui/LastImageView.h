// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class QVariantAnimation;

// The largest rectangle of `picture`'s shape that fits into `area`, centred.
QRect FitPicture(const QSize &picture, const QRect &area);

// "LastImg": the last downloaded picture, fitted into the view. A new picture
// fades in over the old one; one that arrives during a fade waits for it to
// end (only the latest waits). Nothing blocks.
class TLastImageView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TLastImageView)

public:
    static constexpr int kFadeMs = 500;

    explicit TLastImageView(QWidget *parent = nullptr);

    // Shown at once, without a fade (the default picture at start).
    void SetPicture(const QImage &picture);
    // Reads the file scaled to the view on a worker thread and fades to it;
    // a picture that cannot be read leaves the view as it is. Of loads that
    // overlap, only the latest is shown.
    void LoadFile(const QString &fileName);
    void FadeTo(const QImage &picture);
    bool Fading() const;

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void FadeEnded();

    QImage FCurrent;
    QImage FPrevious;
    QImage FPending;
    qreal FOpacity = 1.0;
    QVariantAnimation *FFade;
    quint64 FLoadGeneration = 0;
};
