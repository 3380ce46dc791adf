// SPDX-License-Identifier: GPL-3.0-or-later
// TThumbListView: mouse, keyboard and dragging.
#include "gallery/ThumbListView.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

#include "gallery/ThumbDrag.h"
#include "gallery/ThumbGridKeys.h"
#include "thumbs/HeifCodecProcess.h"
#include "thumbs/ThumbRebuildJob.h"

namespace {

// A drag becomes a drag of the program's own once the pointer has moved this far.
constexpr int kDragDistance = 5;

QPoint PosOf(const QMouseEvent *event)
{
    return event->position().toPoint();
}

} // namespace

bool TThumbListView::OnCheckBox(int index, QPoint point) const
{
    if (!FShowCheckboxes || !ThumbAt(index))
        return false;
    const QSize border = FCustomBorderImage.isNull() ? QSize() : FCustomBorderImage.size();
    const QRect inner = CellFrame(CellRect(index), FThumbStyle, border).Inner;
    const TThumbCellPainter painter(Look(), *this);
    return CheckBoxRect(inner, painter.CheckBoxSize()).contains(point);
}

// Focus is taken first so that the keys act on the grid that was clicked. The press position is
// kept as the origin that mouseMoveEvent measures the drag distance from.
void TThumbListView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = PosOf(event);
    const int index = IndexAt(pos.x(), pos.y());
    FPressPos = pos;
    // Any button selects, so the context menu acts on what was clicked.
    ApplySelection(FSelection.Press(index, event->modifiers(), OnCheckBox(index, pos)));
    // This is read after the press's selection has been applied, so it holds the state the press
    // left behind. mouseMoveEvent only starts a drag while it is true.
    FPressOnSelected = IsSelected(index);
    event->accept();
}

void TThumbListView::mouseMoveEvent(QMouseEvent *event)
{
    // Nothing happens unless the left button is held, no drag is running, something is selected
    // and the press landed on a selected cell.
    if (!event->buttons().testFlag(Qt::LeftButton) || FDragRunning || SelectedCount() == 0 || !FPressOnSelected)
        return;
    const QPoint pos = PosOf(event);
    if (!FSelection.DragStarted()) {
        if (pos == FPressPos)
            return;
        // From here the release only ends the drag, even when the pointer
        // comes to rest before a drag really starts.
        FSelection.BeginDrag();
    }
    // Other programs' drags too wait for the distance: a shaky click stays a click.
    if ((pos - FPressPos).manhattanLength() >= kDragDistance)
        StartDrag();
}

// The selection decides from the cell under the pointer, the modifiers and the button. Clearing
// the flag keeps a later move without a new press from dragging.
void TThumbListView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = PosOf(event);
    FSelection.Release(IndexAt(pos.x(), pos.y()), event->modifiers(), event->button());
    FPressOnSelected = false;
    event->accept();
}

// OnDblClick is emitted only for the left button over a real entry. A double-click on empty space
// only selects.
void TThumbListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    mousePressEvent(event); // the second press of a double-click selects as any press
    const QPoint pos = PosOf(event);
    if (event->button() == Qt::LeftButton && ThumbAt(IndexAt(pos.x(), pos.y())))
        Q_EMIT OnDblClick();
}

void TThumbListView::keyPressEvent(QKeyEvent *event)
{
    if (ZoomKey(*event)) {
        event->accept();
        return;
    }
    // At least one column is passed, even when the layout has none, so GridKey always gets a row
    // width to step by.
    const TGridKey key =
        GridKey(event->key(), event->modifiers(), CurrentIndex(), Count(), std::max(1, FLayout.Columns()));
    switch (key.Action) {
    case TGridKeyAction::None:
        QAbstractScrollArea::keyPressEvent(event); // Page Up and Down scroll the view
        return;
    case TGridKeyAction::Move:
        ApplySelection(FSelection.KeyMove(key.Index, event->modifiers()));
        break;
    case TGridKeyAction::Stay:
        break;
    case TGridKeyAction::DoubleClick:
        Q_EMIT OnDblClick();
        break;
    case TGridKeyAction::Delete:
        Q_EMIT OnDelKeyPressed();
        break;
    case TGridKeyAction::SelectAll:
        SelectAll();
        break;
    case TGridKeyAction::Rebuild:
        RebuildThumbs();
        break;
    }
    event->accept();
}

// A menu opened from the keyboard has no pointer position. It opens at the centre of the current
// cell when that is an entry in view, else at the viewport's top-left corner.
void TThumbListView::contextMenuEvent(QContextMenuEvent *event)
{
    QPoint global = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QRect cell = CellRect(CurrentIndex());
        const bool shown = ThumbAt(CurrentIndex()) && IsVisible(CurrentIndex());
        global = viewport()->mapToGlobal(shown ? cell.center() : QPoint(0, 0));
    }
    Q_EMIT OnPopup(global);
    event->accept();
}

bool TThumbListView::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QAbstractScrollArea::viewportEvent(event);
    // The whole file name, which the cell may show cut short.
    const auto *help = static_cast<QHelpEvent *>(event);
    if (const TThumb *t = ThumbAt(IndexAt(help->pos().x(), help->pos().y()))) {
        QString text = t->FileName;
        if (t->IsBroken())
            text += u'\n' + (t->BrokenReason.isEmpty() ? QStringLiteral("picture not readable")
                                                       : DecodeErrorText(t->BrokenReason));
        // convertFromPlainText escapes the name, so characters such as "<" show as they are.
        // WhiteSpaceNoWrap keeps a long name on one line.
        QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap), viewport());
    } else
        QToolTip::hideText();
    // Tooltip events are consumed here even when no entry is under the pointer and the tip is
    // hidden.
    return true;
}

void TThumbListView::RebuildThumbs()
{
    if (!FList)
        return;
    QStringList names;
    // With no more than one entry selected, only the current entry is rebuilt. Otherwise every
    // selected entry is rebuilt, walked with FirstSelected and NextSelected.
    if (SelectedCount() <= 1) {
        if (const TThumb *t = ThumbAt(CurrentIndex()))
            names << t->FileName;
    } else {
        for (TThumb *t = FirstSelected(); t; t = NextSelected())
            names << t->FileName;
    }
    if (names.isEmpty())
        return;
    // Only one job is tracked at a time. The running one is asked to stop before FRebuild is
    // replaced.
    CancelRebuild();
    // The pictures are made on the pool; each entry changes as its own comes.
    FRebuild = new TThumbRebuildJob(FList.get(), names, true, this);
    connect(FRebuild, &TThumbRebuildJob::Progress, this, &TThumbListView::OnRebuildProgress);
    TThumbRebuildJob *job = FRebuild;
    // The job is captured so that a cancelled older job, finishing later, does not clear FRebuild
    // while it points at a newer job.
    connect(job, &TThumbRebuildJob::Finished, this, [this, job](bool cancelled) {
        if (FRebuild == job)
            FRebuild = nullptr;
        job->deleteLater();
        Q_EMIT OnRebuildFinished(cancelled);
    });
    FRebuild->Start();
}

void TThumbListView::CancelRebuild()
{
    // This only asks the job to stop. FRebuild is cleared when its Finished signal arrives.
    if (FRebuild)
        FRebuild->Cancel();
}

// --- Dragging ---------------------------------------------------------------------

QPixmap TThumbListView::DragPixmap() const
{
    // The picture comes from the current entry if it is selected, else from CurrentThumb(). An
    // entry without an image gives no pixmap.
    const TThumb *t = ThumbAt(CurrentIndex());
    if (!t || !t->Selected)
        t = const_cast<TThumbListView *>(this)->CurrentThumb();
    QImage picture = t ? t->Image : QImage();
    if (picture.isNull())
        return {};
    // The image is fitted into 48×48 keeping its shape, so 160×120 becomes 48×36.
    picture = picture.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (SelectedCount() > 1) {
        // Several files: the count in a badge at the corner.
        QPainter painter(&picture);
        const QString count = QString::number(SelectedCount());
        // The badge is the count's text width plus 8 pixels wide and one line high, for example
        // "12" plus 8.
        const QRect badge(0, 0, fontMetrics().horizontalAdvance(count) + 8, fontMetrics().height());
        painter.fillRect(badge, palette().color(QPalette::Highlight));
        painter.setPen(palette().color(QPalette::HighlightedText));
        painter.drawText(badge, Qt::AlignCenter, count);
    }
    return QPixmap::fromImage(picture);
}

void TThumbListView::StartDrag()
{
    const QStringList paths = SelectedPaths();
    if (paths.isEmpty())
        return;
    // This is set before exec so that dragEnterEvent accepts the drag when it comes back over this
    // grid.
    FDragRunning = true;
    const QPointer<TThumbListView> self(this);
    auto *drag = new QDrag(this);
    drag->setMimeData(ThumbDragData(paths, FOLEDragDrop).release());
    const QPixmap pixmap = DragPixmap();
    if (!pixmap.isNull())
        drag->setPixmap(pixmap);
    Q_EMIT OnStartDrag();
    // Other programs copy unless they ask to move (a file manager with
    // Shift held); inside the program the folder tree moves the files.
    const Qt::DropAction result =
        drag->exec(Qt::MoveAction | Qt::CopyAction, FOLEDragDrop ? Qt::CopyAction : Qt::MoveAction);
    // exec runs its own event loop, and the view may be destroyed during it. The QPointer turns
    // null then, and no member may be touched.
    if (!self)
        return;
    FDragRunning = false;
    // The drag took the button's release.
    FSelection.EndDrag();
    FPressOnSelected = false;
    FAutoScroll->stop();
    FAutoScrollStep = 0;
    SetDropIndex(-1);
    Q_EMIT OnEndDrag(result);
    UpdateLayout();
}

bool TThumbListView::CustomOrderDrag(const QDropEvent *event) const
{
    // Reordering needs all of these: custom sorting allowed, no sort order, a list, a drag started
    // here and the program's own MIME type.
    return FAllowCustomSort && FDragRunning && FSortOrder == soNone && FList &&
           event->mimeData()->hasFormat(QString::fromLatin1(kThumbDragMimeType));
}

void TThumbListView::SetDropIndex(int index)
{
    if (index == FDropIndex)
        return;
    // The cell at each of the old and new index is repainted, together with the cell before it. A
    // negative index means no drop target and is skipped.
    for (int old : {FDropIndex, index}) {
        if (old < 0)
            continue;
        viewport()->update(CellRect(old));
        if (old > 0)
            viewport()->update(CellRect(old - 1));
    }
    FDropIndex = index;
}

void TThumbListView::dragEnterEvent(QDragEnterEvent *event)
{
    // Only this grid's own drags: they scroll it and may reorder it.
    if (FDragRunning && event->mimeData()->hasFormat(QString::fromLatin1(kThumbDragMimeType)))
        event->accept();
    else
        event->ignore();
}

void TThumbListView::dragMoveEvent(QDragMoveEvent *event)
{
    const QPoint pos = event->position().toPoint();
    AutoScrollCheck(pos);
    if (!CustomOrderDrag(event)) {
        event->ignore();
        return;
    }
    const int drop = FLayout.DropIndexAt(pos, TopRow());
    SetDropIndex(drop);
    if (CustomDropAllowed(drop, CurrentIndex()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TThumbListView::dragLeaveEvent(QDragLeaveEvent *event)
{
    Q_UNUSED(event);
    FAutoScroll->stop();
    FAutoScrollStep = 0;
    SetDropIndex(-1);
}

void TThumbListView::dropEvent(QDropEvent *event)
{
    FAutoScroll->stop();
    FAutoScrollStep = 0;
    // The target is taken before SetDropIndex(-1) overwrites FDropIndex. The drop uses the last
    // position dragMoveEvent accepted.
    const int drop = FDropIndex;
    SetDropIndex(-1);
    if (!CustomOrderDrag(event) || !CustomDropAllowed(drop, CurrentIndex())) {
        event->ignore();
        return;
    }
    MoveSelected(drop);
    event->acceptProposedAction();
}

void TThumbListView::AutoScrollCheck(QPoint pos)
{
    FDragPos = pos;
    // A pointer within kAutoScrollZone of the top gives -1, within that distance of the bottom
    // gives +1, and anywhere else 0.
    FAutoScrollStep = pos.y() <= kAutoScrollZone ? -1 : pos.y() >= viewport()->height() - kAutoScrollZone ? 1 : 0;
    if (FAutoScrollStep == 0) {
        FAutoScroll->stop();
    } else if (!FAutoScroll->isActive()) {
        // One row at once, then one every half second while the pointer stays.
        AutoScrollTimer();
        FAutoScroll->start();
    }
}

void TThumbListView::AutoScrollTimer()
{
    // The timer stops itself once the pointer has left the edge zones or the drag has ended.
    if (FAutoScrollStep == 0 || !FDragRunning) {
        FAutoScroll->stop();
        return;
    }
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->value() + FAutoScrollStep);
    // Scrolling moves the cells under a pointer that stays still. The drop target is worked out
    // again, but only while one is being shown.
    if (FDropIndex >= 0)
        SetDropIndex(FLayout.DropIndexAt(FDragPos, TopRow()));
}
