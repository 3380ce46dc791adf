// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/LastImageView.h"

#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QVariantAnimation>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::Literals::StringLiterals;

namespace {

// The view's own size in logical pixels.
constexpr int kWidth = 147;
constexpr int kHeight = 101;

// Read only as many pixels as fit into `room`; a photo of the downloads is
// often far larger than the view.
QImage ReadScaled(const QString &fileName, const QSize &room)
{
    QImageReader reader(fileName);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > room.width() || full.height() > room.height()))
        reader.setScaledSize(full.scaled(room, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

QRect FitPicture(const QSize &picture, const QRect &area)
{
    if (picture.isEmpty() || area.isEmpty())
        return {};
    const QSize fitted = picture.scaled(area.size(), Qt::KeepAspectRatio);
    QRect rect(QPoint(0, 0), fitted.expandedTo(QSize(1, 1)));
    rect.moveCenter(area.center());
    return rect;
}

TLastImageView::TLastImageView(QWidget *parent) : QWidget(parent), FFade(new QVariantAnimation(this))
{
    setObjectName(u"LastImg"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setMinimumSize(40, 30);
    FFade->setStartValue(0.0);
    FFade->setEndValue(1.0);
    FFade->setDuration(kFadeMs);
    connect(FFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        FOpacity = value.toReal();
        update();
    });
    connect(FFade, &QVariantAnimation::finished, this, &TLastImageView::FadeEnded);
}

QSize TLastImageView::sizeHint() const
{
    return {kWidth, kHeight};
}

int TLastImageView::heightForWidth(int width) const
{
    return width * kHeight / kWidth;
}

void TLastImageView::SetPicture(const QImage &picture)
{
    FFade->stop();
    FPending = QImage();
    FPrevious = QImage();
    FCurrent = picture;
    FOpacity = 1.0;
    update();
}

bool TLastImageView::Fading() const
{
    return FFade->state() == QAbstractAnimation::Running;
}

void TLastImageView::LoadFile(const QString &fileName)
{
    const qreal ratio = devicePixelRatioF();
    const QSize room = (QSizeF(std::max(width(), kWidth), std::max(height(), kHeight)) * ratio * 2).toSize();
    const quint64 generation = ++FLoadGeneration;
    // The watcher goes with the view; a decode still running then ends unheard.
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        const QImage picture = watcher->result();
        watcher->deleteLater();
        if (generation == FLoadGeneration && !picture.isNull())
            FadeTo(picture);
    });
    watcher->setFuture(QtConcurrent::run(ReadScaled, fileName, room));
}

void TLastImageView::FadeTo(const QImage &picture)
{
    if (Fading()) {
        FPending = picture;
        return;
    }
    FPrevious = FCurrent;
    FCurrent = picture;
    FOpacity = 0.0;
    FFade->start();
}

void TLastImageView::FadeEnded()
{
    FPrevious = QImage();
    FOpacity = 1.0;
    update();
    if (!FPending.isNull()) {
        const QImage next = FPending;
        FPending = QImage();
        FadeTo(next);
    }
}

void TLastImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect area = rect();
    // Out, then in: the old picture fades away during the first half.
    if (!FPrevious.isNull() && FOpacity < 0.5) {
        painter.setOpacity(1.0 - 2 * FOpacity);
        painter.drawImage(FitPicture(FPrevious.size(), area), FPrevious);
    }
    if (!FCurrent.isNull() && FOpacity > 0.5) {
        painter.setOpacity(FPrevious.isNull() ? FOpacity : 2 * FOpacity - 1.0);
        painter.drawImage(FitPicture(FCurrent.size(), area), FCurrent);
    } else if (!FCurrent.isNull() && FPrevious.isNull()) {
        painter.setOpacity(FOpacity);
        painter.drawImage(FitPicture(FCurrent.size(), area), FCurrent);
    }
}
