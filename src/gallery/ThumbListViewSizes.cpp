// SPDX-License-Identifier: GPL-3.0-or-later
// The grid's thumbnail size: the user's zoom and the larger pictures it
// needs from the desktop's thumbnail cache.
#include "gallery/ThumbListView.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include "thumbs/DesktopThumbs.h"
#include "thumbs/LargeThumbLoader.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// One wheel notch or key press changes the size by this much.
constexpr int kThumbBoxStep = 16;
constexpr int kWheelNotch = 120;
constexpr qint64 kLargeCacheBytes = 64LL * 1024 * 1024;

TDesktopThumbStore UserStore()
{
    const QString version = QCoreApplication::applicationVersion();
    return TDesktopThumbStore(TDesktopThumbStore::DefaultRoot(),
                              version.isEmpty() ? u"lumigrab"_s : u"lumigrab-"_s + version);
}

} // namespace

void TThumbListView::SetThumbBox(int box)
{
    box = ClampThumbBox(box);
    if (box == FThumbBox)
        return;
    // The entry at the top stays in view while the cells grow or shrink.
    const int anchor = FLayout.Columns() > 0 ? TopRow() * FLayout.Columns() : 0;
    FThumbBox = box;
    FScaled.clear();
    UpdateLayout();
    if (anchor > 0 && anchor < Count() && FLayout.Columns() > 0)
        verticalScrollBar()->setValue(anchor / FLayout.Columns());
    viewport()->update();
    Q_EMIT OnThumbBoxChanged(FThumbBox);
}

void TThumbListView::SetDesktopThumbStore(const TDesktopThumbStore &store)
{
    delete FLarge;
    FLarge = new TLargeThumbLoader(store, this);
    connect(FLarge, &TLargeThumbLoader::OnLoaded, this,
            [this](const QString &path, int, const QImage &, const QString &) { LargeThumbLoaded(path); });
    FScaled.clear();
    viewport()->update();
}

bool TThumbListView::LoadingPictures() const
{
    return FLoadTimer->isActive() || FLargeTimer->isActive() || (FLarge && FLarge->Busy());
}

QImage TThumbListView::LargeSourceFor(const TThumb &thumb, int deviceBox)
{
    if (deviceBox <= kThumbBox || FFolder.isEmpty())
        return {};
    if (!FLarge)
        SetDesktopThumbStore(UserStore());
    const int bucket = DesktopThumbBucket(deviceBox);
    const QString path = FFolder + thumb.FileName;
    QImage image = FLarge->Cached(path, bucket);
    if (image.isNull() && !FLarge->Failed(path, bucket) && !FLarge->IsPending(path, bucket) && !FLargeTimer->isActive())
        FLargeTimer->start(); // asked for after this paint, never inside it
    return image;
}

void TThumbListView::RequestLargeSources()
{
    if (!FLarge || !FList || FLayout.Columns() == 0)
        return;
    const int deviceBox = int(std::ceil(FThumbBox * devicePixelRatio()));
    if (deviceBox <= kThumbBox)
        return;
    // The visible cells, then a row either side for a smooth scroll.
    const TIndexRange visible = FLayout.VisibleRange(TopRow());
    const int columns = FLayout.Columns();
    QStringList paths;
    const auto add = [&](int i) {
        if (const TThumb *t = ThumbAt(i); t && !t->NoPicture)
            paths << FFolder + t->FileName;
    };
    for (int i = std::max(0, visible.First); i <= std::min(Count() - 1, visible.Last); ++i)
        add(i);
    for (int i = visible.Last + 1; i <= std::min(Count() - 1, visible.Last + columns); ++i)
        add(i);
    for (int i = std::max(0, visible.First - columns); i < visible.First; ++i)
        add(i);
    // The memory cache holds at least twice what is asked for, so that the
    // cells in view never push each other out (a loop of reloads); else it
    // keeps its fixed size.
    const int bucket = DesktopThumbBucket(deviceBox);
    FLarge->SetCacheBytes(std::max(kLargeCacheBytes, 2 * qint64(paths.size()) * bucket * bucket * 4));
    FLarge->Request(paths, bucket);
}

void TThumbListView::LargeThumbLoaded(const QString &path)
{
    if (FFolder.isEmpty() || !path.startsWith(FFolder))
        return;
    const int index = IndexOfFile(path.mid(FFolder.size()));
    if (index >= 0 && IsVisible(index))
        InvalidateThumb(index);
}

bool TThumbListView::ZoomKey(const QKeyEvent &event)
{
    if (!(event.modifiers() & Qt::ControlModifier))
        return false;
    switch (event.key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        SetThumbBox(FThumbBox + kThumbBoxStep);
        return true;
    case Qt::Key_Minus:
        SetThumbBox(FThumbBox - kThumbBoxStep);
        return true;
    default:
        return false;
    }
}

void TThumbListView::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        FWheelAngle = 0;
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // Fine-grained wheels send parts of a notch: they add up.
    FWheelAngle += event->angleDelta().y();
    const int steps = FWheelAngle / kWheelNotch;
    FWheelAngle -= steps * kWheelNotch;
    if (steps != 0)
        SetThumbBox(FThumbBox + steps * kThumbBoxStep);
    event->accept();
}
